# Checked builds: sanitizers for every target, and libFuzzer instrumentation.

set(ZU_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")
option(ZU_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(ZU_SANITIZE)
    # For the framework's modules too, so that every report points at real code.
    add_compile_options(-fsanitize=${ZU_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${ZU_SANITIZE})
endif()
if(ZU_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Whether this tree is instrumented: such trees leave out what a plain host program must load.
if(ZU_SANITIZE OR ZU_FUZZ)
    set(ZU_INSTRUMENTED ON)
else()
    set(ZU_INSTRUMENTED OFF)
endif()
