#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

// The user's own presets: one VST3 preset file each, in the folder where VST3 hosts look for the
// plug-in's presets, so that a preset saved in the window is in every host's list too. The name
// a person gave a preset is kept inside its state ("presetName"), whole; the file's name is that
// name with the characters a file name cannot hold (and a leading dot) replaced by '_', cut to
// fit a file system's limit. A name of nothing but white space is no name: it is refused.
namespace family
{
struct UserPreset
{
    juce::String name; // as the person typed it
    juce::File file;
};

// Where else a saved preset goes: the LV2 build also writes a preset bundle for LV2 hosts.
class PresetMirror
{
public:
    virtual ~PresetMirror();
    // `stem` is the preset file's name without its extension, unique among the user's presets.
    // Whole or not at all: false, the copy before kept, and a reason in `error` otherwise.
    virtual bool write (const juce::String& name, const juce::String& stem, const juce::ValueTree& state,
                        juce::String& error) = 0;
    virtual void remove (const juce::String& stem) = 0;
};

class PresetLibrary
{
public:
    // `stateType` is the type of the plug-in's state document, `classId` its VST3 class ID.
    PresetLibrary (juce::File folder, juce::String classId, juce::Identifier stateType);

    // Where VST3 hosts look for the user's presets: ~/.vst3/presets/COMPANY/PRODUCT on Linux,
    // Documents\VST3 Presets\COMPANY\PRODUCT on Windows.
    static juce::File userFolder (const juce::String& company, const juce::String& product);

    const juce::File& folder() const noexcept { return where; }

    // The presets in the folder now, by name; a file that is damaged, unreadable or of another
    // plug-in is left out.
    std::vector<UserPreset> list() const;

    // The state document in a preset file; an invalid tree and a one-line reason when it has none
    // of this plug-in.
    juce::ValueTree read (const juce::File& file, juce::String& error) const;

    // The file a preset of this name is saved in. Names that differ only in what the file name
    // replaces or cuts share a file.
    juce::File fileFor (const juce::String& name) const;
    static juce::String fileStemFor (const juce::String& name);

    enum class Saved
    {
        saved,
        exists, // a preset is in the way, and `replace` was false
        failed
    };

    // Saves `state` (the plug-in's state document) as the preset `name`, whole or not at all: the
    // file is written beside its place, every write and the flush to the disk checked, and renamed
    // into it once complete and once the mirror has its copy. On failure (a full disk, a folder
    // that cannot be written, a read-only preset) the preset before is kept in every format.
    Saved save (const juce::String& name, const juce::ValueTree& state, bool replace, juce::String& error) const;
    bool rename (const UserPreset& preset, const juce::String& newName, juce::String& error) const;
    bool remove (const UserPreset& preset, juce::String& error) const;

    void setMirror (std::unique_ptr<PresetMirror> mirror);

    static const juce::Identifier nameKey;

private:
    // The preset file and its mirror's copy, whole or neither.
    bool writeFile (const juce::File& target, const juce::String& name, const juce::ValueTree& state,
                    juce::String& error) const;

    juce::File where;
    juce::String classId;
    juce::Identifier stateType;
    std::shared_ptr<PresetMirror> mirror;
};
} // namespace family
