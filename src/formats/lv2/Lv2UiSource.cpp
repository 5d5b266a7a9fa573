#include "formats/lv2/Lv2UiSource.h"

#include <cmath>
#include <limits>

namespace lv2
{
UiSource::UiSource (Plugin* instanceToShow)
    : instance (instanceToShow), own (instance == nullptr ? makeProcessor() : nullptr)
{
    seen.fill (std::numeric_limits<float>::quiet_NaN());
    for (std::size_t i = 0; i < numControls; ++i)
        parameters[i] = dynamic_cast<juce::RangedAudioParameter*> (processor().parameters.getParameter (params::table[i].id));
    // The instance is taken for the one that plays until it is seen standing still: its taps are
    // never fed from the ports while it may be draining them into those ports itself.
    direct = instance != nullptr;
    lastRunAt = juce::Time::getMillisecondCounter();
    if (instance != nullptr)
    {
        lastRuns = instance->runCount();
        instance->setTapsReadDirectly (true);
    }
}

UiSource::~UiSource()
{
    if (instance != nullptr)
        instance->setTapsReadDirectly (false);
}

EchoAudioProcessor& UiSource::processor() noexcept { return instance != nullptr ? instance->processor() : *own; }

void UiSource::portEvent (std::uint32_t port, float value)
{
    if (isControl (port))
        controlEvent (tableIndexOf (port), value);
    else if (isOutput (port))
        outputEvent (port, value);
}

void UiSource::wroteControl (std::uint32_t port, float value) noexcept
{
    if (isControl (port))
        seen[tableIndexOf (port)] = value;
}

// A port that moves from what was last seen of it is the host's doing (a preset, automation, its
// own controls): once a burst of those has settled, the preset bar looks for the preset it was.
void UiSource::controlEvent (std::size_t tableIndex, float value)
{
    if (value != seen[tableIndex])
    {
        seen[tableIndex] = value;
        naming = true;
        lastHostChangeAt = juce::Time::getMillisecondCounter();
    }
    setFromPortValue (*parameters[tableIndex], tableIndex, value);
}

void UiSource::outputEvent (std::uint32_t port, float value)
{
    if (! std::isfinite (value))
        return;
    // Hosts may pass on a value that has not changed; only a change is audio arriving, so
    // meters fall once the host stops running the plug-in.
    auto& held = outputValues[port - firstOutput];
    const bool changed = held != value;
    held = value;
    if (direct)
        return;
    if (! isMeterOutput (port))
        showPublished();
    else if (changed)
        feedMeters();
}

void UiSource::showPublished()
{
    auto& echo = processor();
    if (const float delay = outputValues[delayPort - firstOutput]; delay > 0.0f)
        echo.currentDelaySeconds.store (delay);
    if (const float bpm = outputValues[tempoPort - firstOutput]; bpm > 0.0f)
        echo.currentBpm.store (bpm);
    echo.hostGivesTempo.store (outputValues[hostTempoPort - firstOutput] >= 0.5f);
}

// Every meter channel takes its latest held peak: the windows' peaks are recent enough to stand
// for a refresh of the meter, however the host spreads the ports' news over its own.
void UiSource::feedMeters()
{
    auto& io = processor().io;
    const auto feed = [this] (family::MeterTap& tap, std::uint32_t peakPort, std::uint32_t clipPort)
    {
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const float peak = std::max (0.0f, outputValues[peakPort - firstOutput + ch]);
            tap.peak[ch].store (std::max (tap.peak[ch].load(), peak));
        }
        tap.samples.store (tap.samples.load() + 1);
        if (outputValues[clipPort - firstOutput] >= 0.5f)
            tap.clip.store (true);
    };
    feed (io.inputTap(), inputPeakPort, inputClipPort);
    feed (io.outputTap(), outputPeakPort, outputClipPort);
}

void UiSource::idle()
{
    followTheInstance();
    nameWhatTheHostLoaded();
}

void UiSource::followTheInstance()
{
    if (instance == nullptr)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (const auto runs = instance->runCount(); runs != lastRuns)
    {
        lastRuns = runs;
        lastRunAt = now;
    }
    const bool plays = now - lastRunAt < idleInstanceMs;
    if (plays == direct)
        return;
    direct = plays;
    instance->setTapsReadDirectly (direct);
    if (! direct)
        showPublished();
}

void UiSource::nameWhatTheHostLoaded()
{
    if (! naming || juce::Time::getMillisecondCounter() - lastHostChangeAt < settleMs)
        return;
    naming = false;
    processor().presetBank.nameTheSound();
}
} // namespace lv2
