#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Rendered sound as the echo tests keep it (one vector per channel) and its level over a stretch.
using Signal = std::vector<std::vector<float>>;

// The level of all channels from `from` to `to` seconds, in dB.
inline double levelDb (const Signal& x, double from, double to, double rate = 48000.0)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& channel : x)
        for (int i = (int) (from * rate); i < (int) (to * rate); ++i, ++count)
            sum += (double) channel[(std::size_t) i] * channel[(std::size_t) i];
    return 10.0 * std::log10 (sum / count + 1e-30);
}
