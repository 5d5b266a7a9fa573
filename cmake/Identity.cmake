# The plug-in's identity and version, set once in CMakeLists.txt, handed to every place that shows
# them: the framework's VST3 and Standalone (cmake/Plugin.cmake), the LV2 bundle's Turtle (through
# the header below), the package (cmake/Package.cmake) and the renderer's manual page.

# The VST3 class ID the framework's wrapper gives the plug-in's component: two fixed words, then
# the manufacturer's and the plug-in's four-character codes, as 32 hex digits. Preset files carry it.
function(zu_hex_of_code code out)
    string(HEX "${code}" hex)
    string(TOUPPER "${hex}" hex)
    string(LENGTH "${hex}" length)
    if(NOT length EQUAL 8)
        message(FATAL_ERROR "The code '${code}' must be four characters")
    endif()
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()
zu_hex_of_code("${ZU_MANUFACTURER_CODE}" manufacturerHex)
zu_hex_of_code("${ZU_PLUGIN_CODE}" pluginHex)
set(ZU_VST3_CLASS_ID "ABCDEF019182FAEB${manufacturerHex}${pluginHex}")

# `#include "Identity.h"`, for code that writes the identity out.
configure_file("${CMAKE_CURRENT_LIST_DIR}/Identity.h.in" "${CMAKE_BINARY_DIR}/generated/identity/Identity.h" @ONLY)
add_library(zu_identity INTERFACE)
target_include_directories(zu_identity INTERFACE "${CMAKE_BINARY_DIR}/generated/identity")

# The manual page names the version it documents.
configure_file("${PROJECT_SOURCE_DIR}/packaging/zu-render.1.in" "${CMAKE_BINARY_DIR}/packaging/zu-render.1" @ONLY)
