#include "formats/lv2/Lv2PresetBundle.h"

#include "Identity.h"
#include "Parameters.h"
#include "family/state/RestoredState.h"
#include "family/state/WholeFile.h"
#include "formats/lv2/Lv2Turtle.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lv2
{
namespace
{
constexpr const char* presetFileName = "preset.ttl";

// Each parameter's raw value in the document, its default where the document has none.
std::vector<float> rawValuesIn (const juce::ValueTree& state)
{
    std::vector<float> values;
    for (const auto& p : params::table)
        values.push_back (family::valueIn (state, p.id, p.defaultValue));
    return values;
}

// The state in the text form the plug-in's LV2 state holds it in.
std::string stateText (const juce::ValueTree& state)
{
    juce::MemoryBlock bytes;
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, bytes);
    return bytes.toBase64Encoding().toStdString();
}

} // namespace

PresetBundles::PresetBundles (juce::File where) : folder (std::move (where)) {}

juce::File PresetBundles::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
}

juce::File PresetBundles::bundleFor (const juce::String& stem) const
{
    return folder.getChildFile (juce::String (identity::productName) + " - " + stem + ".lv2");
}

bool PresetBundles::write (const juce::String& name, const juce::String& stem, const juce::ValueTree& state,
                           juce::String& error)
{
    const auto bundle = bundleFor (stem);
    const bool isNew = ! bundle.exists();
    const auto made = bundle.createDirectory();
    const auto preset = userPresetTurtle (name.toStdString(), rawValuesIn (state), stateText (state));
    const auto manifest = userPresetManifest (presetFileName);
    // Both files complete beside their places before either is renamed in: a full disk leaves the
    // bundle as it was. The preset before the manifest that names it: a host scanning meanwhile
    // finds a whole one or none.
    family::StagedFile presetFile (bundle.getChildFile (presetFileName), preset.data(), preset.size());
    family::StagedFile manifestFile (bundle.getChildFile ("manifest.ttl"), manifest.data(), manifest.size());
    const auto* failed = ! presetFile.isReady() ? &presetFile : ! manifestFile.isReady() ? &manifestFile : nullptr;
    if (made.wasOk() && failed == nullptr && presetFile.commit() && manifestFile.commit())
        return true;
    const auto why = made.failed() ? made.getErrorMessage()
        : failed != nullptr        ? failed->error()
                                   : juce::String ("the bundle cannot be written");
    if (isNew)
        bundle.deleteFile(); // only once empty
    error = "Cannot save the LV2 copy in " + folder.getFullPathName() + " (" + why + "); the preset is unchanged";
    return false;
}

void PresetBundles::remove (const juce::String& stem)
{
    const auto bundle = bundleFor (stem);
    bundle.getChildFile ("manifest.ttl").deleteFile();
    bundle.getChildFile (presetFileName).deleteFile();
    bundle.deleteFile(); // only once empty: nothing of anyone else's goes with it
}
} // namespace lv2
