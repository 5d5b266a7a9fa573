# Where the built bundles and the Standalone app are, said once: read from the targets' artefact
# property (the framework sets it on its formats, cmake/Lv2.cmake on the LV2 bundle) for the
# build's own steps, the tests and the install rules, and written to build/artefacts.sh for the
# scripts.
# (The property holds generator expressions of its own, evaluated here too.)
function(zu_artefact_of target variable)
    set(${variable} "$<GENEX_EVAL:$<TARGET_PROPERTY:${target},JUCE_PLUGIN_ARTEFACT_FILE>>" PARENT_SCOPE)
endfunction()
zu_artefact_of(ZUDelay_VST3 ZU_VST3_BUNDLE)
zu_artefact_of(ZUDelay_Standalone ZU_STANDALONE_APP)
set(ZU_LV2_BUNDLE "")
if(TARGET ZUDelay_LV2)
    zu_artefact_of(ZUDelay_LV2 ZU_LV2_BUNDLE)
endif()

file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/artefacts.sh" CONTENT
"# Written by the build (cmake/Artefacts.cmake): where it put the plug-in, for the scripts.
ZU_VST3_BUNDLE='${ZU_VST3_BUNDLE}'
ZU_LV2_BUNDLE='${ZU_LV2_BUNDLE}'
ZU_STANDALONE_APP='${ZU_STANDALONE_APP}'
")
