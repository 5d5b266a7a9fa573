#pragma once

#include "family/state/PresetLibrary.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// What the preset bar works on: the factory presets, the user's own (PresetLibrary), which one the
// sound came from and whether it has been changed since, and two settings, A and B, to compare.
// The plug-in gives it its sound through PresetTarget.
namespace family
{
// The plug-in's side: its sound as a state document without the project's own choices (theme,
// preset name, the bypass, whose element it leaves out so that a host loading the preset keeps the
// bypass as it is), and a way to take one as a host would set the parameters.
class PresetTarget
{
public:
    virtual ~PresetTarget();
    virtual juce::ValueTree soundDocument() const = 0;
    virtual void applySound (const juce::ValueTree& document) = 0;
};

struct FactoryPreset
{
    juce::String name;
    juce::ValueTree sound;
};

class PresetBank
{
public:
    PresetBank (PresetTarget& target, std::vector<FactoryPreset> factory, PresetLibrary library);

    const std::vector<FactoryPreset>& factoryPresets() const noexcept { return factory; }
    // The user's presets, but for files named as a factory preset: copies of the factory's own
    // files that an install put beside them.
    std::vector<UserPreset> userPresets() const;
    PresetLibrary& userLibrary() noexcept { return library; }

    // The name shown: the preset the sound came from, or "Default settings" until one is chosen.
    juce::String currentName() const;
    // Whether the sound has moved away from that preset since it was chosen (the bypass switch
    // and the project's theme are not the sound).
    bool isEdited() const;
    bool isFactoryName (const juce::String& name) const;

    void loadFactory (std::size_t index);
    bool loadUser (const UserPreset& preset, juce::String& error);
    void loadDefaults();
    // A host that loads a preset of its own sets the parameters one by one: once they have
    // settled, a changed sound that is one of the presets (or the defaults) takes that preset's
    // name. True when it did.
    bool nameTheSound();

    // The next or the previous preset (`step` of +1 or -1) in the menu's order, round the end.
    void step (int direction);

    // Saving a preset makes it the current one.
    PresetLibrary::Saved saveAs (const juce::String& name, bool replace, juce::String& error);
    bool rename (const UserPreset& preset, const juce::String& newName, juce::String& error);
    // Deleting the current preset leaves its sound, which then comes from no preset.
    bool remove (const UserPreset& preset, juce::String& error);

    // A and B: the sound in the other slot comes back, and the one playing stays in its own.
    enum class Slot
    {
        a,
        b
    };
    Slot activeSlot() const noexcept { return active; }
    void switchTo (Slot slot);
    void copyAToB();

    // The preset's name, and whether it was changed, in the project's state and back.
    void saveTo (juce::ValueTree& state) const;
    // Once the parameters have taken the state: the sound they have now is the preset's.
    void restoreFrom (const juce::ValueTree& state);

    static const juce::Identifier editedKey;
    static constexpr const char* defaultName = "Default settings";

private:
    struct Session
    {
        juce::String name;
        juce::ValueTree chosenSound; // the sound as the preset left it
        bool editedBefore = false;   // changed in an earlier session of the project
    };
    void choose (const juce::String& name, const juce::ValueTree& sound);
    Session current() const;
    void forget (Session& kept, const juce::String& removedName) const;

    PresetTarget& target;
    std::vector<FactoryPreset> factory;
    PresetLibrary library;
    juce::ValueTree defaults;

    // Hosts save and restore the project's state on threads of their own while the window polls.
    mutable juce::CriticalSection lock;
    Session session;
    Slot active = Slot::a;
    struct Stored
    {
        Session session;
        juce::ValueTree sound; // invalid until the slot has been left once
    } other;
};
} // namespace family
