/*
 * Turns the bytes a host hands back into a checked state tree, and carries parameter values
 * between such trees and the live parameters. Bytes pass the envelope and text checks before they
 * become a tree; the functions after that edit the tree they are given, in place. One number
 * reader serves both the rewriting of a state and the lookup of single values, so the two agree on
 * what counts as missing. Rewriting has to come before filling in missing values, because it drops
 * children that hold no number and the filling then replaces them.
 */
#include "family/state/RestoredState.h"

#include "family/state/NumberText.h"
#include "family/state/TextCheck.h"

#include <algorithm>
#include <cmath>

namespace family
{
namespace
{
const juce::Identifier parameterType { "PARAM" }, idKey { "id" }, valueKey { "value" };

// Relaxed order gives each value whole but does not tie it to the others: a loop over several
// parameters is no snapshot of one instant.
float currentValue (const std::atomic<float>& value) noexcept { return value.load (std::memory_order_relaxed); }

// The number at the start of a value's text, as the framework reads one; nothing where the text
// has none or where it is not a number ("nan"), so that either counts as a value left out.
std::optional<double> parameterNumber (const juce::var& value)
{
    const auto number = leadingNumber (viewOf (value.toString()));
    if (! number.has_value() || std::isnan (*number))
        return std::nullopt;
    return number;
}
} // namespace

juce::ValueTree readStateDocument (const void* data, int sizeInBytes, const juce::Identifier& type)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!", the framework's envelope
    // Four bytes of magic and four of length come before the text, so a block of 8 bytes or fewer
    // has none, and neither header read goes past its end.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};
    const int length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // The length is the data's own claim: 500 in a block of 108 bytes checks only the 100 there.
    // One too large for an int turns negative and is refused.
    if (length <= 0 || ! isPlainXml (static_cast<const char*> (data) + 8, std::min (length, sizeInBytes - 8)))
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()))
        return {};
    // The tree's type is the tag as written, so its case may differ from `type`.
    return juce::ValueTree::fromXml (*xml);
}

void rewriteParameterValues (juce::ValueTree& state, const juce::StringArray& parameterIds)
{
    // Removed after the loop, since taking a child out during it would shift the ones still to be
    // visited.
    juce::Array<juce::ValueTree> notANumber;
    for (auto child : state)
    {
        if (! child.hasProperty (valueKey) || ! parameterIds.contains (child.getProperty (idKey).toString()))
            continue;
        if (const auto number = parameterNumber (child.getProperty (valueKey)))
            child.setProperty (valueKey, numberText (*number), nullptr);
        else
            notANumber.add (child);
    }
    for (const auto& child : notANumber)
        state.removeChild (child, nullptr);
}

void keepValuesMissingFrom (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& parameters,
                            const juce::StringArray& parameterIds)
{
    for (const auto& id : parameterIds)
    {
        if (restored.getChildWithProperty (idKey, id).isValid())
            continue;
        juce::ValueTree child (parameterType);
        child.setProperty (idKey, id, nullptr);
        child.setProperty (valueKey, currentValue (*parameters.getRawParameterValue (id)), nullptr);
        restored.appendChild (child, nullptr);
    }
}

void addValueIfMissing (juce::ValueTree& restored, const juce::String& parameterId, float value)
{
    // For the same id this must run before keepValuesMissingFrom, which would otherwise have added
    // the current value already.
    if (restored.getChildWithProperty (idKey, parameterId).isValid())
        return;
    juce::ValueTree child (parameterType);
    child.setProperty (idKey, parameterId, nullptr);
    child.setProperty (valueKey, value, nullptr);
    restored.appendChild (child, nullptr);
}

void writeCurrentValues (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    // A repeated id gets the same value in each of its children; a child that names no parameter
    // is left alone.
    for (auto child : state)
        if (const auto* value = parameters.getRawParameterValue (child.getProperty (idKey).toString()))
            child.setProperty (valueKey, currentValue (*value), nullptr);
}
} // namespace family

namespace family
{
juce::ValueTree currentValuesDocument (const juce::Identifier& type,
                                       const juce::AudioProcessorValueTreeState& parameters,
                                       const juce::StringArray& parameterIds)
{
    juce::ValueTree document (type);
    for (const auto& id : parameterIds)
    {
        juce::ValueTree child (parameterType);
        child.setProperty (idKey, id, nullptr);
        // Each id must belong to `parameters`: the pointer is null for an unknown one.
        child.setProperty (valueKey, currentValue (*parameters.getRawParameterValue (id)), nullptr);
        document.appendChild (child, nullptr);
    }
    return document;
}

float valueIn (const juce::ValueTree& document, const juce::String& id, float fallback)
{
    const auto child = document.getChildWithProperty (idKey, id);
    const auto number = child.isValid() ? parameterNumber (child.getProperty (valueKey)) : std::nullopt;
    return number.has_value() ? (float) *number : fallback;
}

void setValuesAsAHost (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& document,
                       const juce::StringArray& parameterIds)
{
    for (const auto& id : parameterIds)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;
        // NAN can stand for "no value" because parameterNumber never returns it.
        const auto value = valueIn (document, id, NAN);
        // The default is already in the 0 to 1 range; only a document's value needs converting.
        const auto normalised = std::isnan (value) ? parameter->getDefaultValue() : parameter->convertTo0to1 (value);
        if (parameter->getValue() == normalised)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}
} // namespace family
