# The Windows download: a zip of the VST3 bundle, the Standalone app, zu-render.exe, the factory
# presets in the folders Windows hosts read, the README, the installation notes and the licences.
# `cmake --build build-windows --target windows_zip` (scripts/build-windows.sh builds it).

set(ZU_WINDOWS_ZIP_NAME "ZU-Delay-${PROJECT_VERSION}-windows-x64")
set(ZU_WINDOWS_ZIP "${CMAKE_BINARY_DIR}/${ZU_WINDOWS_ZIP_NAME}.zip")
set(staging "${CMAKE_BINARY_DIR}/windows-zip")
set(top "${staging}/${ZU_WINDOWS_ZIP_NAME}")

# Texts for Windows have CRLF line ends, so that every editor there shows their lines.
function(zu_windows_text source destination)
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${destination}" "${text}")
endfunction()
configure_file(packaging/windows/Install.txt.in "${CMAKE_BINARY_DIR}/packaging/Install.txt.lf" @ONLY)
zu_windows_text("${CMAKE_BINARY_DIR}/packaging/Install.txt.lf" "${CMAKE_BINARY_DIR}/packaging/Install.txt")
zu_windows_text("${PROJECT_SOURCE_DIR}/README.md" "${CMAKE_BINARY_DIR}/packaging/README.md")
zu_windows_text(/usr/share/common-licenses/GPL-3 "${CMAKE_BINARY_DIR}/packaging/LICENSE.txt")
zu_windows_text(/usr/share/doc/fonts-inter/copyright "${CMAKE_BINARY_DIR}/packaging/Inter-License.txt")

set(module "${top}/${ZU_PRODUCT_NAME}.vst3/Contents/x86_64-win/${ZU_PRODUCT_NAME}.vst3")
set(presets "${top}/VST3 Presets/${ZU_COMPANY_NAME}/${ZU_PRODUCT_NAME}")
add_custom_command(OUTPUT "${ZU_WINDOWS_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${staging}" "${ZU_WINDOWS_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${top}" "${presets}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${ZU_VST3_BUNDLE}" "${top}/${ZU_PRODUCT_NAME}.vst3"
    COMMAND "${CMAKE_COMMAND}" -E copy "${ZU_STANDALONE_APP}" "$<TARGET_FILE:zu-render>" "${top}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${ZU_VST3_PRESETS}" "${presets}"
    COMMAND "${CMAKE_COMMAND}" -E copy
        "${CMAKE_BINARY_DIR}/packaging/Install.txt" "${CMAKE_BINARY_DIR}/packaging/README.md"
        "${CMAKE_BINARY_DIR}/packaging/LICENSE.txt" "${CMAKE_BINARY_DIR}/packaging/Inter-License.txt" "${top}"
    # Without their symbols the three binaries are a third of their size.
    COMMAND "${CMAKE_STRIP}" --strip-unneeded "${module}" "${top}/${ZU_PRODUCT_NAME}.exe" "${top}/zu-render.exe"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${staging}" "${CMAKE_COMMAND}" -E tar cf "${ZU_WINDOWS_ZIP}" --format=zip
        "${ZU_WINDOWS_ZIP_NAME}"
    DEPENDS ZUDelay_VST3 ZUDelay_Standalone zu-render zu_vst3_presets
        "${CMAKE_BINARY_DIR}/packaging/Install.txt" "${CMAKE_BINARY_DIR}/packaging/README.md"
    VERBATIM)
add_custom_target(windows_zip DEPENDS "${ZU_WINDOWS_ZIP}")
