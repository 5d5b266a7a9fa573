# The LV2 build: the plug-in's own LV2 entry points and user interface (src/formats/lv2) around
# the processor, with every parameter a control port, linked with the plug-in's library into a
# bundle whose Turtle files are written from the parameter table.

# The Turtle writer and its program: plain C++, nothing of the framework, nothing loaded.
add_library(zu_lv2_turtle STATIC src/formats/lv2/Lv2Turtle.cpp)
target_include_directories(zu_lv2_turtle PUBLIC src)
target_compile_definitions(zu_lv2_turtle PUBLIC "ZU_LV2_URI=\"${ZU_LV2_URI}\"")
target_link_libraries(zu_lv2_turtle PRIVATE zu_identity zu_warnings)
set_target_properties(zu_lv2_turtle PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_executable(zu-lv2-turtle tools/generators/zu-lv2-turtle.cpp)
target_link_libraries(zu-lv2-turtle PRIVATE zu_lv2_turtle zu_warnings)

# The entry points, compiled once: for the bundle, and for tests that drive them in process.
set(ZU_LV2_SOURCES
    src/formats/lv2/Lv2Entry.cpp
    src/formats/lv2/Lv2Keyboard.cpp
    src/formats/lv2/Lv2MeterMode.cpp
    src/formats/lv2/Lv2Outputs.cpp
    src/formats/lv2/Lv2Plugin.cpp
    src/formats/lv2/Lv2PresetBundle.cpp
    src/formats/lv2/Lv2Ui.cpp
    src/formats/lv2/Lv2UiSource.cpp
    src/formats/lv2/MessageLoop.cpp
    src/formats/lv2/TransportPlayHead.cpp)
add_library(zu_lv2 OBJECT ${ZU_LV2_SOURCES})
zu_optimise_sources_across_files(${ZU_LV2_SOURCES})
target_compile_definitions(zu_lv2 PUBLIC "ZU_LV2_URI=\"${ZU_LV2_URI}\"")
# X11 for the window's own requests about the keyboard (Lv2Keyboard.cpp).
target_link_libraries(zu_lv2 PUBLIC ZUDelay PRIVATE zu_lv2_turtle zu_identity zu_warnings X11)
set_target_properties(zu_lv2 PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

if(NOT ZU_INSTRUMENTED)
    # Beside the framework's formats, and found like them (cmake/Artefacts.cmake).
    set(bundle "${CMAKE_BINARY_DIR}/ZUDelay_artefacts/$<CONFIG>/LV2/${ZU_PRODUCT_NAME}.lv2")
    add_library(ZUDelay_LV2 MODULE)
    target_link_libraries(ZUDelay_LV2 PRIVATE zu_lv2 ZUDelay)
    # Exports nothing but the two descriptors; resolves everything at link time.
    target_link_options(ZUDelay_LV2 PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
    zu_optimise_binary_across_files(ZUDelay_LV2)
    set_target_properties(ZUDelay_LV2 PROPERTIES
        PREFIX "lib"
        OUTPUT_NAME "${ZU_PRODUCT_NAME}"
        SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY "${bundle}"
        JUCE_PLUGIN_ARTEFACT_FILE "${bundle}"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    # The Turtle files, written again whenever their writer changes.
    set(ZU_LV2_TURTLE "${bundle}/manifest.ttl" "${bundle}/dsp.ttl" "${bundle}/ui.ttl" "${bundle}/presets.ttl")
    add_custom_command(OUTPUT ${ZU_LV2_TURTLE}
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${bundle}"
        COMMAND zu-lv2-turtle "${bundle}" "lib${ZU_PRODUCT_NAME}.so"
        DEPENDS zu-lv2-turtle
        VERBATIM)
    add_custom_target(ZUDelay_LV2_Turtle DEPENDS ${ZU_LV2_TURTLE})
    add_dependencies(ZUDelay_LV2 ZUDelay_LV2_Turtle)
endif()
