# Mends to the framework from Debian that the plug-in cannot wait for, the way distributions patch
# a package: each patch in cmake/patches says why. It is applied when the build is configured, to a
# copy of the one file it changes, in the build tree; the installed framework stays as it is. A
# patch that no longer applies stops the configuration.

find_program(ZU_PATCH_PROGRAM patch REQUIRED)

# Applies each patch given, in order, in SCRATCH, where a copy of ORIGINAL (the installed file the
# patches were written for) stands; stops the configuration where one no longer applies.
function(zu_apply_patches scratch original)
    foreach(patch_file IN LISTS ARGN)
        execute_process(
            COMMAND "${ZU_PATCH_PROGRAM}" --forward --batch --no-backup-if-mismatch -p1 -i "${patch_file}"
            WORKING_DIRECTORY "${scratch}"
            RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
        if(failed)
            message(FATAL_ERROR "${patch_file} no longer applies to ${original} "
                                "(the framework has changed: see whether the patch is still needed):\n${said}")
        endif()
    endforeach()
endfunction()

# Compiles the framework's VST3 client from a copy of its wrapper with the patches given applied,
# in order.
function(zu_patch_vst3_client)
    set(original "${ZU_JUCE_MODULE_PATH}/juce_audio_plugin_client")
    set(patched "${CMAKE_BINARY_DIR}/framework-patched")
    set(scratch "${CMAKE_BINARY_DIR}/framework-patched-scratch")
    set(wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

    file(REMOVE_RECURSE "${scratch}")
    file(COPY "${original}/VST3/juce_VST3_Wrapper.cpp" DESTINATION "${scratch}/juce_audio_plugin_client/VST3")
    zu_apply_patches("${scratch}" "${original}/VST3/juce_VST3_Wrapper.cpp" ${ARGN})

    # Copied only when it differs, so that configuring again rebuilds nothing.
    file(MAKE_DIRECTORY "${patched}/juce_audio_plugin_client/VST3")
    file(COPY_FILE "${scratch}/${wrapper}" "${patched}/${wrapper}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${scratch}")
    # The wrapper's own includes ("../utility/...") find the framework's files beside it.
    if(NOT EXISTS "${patched}/juce_audio_plugin_client/utility")
        file(CREATE_LINK "${original}/utility" "${patched}/juce_audio_plugin_client/utility" SYMBOLIC)
    endif()
    set(unit "${patched}/juce_audio_plugin_client_VST3.cpp")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${wrapper}\"\n")
    set_source_files_properties("${unit}" DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTIES COMPILE_OPTIONS "-w")

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    list(APPEND sources "${unit}")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${sources})
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${ARGN} "${original}/VST3/juce_VST3_Wrapper.cpp")
endfunction()

zu_patch_vst3_client(
    "${PROJECT_SOURCE_DIR}/cmake/patches/vst3-deferred-values-restart.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/vst3-waiting-message-thread.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/vst3-run-loop-per-view.patch")

# Compiles one of the framework's modules from a copy of its unit in which the file given
# (relative to the module, e.g. image_formats/juce_JPEGLoader.cpp) is a patched copy; the rest of
# the module is the installed one, reached through links. zu_patch_module(MODULE FILE PATCH ...)
function(zu_patch_module module file)
    set(original "${ZU_JUCE_MODULE_PATH}/${module}")
    set(patched "${CMAKE_BINARY_DIR}/framework-patched/${module}")
    set(scratch "${CMAKE_BINARY_DIR}/framework-patched-scratch")
    get_filename_component(folder "${file}" DIRECTORY)

    file(REMOVE_RECURSE "${scratch}")
    file(COPY "${original}/${file}" DESTINATION "${scratch}/${module}/${folder}")
    zu_apply_patches("${scratch}" "${original}/${file}" ${ARGN})

    # The unit's quoted includes look beside it first: a copy of it, the patched file's folder
    # holding links to its other files, and links to every other part of the module.
    file(MAKE_DIRECTORY "${patched}/${folder}")
    file(COPY_FILE "${scratch}/${module}/${file}" "${patched}/${file}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${scratch}")
    file(GLOB beside RELATIVE "${original}" "${original}/*" "${original}/${folder}/*")
    foreach(entry IN LISTS beside)
        if(entry STREQUAL folder OR entry STREQUAL file OR entry STREQUAL "${module}.cpp"
           OR EXISTS "${patched}/${entry}" OR IS_SYMLINK "${patched}/${entry}")
            continue()
        endif()
        file(CREATE_LINK "${original}/${entry}" "${patched}/${entry}" SYMBOLIC)
    endforeach()
    set(unit "${patched}/${module}.cpp")
    file(COPY_FILE "${original}/${module}.cpp" "${unit}" ONLY_IF_DIFFERENT)
    set_source_files_properties("${unit}" DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTIES COMPILE_OPTIONS "-w")

    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "/${module}\\.cpp$")
    list(APPEND sources "${unit}")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN} "${original}/${file}")
endfunction()

if(WIN32)
    zu_patch_module(juce_graphics image_formats/juce_JPEGLoader.cpp
        "${PROJECT_SOURCE_DIR}/cmake/patches/jpeg-reader-mingw-boolean.patch")
    zu_patch_module(juce_gui_basics native/juce_win32_Windowing.cpp
        "${PROJECT_SOURCE_DIR}/cmake/patches/windows-repaints-without-vblank.patch")
endif()
