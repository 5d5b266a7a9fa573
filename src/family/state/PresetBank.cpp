/*
 * Remembers which preset the sound came from by pairing a name with the sound document the target
 * gave back once that preset was applied. Loading applies a document to the target, reads it back
 * and replaces the session; a later difference from that document counts as an edit. Saving and
 * restoring the project carry only the name and the edited flag, since the sound itself travels
 * with the parameters. The lock is held just to copy or change the session, and calls into the
 * target and the library are made outside it.
 */
#include "family/state/PresetBank.h"

#include <algorithm>
#include <cmath>

namespace family
{
namespace
{
// A value that went out through a host's port comes back as the nearest float of its own range,
// a few units in the last place away.
bool sameValue (const juce::var& a, const juce::var& b)
{
    // Relative above a magnitude of 1, absolute below it: 16000 and 16000.1 are the same (0.1
    // against 0.16 allowed), 0.5 and 0.50002 are not (0.00002 against 0.00001).
    constexpr double tolerance = 1.0e-5;
    const double x = a, y = b;
    return std::abs (x - y) <= tolerance * std::max ({ 1.0, std::abs (x), std::abs (y) });
}

// Whether a preset sets every parameter of the sound as the sound has it.
bool soundsAlike (const juce::ValueTree& sound, const juce::ValueTree& preset)
{
    // The check runs one way: a parameter the preset lacks is a mismatch, while one that only the
    // preset has goes unnoticed.
    for (const auto& parameter : sound)
    {
        const auto other = preset.getChildWithProperty ("id", parameter.getProperty ("id"));
        if (! other.isValid() || ! sameValue (parameter.getProperty ("value"), other.getProperty ("value")))
            return false;
    }
    // With no parameters the loop has compared nothing, and an empty sound would otherwise match
    // the first preset tried.
    return sound.getNumChildren() > 0;
}
} // namespace

const juce::Identifier PresetBank::editedKey { "presetEdited" };

PresetTarget::~PresetTarget() = default;

// The target's sound at this moment becomes the defaults, so the target must be able to answer
// soundDocument() already and must still be at its default settings.
PresetBank::PresetBank (PresetTarget& targetToUse, std::vector<FactoryPreset> factoryPresets, PresetLibrary userLibrary)
    : target (targetToUse), factory (std::move (factoryPresets)), library (std::move (userLibrary)),
      defaults (target.soundDocument())
{
    session = { defaultName, defaults, false };
}

PresetBank::Session PresetBank::current() const
{
    const juce::ScopedLock held (lock);
    return session;
}

juce::String PresetBank::currentName() const { return current().name; }

bool PresetBank::isEdited() const
{
    const auto now = current();
    // Exact, unlike soundsAlike: a value changed in its last place already counts as an edit.
    return now.editedBefore || ! target.soundDocument().isEquivalentTo (now.chosenSound);
}

std::vector<UserPreset> PresetBank::userPresets() const
{
    auto presets = library.list();
    presets.erase (std::remove_if (presets.begin(), presets.end(),
                                   [this] (const UserPreset& preset) { return isFactoryName (preset.name); }),
                   presets.end());
    return presets;
}

bool PresetBank::isFactoryName (const juce::String& name) const
{
    return std::any_of (factory.begin(), factory.end(),
                        [&] (const FactoryPreset& preset) { return preset.name.equalsIgnoreCase (name.trim()); });
}

void PresetBank::choose (const juce::String& name, const juce::ValueTree& sound)
{
    target.applySound (sound);
    // Read back rather than kept as passed in: isEdited compares exactly, so any value the target
    // rounds or any property it drops would show a freshly loaded preset as changed.
    const auto taken = target.soundDocument();
    const juce::ScopedLock held (lock);
    session = { name, taken, false };
}

void PresetBank::loadFactory (std::size_t index)
{
    if (index < factory.size())
        choose (factory[index].name, factory[index].sound);
}

bool PresetBank::loadUser (const UserPreset& preset, juce::String& error)
{
    // Read before anything is applied, so a file that fails leaves both the sound and the session
    // as they were.
    const auto state = library.read (preset.file, error);
    if (! state.isValid())
        return false;
    choose (preset.name, state);
    return true;
}

void PresetBank::loadDefaults() { choose (defaultName, defaults); }

bool PresetBank::nameTheSound()
{
    // An unchanged sound ends here, before any preset file is read.
    if (! isEdited())
        return false;
    const auto sound = target.soundDocument();
    const auto take = [&] (const juce::String& name)
    {
        const juce::ScopedLock held (lock);
        session = { name, sound, false };
        return true;
    };
    // The first match wins: the defaults, then the factory presets, then the user's.
    if (soundsAlike (sound, defaults))
        return take (defaultName);
    for (const auto& preset : factory)
        if (soundsAlike (sound, preset.sound))
            return take (preset.name);
    for (const auto& preset : userPresets())
    {
        juce::String unreadable;
        if (const auto state = library.read (preset.file, unreadable); state.isValid() && soundsAlike (sound, state))
            return take (preset.name);
    }
    return false;
}

void PresetBank::step (int direction)
{
    const auto users = userPresets();
    const auto count = (int) (factory.size() + users.size());
    if (count == 0)
        return;
    const auto name = currentName();
    int at = -1;
    for (int i = 0; i < count && at < 0; ++i)
        if ((i < (int) factory.size() ? factory[(std::size_t) i].name : users[(std::size_t) i - factory.size()].name)
            == name)
            at = i;
    // The second remainder is needed because C++ keeps the sign of a negative one. With 5 presets,
    // -1 from 0 gives -1, then 4, then 4; +1 from 4 gives 0. A name not in the list, such as the
    // defaults, starts at the first preset going forward and at the last going back.
    const auto next = at < 0 ? (direction > 0 ? 0 : count - 1) : ((at + direction) % count + count) % count;
    juce::String ignored;
    if (next < (int) factory.size())
        loadFactory ((std::size_t) next);
    else
        loadUser (users[(std::size_t) next - factory.size()], ignored);
}

PresetLibrary::Saved PresetBank::saveAs (const juce::String& name, bool replace, juce::String& error)
{
    // A user preset with a factory name would be left out of userPresets and so could not be
    // picked again.
    if (isFactoryName (name))
    {
        error = "\"" + name.trim() + "\" is a factory preset: choose another name";
        return PresetLibrary::Saved::failed;
    }
    const auto sound = target.soundDocument();
    const auto saved = library.save (name, sound, replace, error);
    if (saved == PresetLibrary::Saved::saved)
    {
        const juce::ScopedLock held (lock);
        session = { name.trim(), sound, false };
    }
    return saved;
}

bool PresetBank::rename (const UserPreset& preset, const juce::String& newName, juce::String& error)
{
    if (isFactoryName (newName))
    {
        error = "\"" + newName.trim() + "\" is a factory preset: choose another name";
        return false;
    }
    if (! library.rename (preset, newName, error))
        return false;
    const juce::ScopedLock held (lock);
    // Only the name changes, so a sound edited since the preset was chosen still counts as edited.
    if (session.name == preset.name)
        session.name = newName.trim();
    return true;
}

bool PresetBank::remove (const UserPreset& preset, juce::String& error)
{
    if (! library.remove (preset, error))
        return false;
    const juce::ScopedLock held (lock);
    // Both slots are cleared, or switching back would bring up the name of a deleted preset.
    forget (session, preset.name);
    forget (other.session, preset.name);
    return true;
}

void PresetBank::forget (Session& kept, const juce::String& removedName) const
{
    // The sound stays, but there is no longer a preset it comes from: as a state saved before
    // presets had names, the defaults, marked changed unless the sound is them.
    if (kept.name == removedName)
        kept = { defaultName, defaults, false };
}

void PresetBank::switchTo (Slot slot)
{
    if (slot == active)
        return;
    // Taken before applySound, which replaces the very sound that has to be stored.
    const Stored leaving { current(), target.soundDocument() };
    if (other.sound.isValid())
    {
        target.applySound (other.sound);
        const juce::ScopedLock held (lock);
        session = other.session;
    }
    // A slot never visited starts as a copy of the other.
    other = leaving;
    active = slot;
}

void PresetBank::copyAToB()
{
    // While A plays, only the stored B is overwritten and nothing is heard. While B plays, the
    // stored slot is A, so its sound is applied and its session, name and edits included, becomes
    // B's.
    if (active == Slot::a)
    {
        other = { current(), target.soundDocument() };
        return;
    }
    if (! other.sound.isValid())
        return; // B was made from A and A has not changed since
    target.applySound (other.sound);
    const juce::ScopedLock held (lock);
    session = other.session;
}

void PresetBank::saveTo (juce::ValueTree& state) const
{
    state.setProperty (PresetLibrary::nameKey, currentName(), nullptr);
    if (isEdited())
        state.setProperty (editedKey, true, nullptr);
    else
        state.removeProperty (editedKey, nullptr);
}

void PresetBank::restoreFrom (const juce::ValueTree& state)
{
    const auto sound = target.soundDocument();
    const auto name = state.getProperty (PresetLibrary::nameKey).toString().trim();
    // A state saved before presets had names: the defaults, changed unless they are the sound.
    const bool edited =
        name.isEmpty() ? ! sound.isEquivalentTo (defaults) : (bool) state.getProperty (editedKey, false);
    const juce::ScopedLock held (lock);
    // The sound recorded here may already differ from the preset's own, and comparing against it
    // would find no change, so the saved flag keeps the preset marked as edited until the session
    // is next replaced.
    session = { name.isEmpty() ? juce::String (defaultName) : name, sound, edited };
}
} // namespace family
