// The LV2 editor where it cannot read the instance that plays: the sound runs in the built bundle,
// loaded by a lilv host, and the editor compiled into the test shows it only through what the
// host passes on, the control and output ports; once with no instance access at all, once given
// an instance of its own that the host never runs; for each variant, the stereo one and the mono
// one. Its meters and picture must follow the sound, and a preset the host loads must be named in
// the preset bar.
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "family/state/Settings.h"
#include "family/ui/ScalingEditor.h"
#include "formats/lv2/LilvHost.h"
#include "formats/lv2/Lv2Turtle.h"
#include "formats/lv2/Lv2Ui.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>

#include <X11/Xlib.h>

// After gtest: the X11 headers define None and Bool.
#include "formats/lv2/HostWindow.h"

#include <cmath>
#include <map>
#include <ostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double hostBpm = 90.0;

float decibels (float gain) { return 20.0f * std::log10 (gain); }

struct Setup
{
    std::uint32_t variant; // the library's descriptor, in the order of lv2::variants
    bool idleInstance;     // whether the editor gets an instance the host never runs
};

void PrintTo (const Setup& setup, std::ostream* out)
{
    *out << lv2::variants[setup.variant]->uri << (setup.idleInstance ? ", beside an idle instance" : "");
}

class Lv2UiRemote : public ::testing::TestWithParam<Setup>
{
protected:
    void SetUp() override
    {
        display = host_window::openDisplay();
        ASSERT_NE (display, nullptr) << "needs an X display (the test runs under xvfb-run)";
        parent = host_window::openParent (display);

        playing = std::make_unique<lilv_host::Instance> (world, rate, block, hostBpm, layout.uri);
        if (GetParam().idleInstance)
            makeIdleInstance();

        const LV2_Feature mapFeature { LV2_URID__map, world.mapFeature() };
        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, idle };
        const LV2_Feature* features[] { &mapFeature, &parentFeature, &idleFeature,
                                        idle != nullptr ? &instanceFeature : nullptr, nullptr };
        ui = gui->instantiate (gui, layout.uri, "", write, this, &widget, features);
        ASSERT_NE (ui, nullptr);
        auto& shell = dynamic_cast<family::ScalingEditor&> (interface().editor());
        inMeter = shell.getMeter (false);
        outMeter = shell.getMeter (true);
        content = dynamic_cast<EchoAudioProcessorEditor*> (shell.getContent());
        ASSERT_TRUE (inMeter != nullptr && outMeter != nullptr && content != nullptr);
        // The instance it was given is taken for the one that plays until it is seen standing still.
        if (GetParam().idleInstance)
        {
            ASSERT_TRUE (idleUntil ([this] { return ! interface().dataSource().readsTheInstance(); }));
        }
    }

    void TearDown() override
    {
        if (ui != nullptr)
            gui->cleanup (ui);
        if (idle != nullptr)
        {
            dsp->deactivate (idle);
            dsp->cleanup (idle);
        }
        playing.reset();
        host_window::close (display, parent);
    }

    // An instance of the editor's own code, which the host keeps beside the one that plays.
    void makeIdleInstance()
    {
        options[0] = {
            LV2_OPTIONS_INSTANCE,      0,        world.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
            world.map (LV2_ATOM__Int), &maxBlock
        };
        const LV2_Feature mapFeature { LV2_URID__map, world.mapFeature() };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, nullptr };
        idle = dsp->instantiate (dsp, rate, "", features);
        ASSERT_NE (idle, nullptr);
        for (std::uint32_t p = layout.firstControl(); p < layout.numPorts(); ++p)
            dsp->connect_port (idle, p, &idlePorts[p]);
        dsp->activate (idle);
    }

    lv2::Ui& interface() { return *static_cast<lv2::Ui*> (ui); }
    EchoAudioProcessor& shown()
    {
        return dynamic_cast<EchoAudioProcessor&> (*interface().editor().getAudioProcessor());
    }

    static void write (LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                       const void* buffer)
    {
        auto& self = *static_cast<Lv2UiRemote*> (c);
        if (format == 0 && size == sizeof (float))
            self.written[port] = *static_cast<const float*> (buffer);
        else if (format == self.world.map (LV2_ATOM__eventTransfer) && port == self.layout.eventInput())
            self.playing->send (buffer, size);
    }

    // As hosts do once per interface cycle: each port whose value changed goes to the interface.
    void passPortsOn()
    {
        const auto send = [this] (unsigned index, float value)
        {
            if (auto it = sent.find (index); it != sent.end() && it->second == value)
                return;
            sent[index] = value;
            gui->port_event (ui, index, sizeof (float), 0, &value);
        };
        for (const auto& [symbol, value] : playing->controls())
            send (playing->indexOf (symbol), value);
        for (const auto& [symbol, index] : playing->outputPorts())
            send (index, playing->output (symbol));
    }

    // About real time: a block, the ports passed on and an idle call every 10 ms.
    void play (float amplitude, double seconds, double frequency = 1000.0, double startPhase = 0.0)
    {
        lilv_host::Stereo input (layout.channels, std::vector<float> (block));
        const int blocks = (int) (seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto sample = amplitude
                    * (float) std::sin (startPhase
                                        + 2.0 * juce::MathConstants<double>::pi * frequency * (phase++) / rate);
                for (auto& channel : input)
                    channel[(std::size_t) i] = sample;
            }
            playing->play (input);
            passPortsOn();
            idleOnce();
        }
    }

    void idleOnce()
    {
        static_cast<const LV2UI_Idle_Interface*> (gui->extension_data (LV2_UI__idleInterface))->idle (ui);
        juce::Thread::sleep (10);
    }

    template <typename Condition>
    bool idleUntil (Condition done)
    {
        for (int i = 0; i < 500 && ! done(); ++i)
        {
            passPortsOn();
            idleOnce();
        }
        return done();
    }

    // A preset from the bundle, as a host's preset menu loads it: its port values through lilv.
    void hostLoadsPreset (const char* name)
    {
        auto* uri = lilv_new_uri (world.world(), lv2::presetUri (name).c_str());
        lilv_world_load_resource (world.world(), uri);
        auto* state = lilv_state_new_from_world (world.world(), world.mapFeature(), uri);
        ASSERT_NE (state, nullptr) << name;
        lilv_state_restore (
            state, playing->instance(),
            [] (const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t)
            {
                if (size == sizeof (float))
                    static_cast<Lv2UiRemote*> (user)->playing->set (symbol, *static_cast<const float*> (value));
            },
            this, 0, nullptr);
        lilv_state_free (state);
        lilv_node_free (uri);
    }

    const lv2::PortLayout& layout = *lv2::variants[GetParam().variant];
    lilv_host::World world;
    std::unique_ptr<lilv_host::Instance> playing;
    const LV2_Descriptor* dsp = lv2_descriptor (GetParam().variant);
    const LV2UI_Descriptor* gui = lv2ui_descriptor (0);
    LV2_Handle idle = nullptr;
    std::vector<float> idlePorts = std::vector<float> (layout.numPorts(), 0.0f);
    LV2_Options_Option options[2] {};
    std::int32_t maxBlock = block;
    Display* display = nullptr;
    Window parent = 0;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    family::LevelMeter* inMeter = nullptr;
    family::LevelMeter* outMeter = nullptr;
    EchoAudioProcessorEditor* content = nullptr;
    std::map<unsigned, float> sent;
    std::map<std::uint32_t, float> written;
    long phase = 0;
};
} // namespace

TEST_P (Lv2UiRemote, MetersAndPictureFollowTheSound)
{
    // Before any sound, the meters are down.
    play (0.0f, 0.2);
    EXPECT_LT (inMeter->getLevel (0), -100.0f);

    // A sine at -6 dBFS: the input meter reads its peak, the output meter the echo's.
    play (0.5f, 0.6);
    // The meters show as many channels as the variant has.
    EXPECT_EQ (inMeter->getChannels(), (int) layout.channels);
    EXPECT_EQ (outMeter->getChannels(), (int) layout.channels);
    for (int ch = 0; ch < (int) layout.channels; ++ch)
        EXPECT_NEAR (inMeter->getLevel (ch), decibels (0.5f), 0.3f) << ch;
    EXPECT_GT (outMeter->getLevel (0), -20.0f);
    EXPECT_FALSE (inMeter->clipShown());

    // The picture: the delay the echo uses at the host's tempo (synced by default), not the one
    // the interface's own processor would guess at 120 BPM.
    const float delay = playing->output ("delay_time");
    ASSERT_TRUE (idleUntil ([&] { return content->repeatsView.display.bpm == (float) hostBpm; }));
    EXPECT_TRUE (content->repeatsView.display.hostTempo);
    EXPECT_NEAR (content->repeatsView.display.delaySeconds, delay, 1.0e-4f);
    const auto& note = echo::noteTable[(std::size_t) params::table[params::indexOf (ids::note)].defaultValue];
    EXPECT_NEAR (delay, note.beats * 60.0f / (float) hostBpm, 1.0e-3f);

    // A free time the host sets: the echo glides there, and the picture with it.
    playing->set ("sync", 0.0f);
    playing->set ("time", 640.0f);
    play (0.5f, 0.5);
    EXPECT_NEAR (content->repeatsView.display.delaySeconds, 0.64f, 1.0e-3f);

    // A steady sine keeps the meter up: the held peaks stay the same, the window count moves.
    play (0.5f, 1.0);
    EXPECT_NEAR (inMeter->getLevel (0), decibels (0.5f), 0.3f);

    // Over full scale: the clip mark lights.
    play (1.5f, 0.1);
    EXPECT_TRUE (idleUntil ([&] { return inMeter->clipShown(); }));

    // The host stops running the plug-in: the meters fall.
    EXPECT_TRUE (idleUntil ([&] { return inMeter->getLevel (0) < -60.0f && outMeter->getLevel (0) < -60.0f; }));
    if (GetParam().idleInstance)
    {
        EXPECT_FALSE (interface().dataSource().readsTheInstance());
    }
}

// A sine at a quarter of the sample rate, a half step off its crests: its samples reach 0.354,
// what it plays between them 0.5. The meters show the kind of peak the user chose, and the
// instance that plays measures it because the interface tells it.
TEST_P (Lv2UiRemote, MetersShowTheKindOfPeakTheUserChose)
{
    constexpr double quarter = rate / 4.0, offCrest = juce::MathConstants<double>::pi / 4.0;
    play (0.5f, 0.6, quarter, offCrest);
    EXPECT_NEAR (inMeter->getLevel (0), decibels (0.5f * std::sqrt (0.5f)), 0.2f);

    family::writeSetting (family::meterSettingsOptions(), "truePeak", true);
    play (0.5f, 1.5, quarter, offCrest);
    EXPECT_TRUE (inMeter->getLevel (0) > -6.5f && inMeter->getLevel (0) < -5.5f) << inMeter->getLevel (0);

    family::writeSetting (family::meterSettingsOptions(), "truePeak", false);
    play (0.0f, 2.0);
    play (0.5f, 1.5, quarter, offCrest);
    EXPECT_NEAR (inMeter->getLevel (0), decibels (0.5f * std::sqrt (0.5f)), 0.2f);
}

TEST_P (Lv2UiRemote, NamesThePresetTheHostLoaded)
{
    auto& bank = shown().presetBank;
    play (0.0f, 0.1);
    ASSERT_EQ (bank.currentName(), family::PresetBank::defaultName);

    hostLoadsPreset ("Dub Throw");
    play (0.0f, 0.1);
    EXPECT_TRUE (idleUntil ([&] { return bank.currentName() == "Dub Throw" && ! bank.isEdited(); }))
        << bank.currentName() << (bank.isEdited() ? " *" : "");

    // The host moves a control: the same preset, changed.
    playing->set ("mix", 12.0f);
    play (0.0f, 0.5);
    EXPECT_EQ (bank.currentName(), "Dub Throw");
    EXPECT_TRUE (bank.isEdited());

    hostLoadsPreset ("Slapback");
    EXPECT_TRUE (idleUntil ([&] { return bank.currentName() == "Slapback" && ! bank.isEdited(); }))
        << bank.currentName() << (bank.isEdited() ? " *" : "");
    EXPECT_TRUE (written.empty()) << "the interface sent a port the host set back to it";
}

namespace
{
std::string whereTheSoundIs (const ::testing::TestParamInfo<Setup>& setup)
{
    return std::string (setup.param.variant == 0 ? "Stereo" : "Mono")
        + (setup.param.idleInstance ? "BesideAnIdleInstance" : "WithoutInstanceAccess");
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Ports, Lv2UiRemote,
                          ::testing::Values (Setup { 0, false }, Setup { 0, true }, Setup { 1, false },
                                             Setup { 1, true }),
                          whereTheSoundIs);
