#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What the command line asked the renderer to do.
struct RenderOptions
{
    struct Setting
    {
        juce::String id;
        juce::String value;
    };

    juce::File plugin;
    std::optional<juce::File> input; // none: render the demo phrase
    juce::File output;
    std::vector<Setting> settings;
    std::optional<juce::File> presetFile; // the user's preset file that --preset read
    std::optional<double> bpm;            // none: the host gives no tempo
    std::optional<double> demoRate;
    int blockSize = 512;
    double tailSeconds = 2.0;
    bool showHelp = false;
};

// Reads the arguments; on a mistake returns nothing and leaves a one-line reason in `error`.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

juce::String renderUsage();
