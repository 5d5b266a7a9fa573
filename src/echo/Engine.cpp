#include "echo/Engine.h"

#include <cmath>

namespace echo
{
void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    size = (int) std::ceil (sampleRate * lineSeconds) + 8;
    for (auto& l : lines)
        l.assign ((size_t) size, 0.0f);
    writePos = 0;
}
} // namespace echo
