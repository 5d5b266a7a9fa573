#include "echo/Notes.h"

#include <algorithm>
#include <cmath>

namespace echo
{
namespace
{
constexpr double longestDelaySeconds = 6.0;
}

const std::array<NoteValue, numNotes>& notes()
{
    static constexpr std::array<NoteValue, numNotes> table { {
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
    return table;
}

Tempo tempoFrom (std::optional<double> hostBpm)
{
    if (hostBpm.has_value() && *hostBpm > 1.0)
        return { *hostBpm, true };
    return {};
}

float syncedDelaySeconds (double bpm, float noteChoice)
{
    const double secondsPerBeat = bpm < 20.0 ? 3.0 : 60.0 / std::min (bpm, 400.0);
    const int index = std::clamp ((int) std::lround (noteChoice), 0, numNotes - 1);
    double t = secondsPerBeat * (double) notes()[(size_t) index].beats;
    while (t > longestDelaySeconds)
        t *= 0.5;
    return (float) t;
}

float delaySeconds (float syncChoice, float timeMs, float noteChoice, double bpm)
{
    if (syncChoice > 0.5f)
        return syncedDelaySeconds (bpm, noteChoice);
    return timeMs * 0.001f;
}
} // namespace echo
