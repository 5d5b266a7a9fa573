# The plug-in: ZUDelay is the library with the processor, the echo and the framework's modules,
# and takes in the family kit's objects; the framework's VST3 and Standalone formats link it, and
# so does the LV2 build (cmake/Lv2.cmake), which has entry points of its own.

juce_add_plugin(ZUDelay
    PRODUCT_NAME "${ZU_PRODUCT_NAME}"
    COMPANY_NAME "${ZU_COMPANY_NAME}"
    COMPANY_WEBSITE "${ZU_COMPANY_WEBSITE}"
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE ${ZU_MANUFACTURER_CODE}
    PLUGIN_CODE ${ZU_PLUGIN_CODE}
    VERSION ${PROJECT_VERSION}
    FORMATS VST3 Standalone
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

set(ZU_PLUGIN_SOURCES
    src/PluginProcessor.cpp
    src/TypedText.cpp
    src/editor/PluginEditor.cpp
    src/editor/RepeatsView.cpp
    src/editor/ValueTexts.cpp
    src/echo/Ducker.cpp
    src/echo/Engine.cpp
    src/echo/Loop.cpp
    src/echo/LoopAdded.cpp
    src/echo/LoopControls.cpp
    src/echo/Motion.cpp
    src/echo/Notes.cpp)
target_sources(ZUDelay PRIVATE ${ZU_PLUGIN_SOURCES})
zu_optimise_sources_across_files(${ZU_PLUGIN_SOURCES})
foreach(format IN ITEMS ZUDelay_VST3 ZUDelay_Standalone)
    zu_optimise_binary_across_files(${format})
endforeach()

# The message thread the VST3 client (patched: cmake/FrameworkPatches.cmake) and the LV2 build run
# until a host's loop takes the messages over. Linux only: on Windows the host's own message loop
# serves the framework's window.
if(NOT WIN32)
    target_sources(ZUDelay PRIVATE src/formats/MessageThread.cpp)
endif()

target_include_directories(ZUDelay PUBLIC src)
target_compile_definitions(ZUDelay PUBLIC ${ZU_JUCE_DEFINITIONS})
target_link_libraries(ZUDelay
    PRIVATE juce::juce_audio_utils zu_identity zu_warnings
    PUBLIC zu_family zu_family_ui juce::juce_recommended_config_flags)
# Whatever links the plug-in's library (tests, benchmarks, fuzzers) compiles against its framework.
zu_use_framework_of(ZUDelay ZUDelay INTERFACE)
zu_use_framework_of(zu_family ZUDelay PRIVATE)
zu_use_framework_of(zu_family_ui ZUDelay PRIVATE)

if(ZU_INSTRUMENTED)
    # The sanitizer runtimes live in the host executable, so the bundle's library leaves their
    # symbols for the loader to resolve.
    target_link_options(ZUDelay_VST3 PRIVATE -Wl,-z,undefs)
endif()
