#include "BundleHost.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto plugin = host::loadBundle (juce::File (ZU_BUNDLE_PATH), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, const char* id)
{
    auto* p = host::findParameter (plugin, id, juce::String (id) == ids::bypass);
    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *p;
}

void set (juce::AudioPluginInstance& plugin, const char* id, const juce::String& text)
{
    auto& p = parameter (plugin, id);
    p.setValueNotifyingHost (p.getValueForText (text));
}

class HostedBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const int n = std::min (block, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            plugin->processBlock (view, midi);
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedBundle, ReportsItsIdentity)
{
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "ZU Delay");
    EXPECT_EQ (description.manufacturerName, "Velmora Audio");
    EXPECT_EQ (description.version, "1.7.4");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), "ZU Delay");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST_F (HostedBundle, ListsTwelveParametersInOrderWithRangesDefaultsAndLabels)
{
    struct Expected
    {
        const char* name;
        const char* low;
        const char* high;
        const char* byDefault;
        const char* middle; // the value half-way along the control
        const char* label;
    };
    const Expected expected[] = {
        { "Time mode", "Free", "Synced", "Synced", nullptr, "" },
        { "Time", "1.0", "2000.0", "350.0", "300.0", "ms" },
        { "Note", "1/32", "1 bar", "1/8", nullptr, "" },
        { "Feedback", "0", "100", "35", "50", "%" },
        { "Tone", "-100", "100", "0", "0", "%" },
        { "High-pass", "20", "2000", "20", "200", "Hz" },
        { "Low-pass", "500", "20000", "20000", "4000", "Hz" },
        { "Mix", "0", "100", "30", "50", "%" },
        { "Stereo", "Stereo", "Cross", "Stereo", nullptr, "" },
        { "Input Gain", "-24.0", "24.0", "0.0", "0.0", "dB" },
        { "Output Gain", "-24.0", "24.0", "0.0", "0.0", "dB" },
        { "Bypass", nullptr, nullptr, nullptr, nullptr, "" },
    };

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        auto* p = parameters[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (&parameter (*plugin, ids::all[i]), p) << ids::all[i];
        if (e.low == nullptr)
            continue;
        EXPECT_EQ (p->getText (0.0f, 100), e.low);
        EXPECT_EQ (p->getText (1.0f, 100), e.high);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.byDefault);
        if (e.middle != nullptr)
            EXPECT_EQ (p->getText (0.5f, 100), e.middle);
    }
    EXPECT_EQ (parameters[2]->getNumSteps(), 14);
    EXPECT_EQ (parameters[8]->getNumSteps(), 4);
}

TEST_F (HostedBundle, BypassParameterIsTheHostsBypass)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, plugin->getParameters()[11]);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST_F (HostedBundle, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    const struct { Set in, out; bool accepted; } layouts[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& l : layouts)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (l.in);
        layout.outputBuses.add (l.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), l.accepted)
            << l.in.getDescription() << " to " << l.out.getDescription();
    }
}

TEST_F (HostedBundle, HasNoLatencyAnEightSecondTailAndOneProgram)
{
    plugin->prepareToPlay (rate, block);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 8.0);
    EXPECT_EQ (host::programNames (*plugin), juce::StringArray { "Default" });
    plugin->releaseResources();
}

TEST_F (HostedBundle, ImpulseEchoesAtTheSetTime)
{
    set (*plugin, ids::sync, "Free");
    set (*plugin, ids::time, "125");
    set (*plugin, ids::mix, "100");
    set (*plugin, ids::feedback, "0");
    plugin->prepareToPlay (rate, block);

    juce::AudioBuffer<float> warmUp (2, (int) (0.25 * rate));
    warmUp.clear();
    process (warmUp);

    juce::AudioBuffer<float> buffer (2, (int) (0.5 * rate));
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    process (buffer);

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        const auto loudest = std::max_element (x, x + buffer.getNumSamples(),
                                               [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_NEAR ((int) (loudest - x), 6000, 2) << "channel " << ch;
    }
    plugin->releaseResources();
}

TEST_F (HostedBundle, StateRoundTripsEveryParameter)
{
    juce::Random random (9);
    for (auto* p : plugin->getParameters())
        p->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto copy = load();
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (copy->getParameters()[i]->getText (copy->getParameters()[i]->getValue(), 100),
                   plugin->getParameters()[i]->getText (plugin->getParameters()[i]->getValue(), 100))
            << ids::all[i];
}
