// The parameter table against what the processor builds from it, and the behaviour its ranges must have.
#include "Parameters.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace testing_support;

// Builds the processor directly, without a bundle, and compares each parameter with the table
// entry at the same index. The fatal size check comes first, so built is never indexed past its
// end.
TEST (Parameters, ProcessorBuildsExactlyTheTableInItsOrder)
{
    EchoAudioProcessor p;
    const auto& built = p.getParameters();
    ASSERT_EQ (built.size(), (int) params::table.size());
    // This ID must not exist in the processor: getParameter returns null for an ID it does not
    // know.
    EXPECT_EQ (p.parameters.getParameter (family::ids::gainMatch), nullptr);

    for (size_t i = 0; i < params::table.size(); ++i)
    {
        const auto& entry = params::table[i];
        SCOPED_TRACE (entry.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (built[(int) i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), entry.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), entry.name);
        EXPECT_EQ (parameter->getLabel(), entry.unit);
        EXPECT_EQ (rawValue (p, entry.id), entry.defaultValue);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, entry.start);
        EXPECT_EQ (range.end, entry.end);
        EXPECT_EQ (range.interval, entry.step);
        EXPECT_EQ (range.skew, entry.skew);
        // The skew must bend the range from its start, not mirrored about the centre.
        EXPECT_FALSE (range.symmetricSkew);

        // The table's kind decides the parameter class, and the cast gives null if the processor
        // built another one.
        switch (entry.kind)
        {
            case params::Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr);
                // Order matters as well as the names, since a choice is stored as its index.
                EXPECT_EQ (choice->choices, juce::StringArray (entry.choices, entry.numChoices));
                break;
            }
            case params::Kind::number:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
                break;
            case params::Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
                break;
        }
    }
}

// The processor reads each parameter's value at its ID's index: an ID given twice would have
// both readers read the first.
TEST (Parameters, EveryIdLeadsToItsOwnPlaceInTheTable)
{
    for (size_t i = 0; i < params::table.size(); ++i)
    {
        EXPECT_EQ (params::indexOf (params::table[i].id), i) << params::table[i].id;
        // Compares addresses: find must lead to the table's own entry, not to a copy.
        EXPECT_EQ (params::find (params::table[i].id), &params::table[i]);
    }
    // An unknown ID gives the table's size, one past the last valid index, so callers must check
    // before indexing.
    EXPECT_EQ (params::indexOf ("unknown"), params::table.size());
    EXPECT_EQ (params::find ("unknown"), nullptr);
}

TEST (Parameters, SkewsPutTheDesignedValuesHalfWayAndStepsSnap)
{
    EchoAudioProcessor p;
    const struct
    {
        const char* id;
        float halfWay;
    } centres[] = { { ids::time, 300.0f },    { ids::highpass, 200.0f }, { ids::lowpass, 4000.0f },
                    { ids::feedback, 50.0f }, { ids::tone, 0.0f },       { ids::inGain, 0.0f } };
    // The tolerance of 0.05 is half of the finest step, 0.1.
    for (const auto& c : centres)
        EXPECT_NEAR (p.parameters.getParameter (c.id)->convertFrom0to1 (0.5f), c.halfWay, 0.05f) << c.id;

    // Covers rounding to the step and holding at the range's end: 123.456 goes to 123.5 in steps
    // of 0.1, 35.4 to 35 in whole steps, and -30 stops at the lower end, -24. The stereo choice
    // rounds 2.2 to index 2.
    const struct
    {
        const char* id;
        float set, stored;
    } snaps[] = { { ids::time, 123.456f, 123.5f },
                  { ids::feedback, 35.4f, 35.0f },
                  { ids::highpass, 99.6f, 100.0f },
                  { ids::outGain, -30.0f, -24.0f },
                  { ids::stereo, 2.2f, 2.0f } };
    for (const auto& s : snaps)
    {
        setParameter (p, s.id, s.set);
        EXPECT_NEAR (rawValue (p, s.id), s.stored, 1e-3f) << s.id;
    }
}

// What a host lists for the note parameter is what the echo plays: each choice, chosen as a host
// chooses it, gives the delay its name says at the tempo that stands in for none (120 BPM, half a
// second a beat). A name this cannot read fails, as a choice out of its place would.
TEST (Parameters, EveryNoteChoicePlaysTheLengthItsNameSays)
{
    const auto beatsNamed = [] (const juce::String& name)
    {
        if (name == "1 bar")
            return 4.0;
        const int fraction = name.fromFirstOccurrenceOf ("1/", false, false).getIntValue();
        if (! name.startsWith ("1/") || fraction <= 0)
            return -1.0;
        const auto kind = name.fromFirstOccurrenceOf (" ", false, false);
        const double beats = 4.0 / fraction;
        return kind == "triplet" ? beats * 2.0 / 3.0 : kind == "dotted" ? beats * 1.5 : kind.isEmpty() ? beats : -1.0;
    };
    auto p = makeProcessor();
    setParameter (*p, ids::sync, 1.0f);
    auto* note = dynamic_cast<juce::AudioParameterChoice*> (p->parameters.getParameter (ids::note));
    ASSERT_NE (note, nullptr);
    ASSERT_EQ (note->choices.size(), echo::numNotes);
    for (int i = 0; i < note->choices.size(); ++i)
    {
        const auto name = note->choices[i];
        note->setValueNotifyingHost (note->convertTo0to1 ((float) i));
        auto block = silence (2, 64);
        render (*p, block);
        EXPECT_NEAR (p->currentDelaySeconds.load(), beatsNamed (name) * 0.5, 1e-6) << name;
    }
    const auto& row = params::get (ids::note);
    EXPECT_STREQ (row.choices[(int) row.defaultValue], "1/8");
}
