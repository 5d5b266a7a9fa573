# The image libraries the framework uses from the system (Debian's framework has its own copies
# of them removed): zlib comes from Debian's libz-mingw-w64-dev, but Debian ships no MinGW libpng or
# libjpeg. They are built here, static and for the target, from Debian's own source packages
# (`apt-get source libpng1.6 libjpeg-turbo`, which scripts/build-windows.sh fetches), once per
# build tree, when it is configured.

set(ZU_LIBPNG_SOURCE "" CACHE PATH "Debian's libpng1.6 source package, unpacked")
set(ZU_LIBJPEG_SOURCE "" CACHE PATH "Debian's libjpeg-turbo source package, unpacked")
foreach(source IN ITEMS ZU_LIBPNG_SOURCE ZU_LIBJPEG_SOURCE)
    if(NOT EXISTS "${${source}}/CMakeLists.txt")
        message(FATAL_ERROR "${source} must name an unpacked Debian source package "
                            "(scripts/build-windows.sh fetches them)")
    endif()
endforeach()

set(ZU_WINDOWS_LIBRARIES "${CMAKE_BINARY_DIR}/windows-libraries")

# Configures, builds and installs one CMake project for the target into ZU_WINDOWS_LIBRARIES.
function(zu_build_windows_library name source)
    set(stamp "${ZU_WINDOWS_LIBRARIES}/${name}.built")
    if(EXISTS "${stamp}")
        return()
    endif()
    set(tree "${ZU_WINDOWS_LIBRARIES}/build/${name}")
    message(STATUS "Building ${name} for Windows from ${source}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${tree}" -G "${CMAKE_GENERATOR}"
            "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
            -DCMAKE_BUILD_TYPE=Release
            "-DCMAKE_INSTALL_PREFIX=${ZU_WINDOWS_LIBRARIES}"
            "-DCMAKE_FIND_ROOT_PATH=/usr/${ZU_MINGW_TRIPLET};${ZU_WINDOWS_LIBRARIES}"
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON
            ${ARGN}
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}" --target install
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    file(TOUCH "${stamp}")
endfunction()

zu_build_windows_library(libpng "${ZU_LIBPNG_SOURCE}"
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON)
zu_build_windows_library(libjpeg "${ZU_LIBJPEG_SOURCE}"
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JAVA=OFF)

# The framework's JPEG reader builds with libjpeg's internals (JPEG_INTERNALS), whose header the
# library does not install; Debian's libjpeg62-turbo-dev ships it, from the same source.
file(COPY_FILE "${ZU_LIBJPEG_SOURCE}/jpegint.h" "${ZU_WINDOWS_LIBRARIES}/include/jpegint.h" ONLY_IF_DIFFERENT)

# What the framework's graphics module links on Linux through pkg-config, here for the target.
add_library(zu_windows_image_libraries INTERFACE)
target_include_directories(zu_windows_image_libraries SYSTEM INTERFACE "${ZU_WINDOWS_LIBRARIES}/include")
target_link_libraries(zu_windows_image_libraries INTERFACE
    "${ZU_WINDOWS_LIBRARIES}/lib/libpng16.a" "${ZU_WINDOWS_LIBRARIES}/lib/libjpeg.a" z)
target_link_libraries(juce_graphics INTERFACE zu_windows_image_libraries)
