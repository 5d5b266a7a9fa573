#include "family/state/PresetLibrary.h"

#include "family/state/PresetFile.h"
#include "family/state/RestoredState.h"
#include "family/state/UserFolders.h"
#include "family/state/WholeFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace family
{
namespace
{
constexpr const char* extension = ".vstpreset";
// A preset is a few kilobytes; a much larger file is not one, and is not read into memory.
constexpr juce::int64 largestPresetFile = 1 << 20;
// Bytes of UTF-8, not characters: a file system allows a name 255 bytes, and the hidden temporary
// file beside a preset (25 bytes more) and the LV2 bundle's name (15 more) must fit too.
constexpr std::size_t longestStemBytes = 200;

// Makes the envelope that readStateDocument opens again; the block stays empty when the tree gives
// no XML.
juce::MemoryBlock binaryOf (const juce::ValueTree& state)
{
    juce::MemoryBlock bytes;
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, bytes);
    return bytes;
}

bool isUnfitForFileName (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c);
}

// The longest start of `text` that is at most `bytes` bytes of UTF-8, cut between characters.
juce::String withinBytes (const juce::String& text, std::size_t bytes)
{
    juce::String kept;
    std::size_t used = 0;
    for (auto c : text)
    {
        used += juce::CharPointer_UTF8::getBytesRequiredFor (c);
        if (used > bytes)
            break;
        kept << c;
    }
    return kept;
}

// White space alone is no name: the list would show the file's name in its place.
bool isNamed (const juce::String& name, juce::String& error)
{
    if (name.trim().isNotEmpty())
        return true;
    error = "A preset needs a name";
    return false;
}

juce::String reasonFor (const juce::File& file, const juce::String& why)
{
    return "\"" + file.getFileName() + "\" cannot be used: " + why;
}
} // namespace

const juce::Identifier PresetLibrary::nameKey { "presetName" };

PresetMirror::~PresetMirror() = default;

PresetLibrary::PresetLibrary (juce::File folder, juce::String id, juce::Identifier type)
    : where (std::move (folder)), classId (std::move (id)), stateType (std::move (type))
{}

juce::File PresetLibrary::userFolder (const juce::String& company, const juce::String& product)
{
#if JUCE_WINDOWS
    const auto presets = userDocumentsFolder().getChildFile ("VST3 Presets");
#else
    const auto presets = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/presets");
#endif
    return presets.getChildFile (company).getChildFile (product);
}

juce::String PresetLibrary::fileStemFor (const juce::String& name)
{
    juce::String stem;
    for (auto c : name.trim())
        stem << (isUnfitForFileName (c) ? juce::juce_wchar ('_') : c);
    // A leading dot would hide the file; dropping it would make ".x" and "x" one file.
    if (stem.startsWithChar ('.'))
        stem = "_" + stem.substring (1);
    stem = withinBytes (stem, longestStemBytes).trimEnd();
    return stem.isEmpty() ? juce::String ("Preset") : stem;
}

juce::File PresetLibrary::fileFor (const juce::String& name) const
{
    return where.getChildFile (fileStemFor (name) + extension);
}

juce::ValueTree PresetLibrary::read (const juce::File& file, juce::String& error) const
{
    // One open file, read to its end: a save elsewhere may rename a new file over this path
    // meanwhile, and what is read is then one whole file or the other.
    const auto read = readWholeFile (file, largestPresetFile);
    if (! read.wasRead())
    {
        error = reasonFor (file,
                           read.outcome == FileRead::Outcome::tooLarge ? juce::String ("it is too large to be a preset")
                               : read.outcome == FileRead::Outcome::notRegular ? read.reason()
                                                                               : juce::String ("it cannot be read"));
        return {};
    }
    const auto& bytes = read.bytes;
    juce::String why;
    const auto state = readVst3Preset (bytes, classId, why);
    if (! state.has_value())
    {
        error = reasonFor (file, why);
        return {};
    }
    auto document = readStateDocument (state->getData(), (int) state->getSize(), stateType);
    if (! document.isValid())
        error = reasonFor (file, "its settings are damaged");
    return document;
}

std::vector<UserPreset> PresetLibrary::list() const
{
    // Each file is read and parsed in full on every call, so the cost grows with the folder.
    // Errors are dropped here, as one bad file should not hide the others.
    std::vector<UserPreset> presets;
    for (const auto& file : where.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension))
    {
        juce::String error;
        const auto state = read (file, error);
        if (! state.isValid())
            continue;
        // A preset file that carries no name in its state is shown under its file name.
        const auto name = state.getProperty (nameKey).toString();
        presets.push_back ({ name.trim().isEmpty() ? file.getFileNameWithoutExtension() : name, file });
    }
    // Natural order puts "Pad 2" before "Pad 10", which plain text order would reverse.
    std::sort (presets.begin(), presets.end(),
               [] (const UserPreset& a, const UserPreset& b) { return a.name.compareNatural (b.name) < 0; });
    return presets;
}

bool PresetLibrary::writeFile (const juce::File& target, const juce::String& name, const juce::ValueTree& state,
                               juce::String& error) const
{
    const auto folderMade = where.createDirectory();
    const auto file = writeVst3Preset (classId, binaryOf (state));
    // A complete file of its own beside the target, renamed over it only once the LV2 copy is
    // written too: a full disk or a folder that cannot be written leaves both formats' preset as
    // it was, two instances saving at once each rename a whole file, and a reader never sees half
    // of one.
    StagedFile staged (target, file.getData(), file.getSize());
    if (folderMade.failed() || ! staged.isReady())
    {
        error = "Cannot save in " + where.getFullPathName() + " ("
            + (folderMade.failed() ? folderMade.getErrorMessage() : staged.error()) + ")";
        return false;
    }
    if (mirror != nullptr && ! mirror->write (name, target.getFileNameWithoutExtension(), state, error))
        return false;
    if (staged.commit())
        return true;
    error = "Cannot save in " + where.getFullPathName() + " (" + staged.error() + ")";
    return false;
}

PresetLibrary::Saved PresetLibrary::save (const juce::String& name, const juce::ValueTree& state, bool replace,
                                          juce::String& error) const
{
    if (! isNamed (name, error))
        return Saved::failed;
    const auto target = fileFor (name);
    if (target.exists() && ! replace)
        return Saved::exists;
    auto named = state.createCopy();
    named.setProperty (nameKey, name.trim(), nullptr);
    return writeFile (target, name.trim(), named, error) ? Saved::saved : Saved::failed;
}

bool PresetLibrary::rename (const UserPreset& preset, const juce::String& newName, juce::String& error) const
{
    if (! isNamed (newName, error))
        return false;
    auto state = read (preset.file, error);
    if (! state.isValid())
        return false;
    const auto target = fileFor (newName);
    if (target != preset.file && target.exists())
    {
        error = "A preset called \"" + target.getFileNameWithoutExtension() + "\" is already there";
        return false;
    }
    state.setProperty (nameKey, newName.trim(), nullptr);
    if (! writeFile (target, newName.trim(), state, error))
        return false;
    if (target != preset.file)
    {
        preset.file.deleteFile();
        if (mirror != nullptr)
            mirror->remove (preset.file.getFileNameWithoutExtension());
    }
    return true;
}

bool PresetLibrary::remove (const UserPreset& preset, juce::String& error) const
{
    // deleteFile also reports success when the file is already gone, so the mirror is still told
    // to drop its copy.
    if (! preset.file.deleteFile())
    {
        error = "Cannot delete " + preset.file.getFullPathName();
        return false;
    }
    if (mirror != nullptr)
        mirror->remove (preset.file.getFileNameWithoutExtension());
    return true;
}

// Passing null turns mirroring off. The pointer is shared, so copies of the library made after
// this call use the same mirror, and earlier copies do not.
void PresetLibrary::setMirror (std::unique_ptr<PresetMirror> newMirror) { mirror = std::move (newMirror); }
} // namespace family
