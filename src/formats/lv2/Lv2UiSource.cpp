#include "formats/lv2/Lv2UiSource.h"

#include "family/state/Settings.h"

#include <cmath>
#include <limits>

namespace lv2
{
UiSource::UiSource (Plugin* instanceToShow, LV2_URID_Map* urids, PortWrite writeToPort)
    : instance (instanceToShow), map (urids), write (std::move (writeToPort)),
      own (instance == nullptr ? makeProcessor() : nullptr)
{
    if (map != nullptr)
        meterMode.emplace (*map);
    // Never prepared, so it takes the user's meter mode here, as a prepared stage does.
    if (own != nullptr)
        own->io.setTruePeakMode (family::truePeakPreferred());
    seen.fill (std::numeric_limits<float>::quiet_NaN());
    for (std::size_t i = 0; i < numControls; ++i)
        parameters[i] = dynamic_cast<juce::RangedAudioParameter*> (processor().parameters.getParameter (params::table[i].id));
    // The instance is taken for the one that plays until it is seen standing still: its taps are
    // never fed from the ports while it may be draining them into those ports itself.
    direct = instance != nullptr;
    lastRunAt = juce::Time::getMillisecondCounter();
    lastMeterNewsAt = lastRunAt - freshMs;
    if (instance != nullptr)
    {
        lastRuns = instance->runCount();
        lastPortMoves = instance->portMoveCount();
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
        lastMeterNewsAt = juce::Time::getMillisecondCounter();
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

// The meters refresh on timers that run in the host's idle calls: each call leaves them the
// latest held peaks, so that every refresh finds a level while audio arrives, however the host
// spreads the ports' news over its calls. The held peaks are those of the last two windows, recent
// enough to stand for any refresh in between.
void UiSource::feedMetersWhileAudioArrives()
{
    if (direct || juce::Time::getMillisecondCounter() - lastMeterNewsAt >= freshMs)
        return;
    feedMeters();
}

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
    feedMetersWhileAudioArrives();
    nameWhatTheHostLoaded();
    tellTheMeterMode();
}

// The meters switch their stage's mode (a click, or another instance's click through the shared
// settings); the instance that plays is told whenever it changes, from the first idle call on.
void UiSource::tellTheMeterMode()
{
    const bool truePeak = processor().io.truePeakMode();
    if (! meterMode || ! write || toldTruePeak == truePeak)
        return;
    MeterModeMessage message {};
    if (const auto size = writeMeterMode (*map, *meterMode, truePeak, message); size > 0)
        write (eventInput, size, meterMode->eventTransfer, message.data());
    toldTruePeak = truePeak;
}

void UiSource::followTheInstance()
{
    if (instance == nullptr)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    // Some hosts (Qtractor) set a preset's ports on the instance without passing them on.
    if (const auto moves = instance->portMoveCount(); moves != lastPortMoves)
    {
        lastPortMoves = moves;
        naming = true;
        lastHostChangeAt = now;
    }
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
