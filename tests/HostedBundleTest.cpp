/*
 * Loads the built bundle as a host would and checks what a host sees of it: identity, parameters,
 * bus layouts, latency, sound and saved state. Each fixture test starts with a newly loaded
 * instance, so settings made in one never reach another. The tests look parameters up by ID and
 * set them as text, and the sound test prepares the plug-in before it sends buffers through in
 * blocks. The last test goes round the hosting layer and asks the module's own factory for its
 * class IDs.
 */
#include "BundleHost.h"
#include "Identity.h"
#include "Parameters.h"
#include "support/PluginModule.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <map>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// A failed load is recorded with its error text but does not stop the caller, because a fatal
// assertion cannot be used in a function that returns a value. The result may be null, so callers
// assert on it before using it.
std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto plugin = host::loadBundle (juce::File (ZU_BUNDLE_PATH), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, const char* id)
{
    // The ID is compared as text, not by pointer, so the flag is true for the bypass however its
    // ID was passed in.
    auto* p = host::findParameter (plugin, id, juce::String (id) == ids::bypass);
    // Throwing lets the function return a reference: an unknown ID ends the test as failed instead
    // of handing on a null.
    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *p;
}

void set (juce::AudioPluginInstance& plugin, const char* id, const juce::String& text)
{
    auto& p = parameter (plugin, id);
    // The plug-in's own text parsing turns the words into the normalised 0 to 1 value, so tests
    // can say "125" or "Free" without knowing ranges or skews.
    p.setValueNotifyingHost (p.getValueForText (text));
}

class HostedBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = load();
        // A fatal failure here keeps the test body from running, so the tests use the plug-in
        // without checking it again.
        ASSERT_NE (plugin, nullptr);
    }

    // Expects prepareToPlay to have been called with the same block size. No slice exceeds it:
    // 12000 samples go through as 23 blocks of 512 and a last one of 224.
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const int n = std::min (block, buffer.getNumSamples() - start);
            // The view refers to the buffer's own samples from start on, so the output replaces
            // the input in place.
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
    EXPECT_EQ (description.name, identity::productName);
    EXPECT_EQ (description.manufacturerName, identity::companyName);
    EXPECT_EQ (description.version, identity::version) << "the project's version (CMakeLists.txt)";
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), identity::productName);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST_F (HostedBundle, ShowsHostsTheTableParametersInOrder)
{
    // Half-way along each control, as hosts show it: the values the skews put at the centre.
    const std::map<juce::String, juce::String> halfWay {
        { ids::time, "300.0" },   { ids::feedback, "50" }, { ids::tone, "0" },     { ids::highpass, "200" },
        { ids::lowpass, "4000" }, { ids::mix, "50" },      { ids::inGain, "0.0" }, { ids::outGain, "0.0" },
        { ids::duck, "50" },      { ids::motion, "50" },   { ids::drive, "50" },   { ids::diffusion, "50" },
    };

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), (int) params::table.size());
    for (size_t i = 0; i < params::table.size(); ++i)
    {
        const auto& entry = params::table[i];
        auto* p = parameters[(int) i];
        SCOPED_TRACE (entry.id);
        EXPECT_EQ (p->getName (100), entry.name);
        EXPECT_EQ (p->getLabel(), entry.unit);
        // Looking the parameter up by ID must lead to the very object that stands at this index.
        EXPECT_EQ (&parameter (*plugin, entry.id), p);
        const auto text = [p] (float normalised) { return p->getText (normalised, 100); };
        if (entry.isChoice())
        {
            EXPECT_EQ (p->getNumSteps(), entry.numChoices);
            EXPECT_EQ (text (0.0f), entry.choices[0]);
            EXPECT_EQ (text (1.0f), entry.choices[entry.numChoices - 1]);
            EXPECT_EQ (text (p->getDefaultValue()), entry.choices[(int) entry.defaultValue]);
        }
        else if (entry.isNumber())
        {
            // One decimal for the steps of 0.1, none for whole steps.
            const int decimals = entry.step < 1.0f ? 1 : 0;
            EXPECT_EQ (text (0.0f), juce::String (entry.start, decimals));
            EXPECT_EQ (text (1.0f), juce::String (entry.end, decimals));
            EXPECT_EQ (text (p->getDefaultValue()), juce::String (entry.defaultValue, decimals));
            // A number parameter without an entry in halfWay makes at() throw, so a new one needs
            // its centre value added there.
            EXPECT_EQ (text (0.5f), halfWay.at (entry.id));
        }
    }
}

TEST_F (HostedBundle, BypassParameterIsTheHostsBypass)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The index is fixed as a number, so an entry added or moved ahead of the bypass fails here
    // even when table and plug-in still agree.
    EXPECT_EQ (bypass, plugin->getParameters()[11]);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST_F (HostedBundle, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // The 5.1 row has equal sides and is still refused: matching input and output is not enough by
    // itself.
    const struct
    {
        Set in, out;
        bool accepted;
    } layouts[] = {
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
    // Free timing makes the time parameter count, full mix keeps the dry impulse from competing at
    // sample 0, and no feedback leaves a single echo to find.
    set (*plugin, ids::sync, "Free");
    set (*plugin, ids::time, "125");
    set (*plugin, ids::mix, "100");
    set (*plugin, ids::feedback, "0");
    plugin->prepareToPlay (rate, block);

    // A quarter second of silence, twice the delay, lets the new settings settle before the
    // impulse is sent.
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
        // 125 ms at 48000 Hz is 6000 samples. Silent output would give position 0 and fail too.
        EXPECT_NEAR ((int) (loudest - x), 6000, 2) << "channel " << ch;
    }
    plugin->releaseResources();
}

TEST_F (HostedBundle, StateRoundTripsEveryParameter)
{
    // The fixed seed gives the same values on every run.
    juce::Random random (9);
    for (auto* p : plugin->getParameters())
        p->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto copy = load();
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (copy->getParameters().size(), (int) params::table.size());
    // Comparing the shown text passes over differences in the normalised value too small for a
    // host to display.
    for (int i = 0; i < (int) params::table.size(); ++i)
        EXPECT_EQ (copy->getParameters()[i]->getText (copy->getParameters()[i]->getValue(), 100),
                   plugin->getParameters()[i]->getText (plugin->getParameters()[i]->getValue(), 100))
            << params::table[(size_t) i].id;
}

// Hosts keep a project's plug-in by its VST3 class ID (and an LV2 session by the URI, which the
// bundle check pins): a new ID would orphan every saved project, so these never change.
TEST (HostedBundleIdentity, Vst3ClassIdsNeverChange)
{
    testing_support::PluginModule module { juce::File (ZU_BUNDLE_PATH) };
    ASSERT_TRUE (module.entered()) << module.problem();
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    const auto getFactory = reinterpret_cast<GetFactory> (module.function ("GetPluginFactory"));
    ASSERT_TRUE (getFactory != nullptr);

    // The ID as hosts write it: the SDK's text of it, whose digits are the same everywhere, where
    // the bytes of a TUID come in COM order on Windows.
    std::map<std::string, std::string> classes; // category: ID in hex
    if (auto* factory = getFactory())
    {
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};
            // Sixteen bytes make 32 hex digits, plus the terminating zero.
            Steinberg::char8 text[33] {};
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk)
            {
                Steinberg::FUID::fromTUID (info.cid).toString (text);
                classes[info.category] = text;
            }
        }
        // The factory's code lives in the module, so the reference is given back before the module
        // is left and unloaded. The map holds copies of the texts and outlives both.
        factory->release();
    }
    EXPECT_TRUE (module.leave());
    module.unload();

    EXPECT_EQ (classes["Audio Module Class"], "ABCDEF019182FAEB5A6F6C74446C7931");
    EXPECT_EQ (classes["Component Controller Class"], "ABCDEF011234ABCD5A6F6C74446C7931");
}
