/*
 * Puts a row of preset controls over a PresetBank and swaps that row for a name field, a question
 * or a fault message when one is needed. Clicks and menu picks either act on the bank at once or
 * store a purpose and call show(), and confirm() later reads that purpose to decide what to do.
 * The purpose, pendingName and button text must therefore be set before show() is called. Nothing
 * here listens to the bank: a timer polls it and repaints what has changed.
 */
#include "family/ui/PresetBar.h"

#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/KeyboardFocus.h"

namespace family
{
namespace
{
constexpr int arrowWidth = 28, nameWidth = 200, switchWidth = 64, copyWidth = 56, gap = 4, groupGap = 10;

// The bytes go through CharPointer_UTF8 because juce::String's plain char constructor expects
// ASCII.
juce::String quotedName (const juce::String& name)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + name
        + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
}

// The button is added hidden, since addChildComponent does not make it visible; show() reveals it
// when a mode needs it.
void makeQuiet (juce::TextButton& button, juce::Component& bar)
{
    button.getProperties().set ("quiet", true);
    keepOffTheKeyboard (button);
    bar.addChildComponent (button);
}
} // namespace

PresetBar::ArrowButton::ArrowButton (const juce::String& name, bool pointsRight)
    : juce::Button (name), right (pointsRight)
{
    keepOffTheKeyboard (*this);
}

void PresetBar::ArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    if (highlighted || down)
    {
        g.setColour (p.track.withAlpha (down ? 0.9f : 0.55f));
        g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
    }
    const auto c = area.getCentre();
    // The sign of dx turns the chevron round: the two ends sit at -dx and the tip at +dx. In a
    // button 28 high the area is 26, so s is 4.16 and the tip lies about 2.5 to the right, or to
    // the left for the previous arrow.
    const float s = area.getHeight() * 0.16f, dx = right ? s * 0.6f : -s * 0.6f;
    juce::Path chevron;
    chevron.startNewSubPath (c.x - dx, c.y - s);
    chevron.lineTo (c.x + dx, c.y);
    chevron.lineTo (c.x - dx, c.y + s);
    g.setColour (p.text.withAlpha (0.8f));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void PresetBar::PillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    const auto pill = pillBounds (*this);
    if (down)
    {
        g.setColour (p.track.withAlpha (0.6f));
        g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
    }
    g.setColour (highlighted ? p.textDim : p.track);
    g.drawRoundedRectangle (pill, pill.getHeight() * 0.5f, 1.3f);
    // The cast picks the 8-bit overload of withAlpha rather than the one taking a 0 to 1 float;
    // 0xbf is 191 of 255, about 75 % opaque.
    g.setColour (p.text.withAlpha ((juce::uint8) 0xbf));
    g.setFont (familyFont (13.0f, false));
    g.drawText (getButtonText(), pill, juce::Justification::centred, true);
}

PresetBar::NameBox::NameBox (PresetBar& owner) : juce::Button ("Preset"), bar (owner)
{
    keepOffTheKeyboard (*this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PresetBar::NameBox::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (p.well);
    g.fillRoundedRectangle (area, 7.0f);
    g.setColour (highlighted || down ? p.textDim : p.track);
    g.drawRoundedRectangle (area, 7.0f, 1.0f);

    auto inner = getLocalBounds().reduced (12, 0);
    // The caret's strip is cut off before the text is laid out, so a long name cannot run under
    // it. At 200 wide, 12 go at each side, 10 to the caret and 6 to the space before it, which
    // leaves 160 for the name.
    const auto arrow = inner.removeFromRight (10).toFloat();
    juce::Path caret;
    const auto c = arrow.getCentre();
    caret.addTriangle (c.x - 4.0f, c.y - 2.0f, c.x + 4.0f, c.y - 2.0f, c.x, c.y + 3.0f);
    g.setColour (p.textDim);
    g.fillPath (caret);

    g.setColour (p.text);
    g.setFont (familyFont (13.0f, false));
    g.drawFittedText (bar.shownName(), inner.withTrimmedRight (6), juce::Justification::centredLeft, 1, 0.8f);
}

// The bank is kept by reference and must outlive the bar, as the timer and the button callbacks
// use it. The callbacks can capture this because the buttons holding them are members of the bar.
PresetBar::PresetBar (PresetBank& bankToUse)
    : bank (bankToUse), previous ("Previous preset", false), next ("Next preset", true), nameBox (*this),
      abSwitch ({ "A", "B" }), copyButton ("A to B"), cancelButton ("Cancel"), confirmButton ("Save")
{
    previous.setTooltip ("Previous preset.");
    next.setTooltip ("Next preset.");
    nameBox.setTooltip ("The preset the sound comes from; a star means you have changed it since. Click for the "
                        "presets, and to save your own.");
    abSwitch.setTooltip ("A and B: two settings to flip between while you tune. The one you leave is kept.");
    previous.onClick = [this] { bank.step (-1); };
    next.onClick = [this] { bank.step (+1); };
    nameBox.onClick = [this] { showMenu(); };
    abSwitch.onPick = [this] (int index) { bank.switchTo (index == 0 ? PresetBank::Slot::a : PresetBank::Slot::b); };
    copyButton.onClick = [this] { bank.copyAToB(); };
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    for (auto* c : std::initializer_list<juce::Component*> { &previous, &next, &nameBox, &abSwitch })
        addAndMakeVisible (c);
    copyButton.setTooltip ("Copy A to B: B takes the settings of A.");
    // Unlike the arrows and the name box, a PillButton does not give up the keyboard focus in its
    // own constructor, so it is done here for both pills.
    keepOffTheKeyboard (copyButton);
    addAndMakeVisible (copyButton);
    keepOffTheKeyboard (cancelButton);
    addChildComponent (cancelButton);
    makeQuiet (confirmButton, *this);

    nameEditor.setFont (familyFont (13.0f, false));
    nameEditor.setIndents (10, 6);
    nameEditor.setTextToShowWhenEmpty ("Name of the preset", juce::Colours::grey);
    // Return and Escape take the same path as the two buttons, so an empty name or a failed save
    // behaves alike for keys and clicks.
    nameEditor.onReturnKey = [this] { confirm(); };
    nameEditor.onEscapeKey = [this] { cancel(); };
    addChildComponent (nameEditor);

    // Both remembered values start from the bank's present state, so the first timer tick repaints
    // only if something has really changed. The timer then looks ten times a second.
    abSwitch.selected = bank.activeSlot() == PresetBank::Slot::a ? 0 : 1;
    lastShown = shownName();
    startTimer (100);
}

PresetBar::~PresetBar() = default;

juce::String PresetBar::shownName() const { return bank.currentName() + (bank.isEdited() ? " *" : ""); }

void PresetBar::resized()
{
    auto row = getLocalBounds();
    previous.setBounds (row.removeFromLeft (arrowWidth));
    row.removeFromLeft (gap);
    nameBox.setBounds (row.removeFromLeft (nameWidth));
    row.removeFromLeft (gap);
    next.setBounds (row.removeFromLeft (arrowWidth));
    row.removeFromLeft (groupGap);
    abSwitch.setBounds (row.removeFromLeft (switchWidth));
    row.removeFromLeft (gap + 2);
    copyButton.setBounds (row.removeFromLeft (copyWidth));

    // Naming, asking and telling take the whole bar: a field or a line of text, then the buttons.
    auto whole = getLocalBounds();
    // Both layouts are set on every call, whichever is visible. At a width of 392, naming puts
    // Cancel at 322 to 392, the confirm button at 244 to 318 and the field at 0 to 236. Telling
    // has no Cancel, so its width is 0 and OK sits at 332 to 388.
    cancelButton.setBounds (whole.removeFromRight (current == Mode::telling ? 0 : 70));
    whole.removeFromRight (gap);
    confirmButton.setBounds (whole.removeFromRight (current == Mode::telling ? 56 : 74));
    whole.removeFromRight (gap * 2);
    nameEditor.setBounds (whole);
}

void PresetBar::paint (juce::Graphics& g)
{
    if (current != Mode::asking && current != Mode::telling)
        return;
    const auto& p = familyPalette (*this);
    // The text ends where the name field would, two gaps before the confirm button, so it follows
    // whichever width resized() gave that button.
    auto area = getLocalBounds().withRight (confirmButton.getX() - gap * 2);
    g.setColour (current == Mode::telling ? p.alert : p.text);
    g.setFont (familyFont (12.0f, false));
    g.drawFittedText (text, area, juce::Justification::centredLeft, 2, 0.85f);
}

void PresetBar::show (Mode mode)
{
    // Set first, because resized() and paint() both read the mode.
    current = mode;
    const bool browsing = mode == Mode::browsing;
    for (auto* c : std::initializer_list<juce::Component*> { &previous, &next, &nameBox, &abSwitch, &copyButton })
        c->setVisible (browsing);
    nameEditor.setVisible (mode == Mode::naming);
    confirmButton.setVisible (! browsing);
    cancelButton.setVisible (mode == Mode::naming || mode == Mode::asking);
    // Called by hand: changing the mode does not change the bar's size, so the framework would not
    // lay it out again, yet the button widths depend on the mode.
    resized();
    repaint();
    // Comes after setVisible, since a hidden component cannot take the focus.
    if (mode == Mode::naming)
        nameEditor.grabKeyboardFocus();
}

// Clearing the purpose makes the OK button do nothing but return to browsing, instead of repeating
// the action that failed.
void PresetBar::tell (const juce::String& fault)
{
    text = fault;
    purpose = Purpose::none;
    confirmButton.setButtonText ("OK");
    show (Mode::telling);
}

// Looks the current name up among the user's presets and returns a copy, so the caller's preset
// stays valid while the bank changes its own list. It is empty when no user preset bears that
// name, which is what disables Rename and Delete.
std::optional<UserPreset> PresetBar::currentUserPreset() const
{
    const auto name = bank.currentName();
    for (const auto& preset : bank.userPresets())
        if (preset.name == name)
            return preset;
    return std::nullopt;
}

int PresetBar::menuRowHeight (float menuFontHeight, float windowScale)
{
    // The look's own rows (its menu font's height, and 30 % more, as the framework sizes them)
    // are right at the design size and above.
    return windowScale < 1.0f ? juce::roundToInt (menuFontHeight * 1.3f * windowScale) : 0;
}

juce::PopupMenu PresetBar::menu()
{
    juce::PopupMenu m;
    m.setLookAndFeel (&getLookAndFeel());
    const auto name = bank.currentName();
    m.addSectionHeader ("Factory presets");
    const auto& factory = bank.factoryPresets();
    // Ids are a base plus the index: the third factory preset is 102, the second user preset 1001.
    // Factory ids must stay below firstUser, which leaves room for 900.
    for (std::size_t i = 0; i < factory.size(); ++i)
        m.addItem (MenuItem::firstFactory + (int) i, factory[i].name, true, factory[i].name == name);

    // A snapshot, so that a picked id still means the preset the user saw, even if the bank's list
    // changes while the menu is open. menuPicked() indexes this copy and so relies on menu()
    // having filled it.
    listed = bank.userPresets();
    m.addSectionHeader ("Your presets");
    if (listed.empty())
        m.addItem (-1, "None saved yet", false);
    for (std::size_t i = 0; i < listed.size(); ++i)
        m.addItem (MenuItem::firstUser + (int) i, listed[i].name, true, listed[i].name == name);

    const bool ownPreset = currentUserPreset().has_value();
    m.addSeparator();
    m.addItem (MenuItem::saveAs, "Save as" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")));
    m.addItem (MenuItem::rename, "Rename" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")), ownPreset);
    m.addItem (MenuItem::remove, "Delete", ownPreset);
    m.addItem (MenuItem::defaults, "Default settings");
    return m;
}

void PresetBar::showMenu()
{
    // Inside the window, like the size menu, and in one column: a window smaller than the design
    // shrinks the menu's rows with it, so that the whole list fits, and a list that still does not
    // fit scrolls rather than breaking into columns.
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (&nameBox)
                       .withParentComponent (getTopLevelComponent())
                       .withMinimumWidth (nameWidth)
                       .withMaximumNumColumns (1);
    // The options are only touched when a height was worked out; at 0 the look keeps sizing the
    // rows itself.
    if (const auto rowHeight = menuRowHeight (getLookAndFeel().getPopupMenuFont().getHeight(),
                                              juce::Component::getApproximateScaleFactorForComponent (&nameBox));
        rowHeight > 0)
        options = options.withStandardItemHeight (rowHeight);
    // The menu answers later, when the editor may already be closed, so the callback holds a
    // SafePointer rather than a bare this.
    menu().showMenuAsync (options,
                          [safe = juce::Component::SafePointer<PresetBar> (this)] (int picked)
                          {
                              if (safe != nullptr)
                                  safe->menuPicked (picked);
                          });
}

// An id that fits no branch does nothing, which covers the 0 the framework reports for a dismissed
// menu and a user id past the end of the list.
void PresetBar::menuPicked (int itemId)
{
    juce::String error;
    if (itemId >= MenuItem::firstUser && itemId - MenuItem::firstUser < (int) listed.size())
    {
        if (! bank.loadUser (listed[(std::size_t) (itemId - MenuItem::firstUser)], error))
            tell (error);
    }
    else if (itemId >= MenuItem::firstFactory && itemId < MenuItem::firstUser)
        bank.loadFactory ((std::size_t) (itemId - MenuItem::firstFactory));
    else if (itemId == MenuItem::saveAs)
        startSaving();
    else if (itemId == MenuItem::rename)
        startRenaming();
    else if (itemId == MenuItem::remove)
        askBeforeDeleting();
    else if (itemId == MenuItem::defaults)
        bank.loadDefaults();
    // Shows a newly loaded name at once instead of at the next timer tick.
    repaint();
}

void PresetBar::startSaving()
{
    purpose = Purpose::save;
    // Only a preset of the user's own offers its name; otherwise the field starts empty. The text
    // is selected so that typing replaces it, and false keeps the editor from sending a change
    // message.
    nameEditor.setText (currentUserPreset().has_value() ? bank.currentName() : juce::String(), false);
    nameEditor.selectAll();
    // The confirm button is shared by all the modes and may still read "Delete" or "OK" from its
    // last use.
    confirmButton.setButtonText ("Save");
    cancelButton.setButtonText ("Cancel");
    show (Mode::naming);
}

void PresetBar::startRenaming()
{
    // Checked again although the menu item is disabled without an own preset, because the current
    // preset can change while the menu is open.
    if (! currentUserPreset().has_value())
        return;
    purpose = Purpose::rename;
    pendingName = bank.currentName();
    nameEditor.setText (pendingName, false);
    nameEditor.selectAll();
    confirmButton.setButtonText ("Rename");
    show (Mode::naming);
}

void PresetBar::askBeforeDeleting()
{
    if (! currentUserPreset().has_value())
        return;
    purpose = Purpose::remove;
    pendingName = bank.currentName();
    text = "Delete " + quotedName (pendingName) + "?";
    confirmButton.setButtonText ("Delete");
    show (Mode::asking);
}

void PresetBar::saveAs (const juce::String& name, bool replace)
{
    juce::String error;
    // A first save comes with replace false. If the name is taken, the bar asks and keeps the name
    // in pendingName; confirm() then calls this again with replace true.
    switch (bank.saveAs (name, replace, error))
    {
        case PresetLibrary::Saved::saved:
            show (Mode::browsing);
            break;
        case PresetLibrary::Saved::exists:
            purpose = Purpose::replace;
            pendingName = name;
            text = quotedName (name.trim()) + " is saved already. Replace it?";
            confirmButton.setButtonText ("Replace");
            show (Mode::asking);
            break;
        case PresetLibrary::Saved::failed:
            tell (error);
            break;
    }
}

void PresetBar::confirm()
{
    const auto typed = nameEditor.getText().trim();
    juce::String error;
    switch (purpose)
    {
        case Purpose::save:
            // An empty name leaves the field open. Otherwise saveAs() picks the next mode itself,
            // hence the return: falling through to browsing would hide its question or fault.
            if (typed.isNotEmpty())
                saveAs (typed, false);
            return;
        case Purpose::replace:
            saveAs (pendingName, true);
            return;
        case Purpose::rename:
            if (typed.isEmpty())
                return;
            // An unchanged name skips the bank and simply closes the field.
            if (const auto preset = currentUserPreset(); typed != pendingName && preset.has_value())
            {
                if (! bank.rename (*preset, typed, error))
                {
                    tell (error);
                    return;
                }
            }
            break;
        case Purpose::remove:
            if (const auto preset = currentUserPreset(); preset.has_value() && ! bank.remove (*preset, error))
            {
                tell (error);
                return;
            }
            break;
        case Purpose::none:
            break;
    }
    show (Mode::browsing);
}

// There is nothing to undo, since the bank is not touched until confirm().
void PresetBar::cancel()
{
    purpose = Purpose::none;
    show (Mode::browsing);
}

// Catches changes made outside the bar, such as an edit that adds the star, and repaints only the
// part that differs. It also runs while a name is typed or a question is open, and leaves the mode
// alone.
void PresetBar::timerCallback()
{
    const int slot = bank.activeSlot() == PresetBank::Slot::a ? 0 : 1;
    if (abSwitch.selected != slot)
    {
        abSwitch.selected = slot;
        abSwitch.repaint();
    }
    if (const auto shown = shownName(); shown != lastShown)
    {
        lastShown = shown;
        nameBox.repaint();
    }
}
} // namespace family
