/*
 * Turns the host's tempo and the raw time settings into one delay in seconds, either a note's
 * length or plain milliseconds.
 */
#include "echo/Notes.h"

#include "echo/Numbers.h"

#include <algorithm>
#include <cmath>

namespace echo
{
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
    // At 30 BPM a beat lasts 2 s, so "1 bar" starts at 8 s and halves once to 4 s.
    double t = secondsPerBeat * (double) notes()[(size_t) index].beats;
    while (t > lineSeconds)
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
