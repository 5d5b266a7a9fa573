#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

// For the tests that look at what a stage adds to a sound: a radix-2 Fourier transform, and the
// level of each frequency bin of a windowed stretch in dB.
namespace fourier
{
// The discrete Fourier transform in place; the size a power of two.
inline void transform (std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const auto turn = std::polar (1.0, -2.0 * 3.14159265358979323846 / (double) length);
        for (std::size_t i = 0; i < n; i += length)
        {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k, w *= turn)
            {
                const auto u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
}

// How strongly the window tapers: Blackman-Harris's side lobes lie 92 dB down, its square's below
// -180 dB, for figures that must show what lies 80 dB or more under a tone.
enum class Window
{
    blackmanHarris,
    blackmanHarrisSquared
};

// The level of each bin up to half the rate, in dB, of `count` samples (a power of two) from
// `first` on.
inline std::vector<double> levelsDb (const std::vector<float>& x, std::size_t first, std::size_t count,
                                     Window window = Window::blackmanHarris)
{
    std::vector<std::complex<double>> bins (count);
    for (std::size_t k = 0; k < count; ++k)
    {
        const double t = 2.0 * 3.14159265358979323846 * (double) k / (double) count;
        double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        if (window == Window::blackmanHarrisSquared)
            w *= w;
        bins[k] = (double) x[first + k] * w;
    }
    transform (bins);
    std::vector<double> db (count / 2);
    for (std::size_t k = 0; k < count / 2; ++k)
        db[k] = 10.0 * std::log10 (std::norm (bins[k]) + 1e-300);
    return db;
}
} // namespace fourier
