# The LV2 bundle's URI and the step that leaves its Turtle files valid.

if(TARGET ZUDelay_LV2)
    # Debian's framework falls back to the product name as the URI unless the wrappers see the
    # definition before its own settings check, which comes ahead of the generated header. The
    # plug-in library passes it on to the LV2 target with its other definitions.
    target_compile_definitions(ZUDelay PRIVATE "JucePlugin_LV2URI=\"${ZU_LV2_URI}\"")
    # Runs after the framework's manifest step, which was added to the target first.
    add_custom_command(TARGET ZUDelay_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:ZUDelay_LV2>"
                -P "${PROJECT_SOURCE_DIR}/cmake/TidyLv2Bundle.cmake"
        VERBATIM)
endif()
