#include "family/state/RestoredState.h"

#include "family/state/NumberText.h"

#include <cmath>

namespace family
{
void rewriteParameterValues (juce::ValueTree& state, const juce::StringArray& parameterIds)
{
    static const juce::Identifier idKey { "id" }, valueKey { "value" };
    juce::Array<juce::ValueTree> notANumber;
    for (auto child : state)
    {
        if (! child.hasProperty (valueKey) || ! parameterIds.contains (child.getProperty (idKey).toString()))
            continue;
        const auto number = numberOrZero (child.getProperty (valueKey).toString());
        if (std::isnan (number))
            notANumber.add (child);
        else
            child.setProperty (valueKey, numberText (number), nullptr);
    }
    for (const auto& child : notANumber)
        state.removeChild (child, nullptr);
}
} // namespace family
