#pragma once

#include "Parameters.h"

#include <span>

namespace testing_support
{
// A value of a parameter, the text its control shows for it (the knob's own text; for the gains,
// choices and the bypass, the host's text and unit, which their boxes and switches show), and
// the value every reader of typed text gives back for that text.
struct ShownValue
{
    const char* id;
    double value;
    const char* shown;
    double readBack;
};

struct TypeCases
{
    params::Type type;
    std::span<const ShownValue> cases;
};

// Points of each type's ranges: the ends, where a text changes its form, and between.
inline constexpr ShownValue timeCases[] {
    { ids::time, 1.0, "1.0 ms", 1.0 },       { ids::time, 99.94, "99.9 ms", 99.9 },
    { ids::time, 100.0, "100 ms", 100.0 },   { ids::time, 999.9, "999.9 ms", 999.9 },
    { ids::time, 1234.5, "1.23 s", 1230.0 }, { ids::time, 2000.0, "2.00 s", 2000.0 },
};
inline constexpr ShownValue noteCases[] {
    { ids::note, 0.0, "1/32", 0.0 },
    { ids::note, 4.0, "1/8 triplet", 4.0 },
    { ids::note, 9.0, "1/4 dotted", 9.0 },
    { ids::note, 13.0, "1 bar", 13.0 },
};
inline constexpr ShownValue percentCases[] {
    { ids::feedback, 0.0, "0 %", 0.0 },   { ids::feedback, 35.0, "35 %", 35.0 },
    { ids::mix, 100.0, "100 %", 100.0 },  { ids::tone, -100.0, "-100 %", -100.0 },
    { ids::tone, -40.0, "-40 %", -40.0 }, { ids::tone, 0.0, "0", 0.0 },
    { ids::tone, 1.0, "+1 %", 1.0 },      { ids::tone, 100.0, "+100 %", 100.0 },
    { ids::duck, 0.0, "off", 0.0 },       { ids::duck, 1.0, "1 %", 1.0 },
    { ids::motion, 55.0, "55 %", 55.0 },  { ids::motion, 100.0, "100 %", 100.0 },
};
inline constexpr ShownValue frequencyCases[] {
    { ids::highpass, 20.0, "off", 20.0 },           { ids::highpass, 21.0, "21 Hz", 21.0 },
    { ids::highpass, 999.0, "999 Hz", 999.0 },      { ids::highpass, 1234.0, "1.23 kHz", 1230.0 },
    { ids::highpass, 2000.0, "2.00 kHz", 2000.0 },  { ids::lowpass, 500.0, "500 Hz", 500.0 },
    { ids::lowpass, 4567.0, "4.57 kHz", 4570.0 },   { ids::lowpass, 12345.0, "12.3 kHz", 12300.0 },
    { ids::lowpass, 18900.0, "18.9 kHz", 18900.0 }, { ids::lowpass, 19000.0, "off", 20000.0 },
};
inline constexpr ShownValue gainCases[] {
    { ids::inGain, -24.0, "-24.0 dB", -24.0 },
    { ids::inGain, -3.3, "-3.3 dB", -3.3 },
    { ids::outGain, 0.0, "0.0 dB", 0.0 },
    { ids::outGain, 24.0, "24.0 dB", 24.0 },
};
inline constexpr ShownValue choiceCases[] {
    { ids::sync, 0.0, "Free", 0.0 },
    { ids::sync, 1.0, "Synced", 1.0 },
    { ids::stereo, 1.0, "Ping-pong", 1.0 },
    { ids::stereo, 3.0, "Cross", 3.0 },
};
inline constexpr ShownValue onOffCases[] { { ids::bypass, 0.0, "Off", 0.0 }, { ids::bypass, 1.0, "On", 1.0 } };

inline constexpr TypeCases typeCases[] {
    { params::Type::time, timeCases },       { params::Type::note, noteCases },
    { params::Type::percent, percentCases }, { params::Type::frequency, frequencyCases },
    { params::Type::gain, gainCases },       { params::Type::choice, choiceCases },
    { params::Type::onOff, onOffCases },
};
} // namespace testing_support
