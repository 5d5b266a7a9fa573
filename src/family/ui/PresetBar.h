#pragma once

#include "family/state/PresetBank.h"
#include "family/ui/SegmentedSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace family
{
// The preset bar of the family's strip: the current preset's name (with a star once the sound
// has moved away from it), previous and next, the preset menu, and A/B with "A to B". Naming a
// preset, asking before replacing or deleting one, and telling of a fault all happen inside the
// bar itself, never in a window of its own, which some hosts handle badly.
class PresetBar : public juce::Component, private juce::Timer
{
public:
    explicit PresetBar (PresetBank& bank);
    ~PresetBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int width = 392, height = 28;

    // The name as the bar shows it.
    juce::String shownName() const;

    // The menu: the factory presets, the user's own, then what can be done with them.
    juce::PopupMenu menu();
    void showMenu();
    // The height of the menu's rows in a window at `windowScale` of its design size; 0 for the
    // look's own, from the design size up.
    static int menuRowHeight (float menuFontHeight, float windowScale);
    void menuPicked (int itemId);

    enum class Mode
    {
        browsing,
        naming,  // typing a name to save or rename as
        asking,  // before replacing or deleting a preset
        telling, // a fault, until it is seen
    };
    Mode mode() const noexcept { return current; }
    juce::String question() const { return text; }

    // What the bar's own buttons do, for its tests and pictures as for a click.
    void startSaving();
    void confirm();
    void cancel();

    struct MenuItem
    {
        enum : int
        {
            saveAs = 1,
            rename,
            remove,
            defaults,
            firstFactory = 100,
            firstUser = 1000
        };
    };

    class ArrowButton : public juce::Button
    {
    public:
        ArrowButton (const juce::String& name, bool pointsRight);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool right;
    };
    // A plain outlined pill, for what is not the bar's main action.
    class PillButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };
    class NameBox : public juce::Button
    {
    public:
        explicit NameBox (PresetBar& bar);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        PresetBar& bar;
    };

    PresetBank& bank;
    ArrowButton previous, next;
    NameBox nameBox;
    SegmentedSwitch abSwitch;
    PillButton copyButton, cancelButton;
    juce::TextButton confirmButton;
    juce::TextEditor nameEditor;

private:
    enum class Purpose
    {
        none,
        save,
        replace,
        rename,
        remove
    };

    void timerCallback() override;
    void show (Mode mode);
    void tell (const juce::String& fault);
    std::optional<UserPreset> currentUserPreset() const;
    void saveAs (const juce::String& name, bool replace);
    void startRenaming();
    void askBeforeDeleting();

    Mode current = Mode::browsing;
    Purpose purpose = Purpose::none;
    juce::String text;              // the question or the fault shown
    juce::String pendingName;       // the name a question is about
    std::vector<UserPreset> listed; // the user's presets as the open menu listed them
    juce::String lastShown;
};
} // namespace family
