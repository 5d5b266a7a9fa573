# The framework (JUCE 7, from Debian) and how this project's targets compile against it.
#
# The framework's module sources are compiled once per program, inside the plug-in's own library,
# with the plug-in's identity and settings. Everything else that links into the plug-in compiles
# against those same settings (zu_use_framework_of), so no module is compiled twice into one
# binary and every translation unit sees the framework configured alike.

find_package(JUCE CONFIG REQUIRED)

# Settings shared by every target that compiles the framework's modules.
set(ZU_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

# The framework's headers are system headers to us: warnings inside them are not ours to fix, and
# the build a developer watches shows our warnings only.
get_property(zu_juce_modules GLOBAL PROPERTY _juce_module_names)
foreach(module IN LISTS zu_juce_modules ITEMS juce_vst3_headers juce_lilv_headers juce_ara_headers)
    if(TARGET ${module})
        set_property(TARGET ${module} PROPERTY SYSTEM TRUE)
    endif()
endforeach()
get_target_property(ZU_JUCE_MODULE_PATH juce::juce_core INTERFACE_JUCE_MODULE_PATH)

# The same for the module sources themselves, which a target compiles as its own: they build
# without warnings in the targets of the calling directory.
function(zu_quiet_framework_sources)
    file(GLOB module_sources
        "${ZU_JUCE_MODULE_PATH}/*/*.cpp" "${ZU_JUCE_MODULE_PATH}/*/*.c"
        "${ZU_JUCE_MODULE_PATH}/juce_audio_plugin_client/*/*.cpp")
    set_source_files_properties(${module_sources} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()
zu_quiet_framework_sources()

# Warnings we hold our own code to.
add_library(zu_warnings INTERFACE)
target_link_libraries(zu_warnings INTERFACE juce::juce_recommended_warning_flags)
# The compilers note that eight-float vectors change the calling convention without AVX; they
# never cross a call between differently built functions. Links too: optimising across files,
# a link compiles again.
target_compile_options(zu_warnings INTERFACE -Wno-psabi)
target_link_options(zu_warnings INTERFACE -Wno-psabi)
# An aggregate made with named fields must name every one: a field left out would start at zero
# unseen. GCC tells of it (clang 14 does not, for named fields), and the release tree fails on it.
target_compile_options(zu_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Werror=missing-field-initializers>)

# Gives `target` the framework as `framework_target` compiles it (include paths as system
# headers, definitions, options), without its sources and without the folders of our own code
# that `framework_target` sees (src/ and the kit's include roots): `target` sees only what its own
# include roots give it, and warnings in our headers stay warnings.
function(zu_use_framework_of target framework_target scope)
    set(includes "$<TARGET_PROPERTY:${framework_target},INCLUDE_DIRECTORIES>")
    target_include_directories(${target} SYSTEM ${scope}
        "$<FILTER:${includes},EXCLUDE,^(${PROJECT_SOURCE_DIR}/src|${CMAKE_BINARY_DIR}/include-roots)>")
    target_compile_definitions(${target} ${scope} "$<TARGET_PROPERTY:${framework_target},COMPILE_DEFINITIONS>")
    target_compile_options(${target} ${scope} "$<TARGET_PROPERTY:${framework_target},COMPILE_OPTIONS>")
endfunction()
