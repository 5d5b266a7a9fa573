# GoogleTest for the Windows build of the tests, compiled for the target from Debian's source of
# it (the googletest package) and linked in statically, as the rest is: the Linux build uses the
# installed library instead. Only the library the tests use is built, and only for them.
set(ZU_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "Debian's GoogleTest source (package googletest)")
if(NOT EXISTS "${ZU_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest source in ${ZU_GOOGLETEST_SOURCE}: install Debian's googletest package")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory("${ZU_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
# Its headers are system headers to us, as the installed ones are on Linux.
get_target_property(zu_gtest_includes gtest INTERFACE_INCLUDE_DIRECTORIES)
set_target_properties(gtest PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${zu_gtest_includes}")
if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
endif()
