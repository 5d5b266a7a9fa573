# Language level, build type, optimisation and the switches every tree of this project takes.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O3 -DNDEBUG")
# Identical float results in the engine and in its reference model: no silent fused multiply-adds.
add_compile_options(-ffp-contract=off)

option(ZU_BUILD_TESTS "Build the tests, benchmarks and tools" ON)
option(ZU_VECTOR_VERSIONS "Build the vector code once per x86 vector unit; OFF builds the one portable version" ON)
if(NOT ZU_VECTOR_VERSIONS)
    add_compile_definitions(FAMILY_ONE_VECTOR_VERSION=1)
endif()

# Rebuilding the framework's modules dominates a fresh tree; a compiler cache makes the second
# tree and every clean rebuild cheap.
find_program(ZU_CCACHE ccache)
if(ZU_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${ZU_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${ZU_CCACHE}")
endif()
