#pragma once

#include <string>
#include <vector>

// The LV2 bundle's Turtle files, written from the parameter table and the port layout, so that
// what hosts read can never drift from what the plug-in does.
namespace lv2
{
std::string manifestTurtle (const std::string& binaryName);
std::string pluginTurtle();
std::string uiTurtle();
// The factory presets with the value of every port but "enabled", and the URI each is known by.
std::string presetsTurtle();
std::string presetUri (const std::string& presetName);

// A preset the user saved, in a bundle of its own as LV2 hosts write them: the manifest naming
// the preset file, and the preset with the value of every port but "enabled" (from the
// parameters' raw values, in the table's order) and the plug-in's state in its text form.
std::string userPresetManifest (const std::string& presetFileName);
std::string userPresetTurtle (const std::string& name, const std::vector<float>& rawValues,
                              const std::string& stateText);
} // namespace lv2
