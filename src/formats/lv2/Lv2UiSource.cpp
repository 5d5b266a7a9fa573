#include "formats/lv2/Lv2UiSource.h"

#include "family/state/Settings.h"

#include <cmath>
#include <limits>

namespace lv2
{
UiSource::UiSource (const PortLayout& variant, Plugin* instanceToShow, LV2_URID_Map* urids, PortWrite writeToPort)
    : layout (variant), instance (instanceToShow), map (urids), write (std::move (writeToPort)),
      own (instance == nullptr ? makeProcessor (layout) : nullptr)
{
    if (map != nullptr)
        meterMode.emplace (*map);
    // Never prepared, so it takes the user's meter mode here, as a prepared stage does, and its
    // meters show the variant's channels before any level arrives.
    if (own != nullptr)
    {
        own->io.setTruePeakMode (family::truePeakPreferred());
        for (auto* tap : { &own->io.inputTap(), &own->io.outputTap() })
            tap->channels.store ((int) layout.channels);
    }
    seen.fill (std::numeric_limits<float>::quiet_NaN());
    for (std::size_t i = 0; i < numControls; ++i)
        parameters[i] =
            dynamic_cast<juce::RangedAudioParameter*> (processor().parameters.getParameter (params::table[i].id));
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
    if (layout.isControl (port))
        controlEvent (layout.tableIndexOf (port), value);
    else if (layout.isOutput (port))
        outputEvent (port, value);
}

void UiSource::wroteControl (std::uint32_t port, float value) noexcept
{
    if (layout.isControl (port))
        seen[layout.tableIndexOf (port)] = value;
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
    auto& held = outputValues[layout.outputOffsetOf (port)];
    const bool changed = held != value;
    held = value;
    if (direct)
        return;
    if (! layout.isMeterOutput (port))
        showPublished();
    else if (changed)
        lastMeterNewsAt = juce::Time::getMillisecondCounter();
}

void UiSource::showPublished()
{
    auto& echo = processor();
    if (const float delay = output (outputs::delay); delay > 0.0f)
        echo.currentDelaySeconds.store (delay);
    if (const float bpm = output (outputs::tempo); bpm > 0.0f)
        echo.currentBpm.store (bpm);
    echo.hostGivesTempo.store (output (outputs::hostTempo) >= 0.5f);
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
    // As many meter channels as the variant has audio channels: the mono variant's meters show one.
    const auto feed = [this] (family::MeterTap& tap, std::uint32_t peakOffset, std::uint32_t clipOffset)
    {
        for (std::uint32_t ch = 0; ch < layout.channels; ++ch)
        {
            const float peak = std::max (0.0f, output (peakOffset + ch));
            tap.peak[ch].store (std::max (tap.peak[ch].load(), peak));
        }
        tap.channels.store ((int) layout.channels);
        tap.samples.store (tap.samples.load() + 1);
        if (output (clipOffset) >= 0.5f)
            tap.clip.store (true);
    };
    feed (io.inputTap(), outputs::inputPeak, outputs::inputClip);
    feed (io.outputTap(), outputs::outputPeak, outputs::outputClip);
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
        write (layout.eventInput(), size, meterMode->eventTransfer, message.data());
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
