#include "family/dsp/Diffuser.h"

#include <cmath>

namespace family::dsp
{
namespace
{
bool isPrime (int n) noexcept
{
    if (n < 2)
        return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

int nearestPrime (int n) noexcept
{
    for (int step = 0;; ++step)
    {
        if (isPrime (n - step))
            return n - step;
        if (isPrime (n + step))
            return n + step;
    }
}

int nextPrimeAbove (int n) noexcept
{
    while (! isPrime (++n))
    {}
    return n;
}

// Chosen by search for a four-pass smear of about 40 ms with the smallest rise of any frequency's
// delay above the average, the total kept near 4.7 ms.
constexpr double lengthsMs[diffuserNetworks][diffuserSections] = { { 1.54, 1.41, 1.23, 0.52 },
                                                                   { 1.62, 1.39, 0.90, 0.79 } };
} // namespace

std::array<int, diffuserSections> diffuserLengths (int network, double sampleRate) noexcept
{
    std::array<int, diffuserSections> lengths {};
    for (int s = 0; s < diffuserSections; ++s)
    {
        const int samples = (int) std::lround (lengthsMs[network][s] * 0.001 * sampleRate);
        int length = nearestPrime (std::max (samples, 2));
        // Two sections of one length would share their ringing frequencies.
        while (std::find (lengths.begin(), lengths.begin() + s, length) != lengths.begin() + s)
            length = nextPrimeAbove (length);
        lengths[(std::size_t) s] = length;
    }
    return lengths;
}
} // namespace family::dsp
