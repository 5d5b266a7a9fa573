# The plug-in's identity and version, set once in CMakeLists.txt, handed to every place that shows
# them: the framework's VST3 and Standalone (cmake/Plugin.cmake), the LV2 bundle's Turtle (through
# the header below), the package (cmake/Package.cmake) and the renderer's manual page.

# `#include "Identity.h"`, for code that writes the identity out.
configure_file("${CMAKE_CURRENT_LIST_DIR}/Identity.h.in" "${CMAKE_BINARY_DIR}/generated/identity/Identity.h" @ONLY)
add_library(zu_identity INTERFACE)
target_include_directories(zu_identity INTERFACE "${CMAKE_BINARY_DIR}/generated/identity")

# The manual page names the version it documents.
configure_file("${PROJECT_SOURCE_DIR}/packaging/zu-render.1.in" "${CMAKE_BINARY_DIR}/packaging/zu-render.1" @ONLY)
