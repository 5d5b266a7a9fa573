# The family kit: the building blocks, the input/output stage and the shared settings that every
# plug-in of the family uses. It never includes the echo, the plug-in or its editor: it compiles
# as its own target whose only include root holds nothing but `family/`, so such an include does
# not compile. Its objects go into the plug-in's library, which compiles the framework for both
# (zu_use_framework_of).

set(ZU_FAMILY_ROOT "${CMAKE_BINARY_DIR}/include-roots/family")
file(MAKE_DIRECTORY "${ZU_FAMILY_ROOT}")
file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/family" "${ZU_FAMILY_ROOT}/family" SYMBOLIC)

# Makes an object library of the kit whose sources include only `family/...` headers.
function(zu_add_family_library target)
    add_library(${target} OBJECT ${ARGN})
    zu_optimise_sources_across_files(${ARGN})
    target_include_directories(${target} PUBLIC "${ZU_FAMILY_ROOT}")
    # Built like the plug-in's own code: position-independent, and nothing exported from the
    # plug-in's binary, where two plug-ins of the family loaded together would trade symbols.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${target} PRIVATE zu_warnings)
endfunction()

zu_add_family_library(zu_family
    src/family/dsp/Biquad.h
    src/family/dsp/Diffuser.cpp
    src/family/dsp/Diffuser.h
    src/family/dsp/EqualPower.cpp
    src/family/dsp/Hermite.h
    src/family/dsp/Multiversion.h
    src/family/dsp/SoftLimit.h
    src/family/dsp/ToneTilt.h
    src/family/dsp/Vectors.h
    src/family/audio/IoHost.cpp
    src/family/audio/IoStage.cpp
    src/family/audio/MeterTap.h
    src/family/audio/TruePeak.cpp
    src/family/audio/Weigher.cpp
    src/family/state/NumberText.cpp
    src/family/state/PresetBank.cpp
    src/family/state/PresetFile.cpp
    src/family/state/PresetLibrary.cpp
    src/family/state/RestoredState.cpp
    src/family/state/Settings.cpp
    src/family/state/WholeFile.cpp
    src/family/state/TextCheck.cpp
    src/family/state/ThemeState.cpp
    src/family/state/UserFolders.cpp)

# The interface kit, a library of its own on top of the rest of the kit.
zu_add_family_library(zu_family_ui
    src/family/ui/Backdrop.cpp
    src/family/ui/Captions.cpp
    src/family/ui/FamilyLookAndFeel.cpp
    src/family/ui/HelpTextAudit.cpp
    src/family/ui/HelpTooltipWindow.cpp
    src/family/ui/HoldTracker.cpp
    src/family/ui/IoStrip.cpp
    src/family/ui/KeyboardFocus.cpp
    src/family/ui/LevelMeter.cpp
    src/family/ui/PresetBar.cpp
    src/family/ui/ScalingEditor.cpp
    src/family/ui/SegmentedSwitch.cpp
    src/family/ui/TapTimer.cpp
    src/family/ui/ThemeHelpButtons.cpp
    src/family/ui/TipLook.cpp)

# The kit's typeface where "Helvetica Neue" is missing: Inter (SIL Open Font License), light and
# regular, from Debian's fonts-inter, built into the plug-in so that every machine draws alike.
set(ZU_INTER_DIR "/usr/share/fonts/opentype/inter")
juce_add_binary_data(zu_family_fonts
    HEADER_NAME FamilyFonts.h
    NAMESPACE family::fonts
    SOURCES "${ZU_INTER_DIR}/Inter-Light.otf" "${ZU_INTER_DIR}/Inter-Regular.otf")
set_target_properties(zu_family_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(zu_family_ui PRIVATE zu_family_fonts)
