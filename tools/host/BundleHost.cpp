/*
 * Loads VST3 plug-ins through the framework's hosting and reaches what that hosting keeps to
 * itself: program names, parameter IDs, the component's state and preset files. Loading comes
 * first, since the other calls take the live instance. State travels inside the hosting's own XML
 * document, so the setter and the getter must agree on its element name. Visitors passed to
 * getExtensions lead to the SDK's interfaces; for a plug-in of another format their defaults
 * stand, giving empty or false results.
 */
#include "BundleHost.h"

// Must come before the include: it limits the SDK to its declarations, so its sources are not
// compiled a second time here.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace host
{
namespace
{
// What the framework's VST3 hosting opens: on Linux the bundle itself; on Windows the module file
// inside it (a bundle folder is not taken there), or a single-file plug-in as it is.
juce::File moduleOf (const juce::File& bundle)
{
#if JUCE_WINDOWS
    const auto module = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
    // For a folder Echo.vst3 this looks for Echo.vst3/Contents/x86_64-win/Echo.vst3; if either
    // test fails, the path goes to the format unchanged.
    if (bundle.isDirectory() && module.existsAsFile())
        return module;
#endif
    return bundle;
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no such plug-in bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // A file with another extension is never scanned; it leaves the list empty and gets the same
    // error as a bundle in which no plug-in is found.
    if (bundle.hasFileExtension (".vst3"))
        format.findAllTypesForFile (types, moduleOf (bundle).getFullPathName());

    if (types.isEmpty())
    {
        error = "not a VST3 plug-in bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String message;
    // Only the first plug-in found is created, even if the bundle describes several.
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = "cannot load " + bundle.getFullPathName() + ": " + message;
    return instance;
}

juce::StringArray programNames (juce::AudioPluginInstance& plugin)
{
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);

    juce::StringArray names;
    auto* component = visitor.component;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful queryInterface adds a reference, which the release at the end gives back; these
    // early returns hold none.
    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
        || units == nullptr)
        return names;

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;
        // Names of all lists run on in one array, and a failed read adds nothing, so an index here
        // need not be the program's number.
        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};
            if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                names.add (juce::String (
                    juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }
    units->release();
    return names;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id,
                                              bool isHostBypass)
{
    if (isHostBypass)
        return plugin.getBypassParameter();

    // The mask clears the sign bit, as VST3 leaves plug-ins only IDs up to 2147483647. The text is
    // decimal: "ab" hashes to 97 * 31 + 98 = 3105, and a hash of -1 would give "2147483647".
    const auto vst3Id = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == vst3Id)
                return parameter;
    return nullptr;
}
namespace
{
const char* const componentKey = "IComponent";
} // namespace

void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    juce::XmlElement document ("VST3PluginState");
    // The framework's Base64 text has its own layout with the size in front, so only its
    // fromBase64Encoding can read it back.
    document.createNewChildElement (componentKey)->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (document, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, state;
    plugin.getStateInformation (hostState);
    // A host state that does not parse as the framework's binary XML leaves the result empty.
    if (const auto document = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        state.fromBase64Encoding (document->getChildElementAllSubText (componentKey, {}));
    return state;
}

juce::MemoryBlock presetFile (juce::AudioPluginInstance& plugin)
{
    struct Writer : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { file = client.getPreset(); }
        juce::MemoryBlock file;
    } writer;
    plugin.getExtensions (writer);
    return writer.file;
}

bool loadPresetFile (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct Reader : juce::ExtensionsVisitor
    {
        explicit Reader (const juce::MemoryBlock& bytes) : file (bytes) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
        // Only a reference: the caller's block must outlive the visitor, which it does within this
        // call.
        const juce::MemoryBlock& file;
        bool loaded = false;
    } reader (file);
    plugin.getExtensions (reader);
    return reader.loaded;
}

juce::MemoryBlock presetFileWith (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState)
{
    // The class ID as the SDK wrote it into the plug-in's own preset file (32 hex digits after the
    // file's tag and version): the hosting does not hand it out otherwise.
    constexpr int classIdAt = 8, classIdLength = 32;
    const auto own = presetFile (plugin);
    // At least 8 + 32 = 40 bytes are needed; this also stops the empty block of a plug-in that is
    // not a VST3.
    if (own.getSize() < (size_t) (classIdAt + classIdLength))
        return {};
    // Copied out because the digits in the file have no terminating zero, which fromString needs.
    const std::string classIdText (static_cast<const char*> (own.getData()) + classIdAt, classIdLength);
    Steinberg::FUID classId;
    if (! classId.fromString (classIdText.c_str()))
        return {};

    // The streams live here: the SDK's reference counts start at one and never let them go.
    juce::MemoryBlock componentBytes (componentState);
    Steinberg::MemoryStream out, controller;
    // This stream works directly on the bytes of componentBytes, which therefore has to be
    // declared first and outlive it.
    Steinberg::MemoryStream component (componentBytes.getData(), (Steinberg::TSize) componentBytes.getSize());
    if (! Steinberg::Vst::PresetFile::savePreset (&out, classId, &component, &controller))
        return {};
    // The block copies the bytes before the stream that owns them goes away.
    return { out.getData(), (size_t) out.getSize() };
}
} // namespace host
