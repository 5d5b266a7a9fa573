// zu-lv2-turtle: writes the LV2 bundle's Turtle files into a bundle folder.
//   zu-lv2-turtle BUNDLE-DIR BINARY-NAME
// Run by the build after it links the bundle's library; it loads nothing and runs no plug-in code.
#include "formats/lv2/Lv2Turtle.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
bool write (const std::string& path, const std::string& text)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool> (file);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: zu-lv2-turtle BUNDLE-DIR BINARY-NAME\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool written = write (dir + "/manifest.ttl", lv2::manifestTurtle (argv[2]))
        && write (dir + "/dsp.ttl", lv2::pluginTurtle()) && write (dir + "/ui.ttl", lv2::uiTurtle())
        && write (dir + "/presets.ttl", lv2::presetsTurtle());
    if (! written)
    {
        std::fprintf (stderr, "zu-lv2-turtle: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
