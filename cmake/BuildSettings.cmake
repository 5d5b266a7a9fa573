# Language level, build type, optimisation and the switches every tree of this project takes.

set(CMAKE_CXX_STANDARD 20)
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

# The shipped binaries optimise our own code across its files at link time: one block runs through
# the format's entry, the processor, the stage and the echo, whose small steps then inline into one
# another and lie together. The objects stay whole, so tests and tools link the same code built the
# ordinary way (a test holds the bundles to it sample for sample). Checked trees leave it out.
option(ZU_LINK_TIME_OPTIMISATION "Optimise the plug-in's binaries across source files at link time" ON)

function(zu_optimising_across_files result)
    set(${result} OFF PARENT_SCOPE)
    if(ZU_LINK_TIME_OPTIMISATION AND NOT ZU_INSTRUMENTED AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(${result} ON PARENT_SCOPE)
    endif()
endfunction()

# Our own sources (never the framework's modules, which stay as the framework builds them).
function(zu_optimise_sources_across_files)
    zu_optimising_across_files(optimising)
    if(optimising)
        set_property(SOURCE ${ARGN} DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY COMPILE_OPTIONS
            -flto=auto -ffat-lto-objects)
    endif()
endfunction()

# A binary whose link optimises them together. The link compiles: it gets the configuration's
# optimisation with the flags CMake hands every link, and the float rule and the quiet ABI note
# here, which only compile lines carry (see zu_warnings, which these binaries link through the
# plug-in's library only).
function(zu_optimise_binary_across_files target)
    zu_optimising_across_files(optimising)
    if(optimising)
        target_link_options(${target} PRIVATE -flto=auto -ffp-contract=off -Wno-psabi)
    endif()
endfunction()
