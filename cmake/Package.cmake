# Installing and packaging: `cmake --install` puts the bundles where Linux hosts look for them
# without any path set, the renderer on the PATH, the factory presets where VST3 hosts list them
# and the texts in the documentation folder; `cmake --build build --target package` makes a
# Debian package of the same, for /usr.
include(GNUInstallDirs)

set(ZU_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/zu-delay")

# Hosts look in lib/vst3 and lib/lv2 under /usr and /usr/local, never in a multiarch folder.
install(DIRECTORY "${ZU_VST3_BUNDLE}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${ZU_LV2_BUNDLE}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(TARGETS zu-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The bundles' libraries are copied as files, which a stripping install leaves as they are.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(library \"lib/vst3/${ZU_PRODUCT_NAME}.vst3/Contents/x86_64-linux/${ZU_PRODUCT_NAME}.so\"
                        \"lib/lv2/${ZU_PRODUCT_NAME}.lv2/lib${ZU_PRODUCT_NAME}.so\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${library}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")
install(DIRECTORY "${ZU_VST3_PRESETS}/" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/vst3/presets/${ZU_COMPANY_NAME}/${ZU_PRODUCT_NAME}")

# Debian keeps a package's change log and manual pages compressed, without a time stamp.
configure_file(packaging/changelog.in "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)
set(ZU_COMPRESSED)
foreach(text "${CMAKE_BINARY_DIR}/packaging/changelog" "${CMAKE_BINARY_DIR}/packaging/zu-render.1")
    get_filename_component(name "${text}" NAME)
    set(compressed "${CMAKE_BINARY_DIR}/packaging/${name}.gz")
    add_custom_command(OUTPUT "${compressed}" COMMAND gzip -9nc "${text}" > "${compressed}" DEPENDS "${text}" VERBATIM)
    list(APPEND ZU_COMPRESSED "${compressed}")
endforeach()
add_custom_target(zu_compressed_texts ALL DEPENDS ${ZU_COMPRESSED})
install(FILES README.md packaging/copyright "${CMAKE_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${ZU_DOC_DIR}")
# The user's manual, with the pictures it and the README show.
install(FILES docs/manual.md DESTINATION "${ZU_DOC_DIR}/docs")
install(DIRECTORY docs/ DESTINATION "${ZU_DOC_DIR}/docs" FILES_MATCHING PATTERN "*.png")
install(FILES "${CMAKE_BINARY_DIR}/packaging/zu-render.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zu-delay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${ZU_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${ZU_COMPANY_NAME} <${ZU_COMPANY_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo echo plug-in (VST3 and LV2)")
# The summary above is the first line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ZU Delay repeats the sound after a free time (1 ms to 2 s) or a note value of
the host's tempo. Every repeat passes once more through a feedback loop with a
tone tilt, a high-pass and a low-pass filter and a soft limiter, so the repeats
change a little on each pass. Four stereo modes (Stereo, Ping-pong, Wide,
Cross) place the repeats; changes of time glide like a tape echo. A ducker
keeps the repeats down while the sound plays and lets them bloom in its gaps,
and tape motion makes their pitch drift and flutter like worn tape.

The package holds the VST3 and LV2 plug-ins with ${ZU_FACTORY_PRESET_COUNT} factory presets, and
zu-render, which renders a WAV file through the plug-in from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZU_COMPANY_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}")
include(CPack)
