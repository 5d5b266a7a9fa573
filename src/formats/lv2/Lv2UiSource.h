#pragma once

#include "formats/lv2/Lv2Plugin.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lv2
{
// Where the interface's values and meters come from. The parameters follow the host's control
// ports; the meters, the delay and the tempo come from the output ports the host passes on. With
// instance access to the instance that plays, the editor reads that processor directly, as the
// faster path; a host may also hand over an instance it never runs (and run others), whose
// processor then shows what the ports say, as the interface's own processor does where the host
// offers no instance at all.
class UiSource
{
public:
    // Writes to a port of the instance through the host: port, size, format, data.
    using PortWrite = std::function<void (std::uint32_t, std::uint32_t, std::uint32_t, const void*)>;

    // The ports are those of `layout`: the instance's own, where there is one. `map` (optional) lets the interface tell
    // the instance the meters' mode.
    UiSource (const PortLayout& layout, Plugin* instance, LV2_URID_Map* map, PortWrite write);
    ~UiSource();
    UiSource (const UiSource&) = delete;
    UiSource& operator= (const UiSource&) = delete;

    EchoAudioProcessor& processor() noexcept;
    const PortLayout& ports() const noexcept { return layout; }
    juce::RangedAudioParameter& parameter (std::size_t tableIndex) const noexcept { return *parameters[tableIndex]; }

    void portEvent (std::uint32_t port, float value);
    // What the interface itself wrote to a control port: the host sends it back, and it is no news.
    void wroteControl (std::uint32_t port, float value) noexcept;
    // On the host's idle calls.
    void idle();

    // Whether the meters read the instance's taps (it plays) rather than the ports.
    bool readsTheInstance() const noexcept { return direct; }

    // Quiet after the host's last port change before a preset's name is looked for.
    static constexpr std::uint32_t settleMs = 250;
    // Audio counts as arriving while a meter port changed this recently: a window (50 ms) moves
    // the count, and hosts pass the ports on at their own pace.
    static constexpr std::uint32_t freshMs = 150;
    // An instance that has not run for this long is not the one that plays.
    static constexpr std::uint32_t idleInstanceMs = 500;

private:
    void controlEvent (std::size_t tableIndex, float value);
    void outputEvent (std::uint32_t port, float value);
    float output (std::uint32_t offset) const noexcept { return outputValues[offset]; }
    void feedMetersWhileAudioArrives();
    void feedMeters();
    void showPublished();
    void followTheInstance();
    void nameWhatTheHostLoaded();
    void tellTheMeterMode();

    const PortLayout& layout;
    Plugin* const instance;
    LV2_URID_Map* const map;
    const PortWrite write;
    std::optional<MeterModeUrids> meterMode;
    std::optional<bool> toldTruePeak;
    std::unique_ptr<EchoAudioProcessor> own;
    std::array<juce::RangedAudioParameter*, numControls> parameters {};
    // Each control port's value as last seen; nothing seen yet at first.
    std::array<float, numControls> seen {};
    // Each output's value as last passed on, kept while the instance is read directly too: a
    // host passes on only what changes.
    std::array<float, numOutputs> outputValues {};
    bool direct = false;
    std::uint32_t lastRuns = 0;
    std::uint32_t lastRunAt = 0;
    std::uint32_t lastPortMoves = 0;
    std::uint32_t lastMeterNewsAt = 0;
    bool naming = false;
    std::uint32_t lastHostChangeAt = 0;
};
} // namespace lv2
