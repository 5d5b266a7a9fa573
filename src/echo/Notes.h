#pragma once

#include <array>
#include <optional>

namespace echo
{
// One note value of the tempo-synced delay time.
struct NoteValue
{
    const char* name;
    float beats; // length in quarter-note beats
};

inline constexpr int numNotes = 14;

// The note values in the order of the "note" parameter's choices.
inline constexpr std::array<NoteValue, numNotes> noteTable { {
    { "1/32", 0.125f },
    { "1/16 triplet", 1.0f / 6.0f },
    { "1/16", 0.25f },
    { "1/16 dotted", 0.375f },
    { "1/8 triplet", 1.0f / 3.0f },
    { "1/8", 0.5f },
    { "1/8 dotted", 0.75f },
    { "1/4 triplet", 2.0f / 3.0f },
    { "1/4", 1.0f },
    { "1/4 dotted", 1.5f },
    { "1/2 triplet", 4.0f / 3.0f },
    { "1/2", 2.0f },
    { "1/2 dotted", 3.0f },
    { "1 bar", 4.0f },
} };

inline const std::array<NoteValue, numNotes>& notes() { return noteTable; }

// The tempo the echo works with for one block.
struct Tempo
{
    double bpm = 120.0;
    bool fromHost = false;
};

// A host tempo counts only when it is present and above 1 BPM; otherwise 120 BPM stands in.
Tempo tempoFrom (std::optional<double> hostBpm);

// Delay time of a note choice at a tempo. The tempo is held to 20 ... 400 BPM here, and a note
// too long for the lines plays at the longest power-of-two fraction of itself that fits.
float syncedDelaySeconds (double bpm, float noteChoice);

// Delay time in seconds for one block from the raw "sync", "time" (ms) and "note" values.
float delaySeconds (float syncChoice, float timeMs, float noteChoice, double bpm);
} // namespace echo
