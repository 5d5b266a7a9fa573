/*
 * Draws a row of labelled segments and turns mouse positions into picks. One integer mapping,
 * segmentAt, serves both hover and release, and a release inside the bounds goes on to the virtual
 * userPicked. The plain switch selects the segment there and then calls onPick. The
 * parameter-bound one only writes the parameter, and its selection moves when the attachment calls
 * back, so the parameter stays the one source of truth. Painting reads selected, hovered and
 * separated afresh each time, so code that changes them must also call repaint.
 */
#include "family/ui/SegmentedSwitch.h"

#include "family/ui/FamilyLookAndFeel.h"

namespace family
{
SegmentedSwitch::SegmentedSwitch (juce::StringArray labelsToShow) : labels (std::move (labelsToShow)) {}

SegmentedSwitch::~SegmentedSwitch() = default;

// Multiplies before dividing, as the integer division would otherwise give 0 across the whole
// width. With 3 labels over 90 pixels, x = 45 gives 135 / 90 = 1, and x = 90 gives 3, which is
// held to 2. The inner max calls keep an empty switch or a zero width at segment 0.
int SegmentedSwitch::segmentAt (int x) const noexcept
{
    return juce::jlimit (0, std::max (0, count() - 1), count() * x / std::max (1, getWidth()));
}

void SegmentedSwitch::mouseMove (const juce::MouseEvent& e)
{
    const int under = segmentAt (e.x);
    // Moves within one segment cost no repaint.
    if (under != hovered)
    {
        hovered = under;
        repaint();
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SegmentedSwitch::mouseExit (const juce::MouseEvent&)
{
    // -1 matches no index, so no segment is painted as hovered.
    if (hovered != -1)
    {
        hovered = -1;
        repaint();
    }
}

void SegmentedSwitch::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, wherever the pointer is by then.
    // Without this test segmentAt would clamp a far-off release to an end segment and pick it.
    if (e.x < 0 || e.y < 0 || e.x >= getWidth() || e.y >= getHeight())
        return;
    userPicked (segmentAt (e.x));
}

void SegmentedSwitch::userPicked (int index)
{
    // Set before onPick runs, so a handler that reads selected sees the new choice. Picking the
    // segment already selected calls onPick again.
    selected = juce::jlimit (0, std::max (0, count() - 1), index);
    repaint();
    if (onPick)
        onPick (index);
}

void SegmentedSwitch::paint (juce::Graphics& g)
{
    g.setFont (familyFont (12.0f, false));
    // Leaves one pixel free on each side; both painters start at 1 to match.
    const float width = (float) std::max (0, getWidth() - 2), height = (float) std::max (0, getHeight() - 2);
    if (separated)
        paintSeparated (g, width, height);
    else
        paintJoined (g, width, height);
}

void SegmentedSwitch::paintJoined (juce::Graphics& g, float width, float height)
{
    const auto& p = familyPalette (*this);
    const juce::Rectangle<float> trackArea (1.0f, 1.0f, width, height);
    g.setColour (p.well.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle (trackArea, height * 0.5f);
    g.setColour (p.textDim.withAlpha ((juce::uint8) 0x59));
    g.drawRoundedRectangle (trackArea, height * 0.5f, 1.0f);
    if (count() <= 0)
        return;

    const float cell = width / (float) count();
    // Each chip sits 2 pixels inside its cell. In a switch 200 wide with 3 labels, width is 198, a
    // cell 66 and a chip 62, so the chips start at 3, 69 and 135.
    const float chipWidth = std::max (0.0f, cell - 4.0f), chipHeight = std::max (0.0f, height - 4.0f);
    for (int i = 0; i < count(); ++i)
    {
        const juce::Rectangle<float> chip (3.0f + (float) i * cell, 3.0f, chipWidth, chipHeight);
        if (i == selected)
        {
            juce::Path face;
            face.addRoundedRectangle (chip, chipHeight * 0.5f);
            drawShadow (g, face, p, 0.12f, 0.5f, 5, 1);
            g.setColour (p.raised);
            g.fillPath (face);
            g.setColour (p.text);
        }
        else
        {
            if (i == hovered)
            {
                g.setColour (p.raised.withAlpha ((juce::uint8) 0x8c));
                g.fillRoundedRectangle (chip, chipHeight * 0.5f);
            }
            g.setColour (p.text.withAlpha ((juce::uint8) 0xb2));
        }
        g.drawText (labels[i], chip, juce::Justification::centred, true);
    }
}

void SegmentedSwitch::paintSeparated (juce::Graphics& g, float width, float height)
{
    if (count() <= 0)
        return;
    const auto& p = familyPalette (*this);
    constexpr float gap = 6.0f, corner = 9.0f;
    // The gaps lie between cells only, one fewer than the labels. At 200 wide with 3 labels, (198
    // - 12) / 3 = 62, so cells start at 1, 69 and 137 and the last ends at 199. segmentAt knows
    // nothing of gaps: a click in one picks the segment whose even share of the width it falls in.
    const float cell = (width - gap * (float) (count() - 1)) / (float) count();
    for (int i = 0; i < count(); ++i)
    {
        const float x = 1.0f + (float) i * (cell + gap);
        const juce::Rectangle<float> area (x, 1.0f, cell, height);
        if (i == selected || i == hovered)
        {
            g.setColour (i == selected ? p.accent.withAlpha ((juce::uint8) 0x2b)
                                       : p.raised.withAlpha ((juce::uint8) 0x99));
            g.fillRoundedRectangle (area, corner);
        }
        // Inset by half a pixel so that the line, which is centred on its path, stays about the
        // cell's edge.
        const juce::Rectangle<float> outline (x + 0.5f, 1.5f, std::max (0.0f, cell - 1.0f),
                                              std::max (0.0f, height - 1.0f));
        if (i == selected)
        {
            g.setColour (p.accent);
            g.drawRoundedRectangle (outline, corner, 1.3f);
        }
        else
        {
            g.setColour (p.textDim.withAlpha ((juce::uint8) 0x73));
            g.drawRoundedRectangle (outline, corner, 1.0f);
        }
        g.setColour (p.text);
        g.drawText (labels[i], area, juce::Justification::centred, true);
    }
}

//==============================================================================
SegmentedControl::SegmentedControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                    juce::StringArray labelsToShow)
    : SegmentedSwitch (std::move (labelsToShow))
{
    // An ID the state doesn't know leaves attachment null, and userPicked then does nothing.
    if (auto* parameter = state.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            {
                // The value arrives in the parameter's own range, not as 0 to 1, so 2.0 selects
                // the third label. It is clamped in case the parameter has more choices than there
                // are labels.
                selected = juce::jlimit (0, std::max (0, labels.size() - 1), juce::roundToInt (value));
                repaint();
            },
            nullptr);
        // The attachment otherwise reports only changes, so without this the switch would show
        // segment 0 until the parameter first moved.
        attachment->sendInitialUpdate();
    }
}

// Replaces the base version without calling it, so onPick is not called for this class. The
// complete gesture wraps the change in a begin and an end, which lets a host record it as one
// edit.
void SegmentedControl::userPicked (int index)
{
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture ((float) index);
}
} // namespace family
