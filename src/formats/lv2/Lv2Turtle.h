#pragma once

#include <string>

// The LV2 bundle's Turtle files, written from the parameter table and the port layout, so that
// what hosts read can never drift from what the plug-in does.
namespace lv2
{
std::string manifestTurtle (const std::string& binaryName);
std::string pluginTurtle();
std::string uiTurtle();
// The factory presets with every port's value, and the URI each is known by.
std::string presetsTurtle();
std::string presetUri (const std::string& presetName);
} // namespace lv2
