#pragma once

#include "ParameterIds.h"
#include "editor/RepeatsView.h"

#include <array>

// The controls of the echo's panels, one row each: adding a knob is adding a row (and, for another
// cell, nothing more: the grid takes as many cells as the rows name). The first `echoPanelCells`
// cells fill the echo's own panel; the others the panel beside it, which holds what gives the
// repeats their character: duck and motion, where they have been since they came, then drive and
// diffusion, with the freeze button along its bottom. A control's caption and the name its guide
// gives are its parameter's name from the parameter table.
namespace editorTable
{
// Time and note share a cell: each shows only in its own time mode.
enum class Shown
{
    always,
    whenFree,
    whenSynced
};

struct Knob
{
    const char* id;
    int cell;        // from 0 at the left
    Overlay overlay; // what the picture of the repeats shows while the knob is held
    const char* help;
    Shown shown = Shown::always;
};

inline constexpr int echoPanelCells = 6;

inline constexpr auto knobs = std::to_array<Knob> ({
    { ids::time, 0, Overlay::delayTime,
      "The time between the sound and its first repeat, in milliseconds (Free mode). Short is a slapback or a "
      "thickening; long is a clear echo.",
      Shown::whenFree },
    { ids::note, 0, Overlay::delayTime,
      "The time between repeats as a note of the song's tempo (Synced mode), so the echoes stay on the beat when the "
      "tempo changes. Triplet and dotted values give a bouncing feel; 1/8 dotted is the classic.",
      Shown::whenSynced },
    { ids::feedback, 1, Overlay::feedback,
      "How much of each repeat goes round again. Low is a single echo or two; high is a long trail of them. It always "
      "dies away, even at 100 %." },
    { ids::tone, 2, Overlay::tone,
      "Changes the tone of the repeats, a little more with every one (the first has been through it once, the next "
      "twice, and so on). Down: each repeat is darker, so the echoes sink behind the sound. Up: each is thinner, with "
      "less low end, so they stay out of the way. In the middle they are unchanged." },
    { ids::highpass, 3, Overlay::highPass,
      "Takes the low end out of the repeats. Every repeat goes through it again, so the echoes get thinner and stay "
      "out of the way of the bass and the kick. Off at the left." },
    { ids::lowpass, 4, Overlay::lowPass,
      "Takes the top out of the repeats. Every repeat goes through it again, so the echoes get darker and sink behind "
      "the sound, like a tape or an old analog delay. Off at the right." },
    { ids::mix, 5, Overlay::mix, "How much of the echo is mixed in with the original sound." },
    { ids::duck, 6, Overlay::duck,
      "Lowers the repeats while the sound plays and lets them come back up in the gaps, so a voice or a lead stays "
      "clear and the echo blooms when it stops. Higher takes the repeats further down. Off at the left." },
    { ids::motion, 7, Overlay::motion,
      "Lets the repeats drift and flutter a little in pitch, like an echo from worn tape, so they sound played "
      "rather than copied. The two sides move a little differently. Off at the left." },
    { ids::drive, 8, Overlay::drive,
      "Warms and thickens the repeats, like a tape or an analog echo pushed hard. Every repeat goes through it "
      "again, so the echoes grow rounder and denser as they go, and a long trail stays full without running away. "
      "Off at the left." },
    { ids::diffusion, 9, Overlay::diffusion,
      "Smears the repeats, a little more with every one, from clear echoes into a soft wash, so the delay turns into "
      "a space around the sound. The echoes still die away as the feedback says. Off at the left." },
});

// The number of knob cells the rows fill.
inline constexpr int numCells = []
{
    int count = 0;
    for (const auto& knob : knobs)
        count = knob.cell + 1 > count ? knob.cell + 1 : count;
    return count;
}();

// The switches: the time mode at the top, the stereo mode in the echo panel's bottom row, freeze
// in the other panel's.
struct Switch
{
    const char* id;
    const char* guideName; // what the guide calls it while it is held; null for the parameter's name
    Overlay overlay;
    const char* help;
};

inline constexpr Switch timeModeSwitch { ids::sync, "Sync", Overlay::delayTime,
                                         "Free: set the time in milliseconds. Synced: set it as a note of the song's "
                                         "tempo, which your music software passes to the plug-in." };

inline constexpr Switch freezeSwitch {
    ids::freeze, nullptr, Overlay::none,
    "Holds the repeats that sound now and lets them go on, without fading, while you play over them; nothing new "
    "goes into the echo, and your playing is heard as it is. Off again, the repeats fade away as the feedback says."
};

// The tap button in the header.
inline constexpr const char* tapHelp =
    "Tap the time: click two or more times in the rhythm you want, and the time between your clicks becomes the time "
    "between the repeats (the last four count). After a pause of two seconds you start again. Only in Free mode: "
    "when synced, the note sets the time and tapping does nothing.";

inline constexpr Switch stereoSwitch {
    ids::stereo, nullptr, Overlay::none,
    "How the repeats use the two sides. Stereo: each side has its own repeats. Ping-pong: the repeats jump from left "
    "to right, starting on the left. Wide: the left side is quicker than the right (3 to 4), so the repeats weave "
    "across the stereo picture. Cross: each side's repeats cross over to the other side, so a stereo sound keeps its "
    "width while it bounces. Needs a stereo track."
};
} // namespace editorTable
