#include "formats/lv2/Lv2Turtle.h"

#include "Identity.h"
#include "Presets.h"
#include "formats/lv2/Lv2Ports.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

namespace lv2
{
namespace
{
// Used by pluginTurtle() alone; the other documents declare the few prefixes they need. A prefix
// used there without a line here would make the document unreadable.
constexpr const char* prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                 "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                                 "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A decimal literal that reads back as exactly this float (Turtle takes "1" as an integer).
std::string decimal (float value)
{
    // to_chars writes the shortest text that reads back as the same float, without a terminating
    // null, so the string is built from the end it returns. 0.5 stays "0.5", 20 becomes "20" and
    // then "20.0", and an exponent already marks a number as no integer.
    char text[32];
    const auto end = std::to_chars (text, text + sizeof text, value).ptr;
    std::string result (text, end);
    if (result.find_first_of (".e") == std::string::npos)
        result += ".0";
    return result;
}

// A Turtle string literal: a name such as My "wide" echo has a backslash put before each inner
// quote. Other bytes pass unchanged, so UTF-8 text stays UTF-8.
std::string quoted (const char* text)
{
    std::string result = "\"";
    for (const char* c = text; *c != 0; ++c)
    {
        // A literal in single double-quotes may not hold a raw line break, so these become escapes
        // of two characters.
        if (*c == '\n' || *c == '\r' || *c == '\t')
        {
            result += *c == '\n' ? "\\n" : *c == '\r' ? "\\r" : "\\t";
            continue;
        }
        if (*c == '"' || *c == '\\')
            result += '\\';
        result += *c;
    }
    return result + "\"";
}

// Takes an unsigned char so that bytes above 127 index the digits correctly: a space, 0x20, gives
// %20, and 0xC3 gives %C3.
std::string percentEncoded (unsigned char c)
{
    constexpr const char* digits = "0123456789ABCDEF";
    return { '%', digits[c >> 4], digits[c & 15] };
}

const char* unitOf (const params::Parameter& p)
{
    switch (p.type)
    {
        case params::Type::time:
            return "units:ms";
        case params::Type::percent:
            return "units:pc";
        case params::Type::frequency:
            return "units:hz";
        case params::Type::gain:
            return "units:db";
        case params::Type::note:
        case params::Type::choice:
        case params::Type::onOff:
            break;
    }
    return nullptr;
}

// A number whose step is whole takes only whole values; one whose skew crowds the low end of a
// positive range (times, frequencies) reads best on a logarithmic control.
std::string portProperties (const params::Parameter& p)
{
    // Choices and toggles are settled first, so the tests on step and skew below see only plain
    // numbers.
    if (p.isChoice())
        return "lv2:integer , lv2:enumeration";
    if (p.kind == params::Kind::toggle)
        return "lv2:toggled";
    std::string properties;
    // Both must be whole: a step of 1 from 20 reaches only whole values, while a step of 1 from
    // 0.5 reaches none.
    if (p.step == std::floor (p.step) && p.start == std::floor (p.start))
        properties = "lv2:integer";
    // A range that starts at zero is left out, since a logarithmic scale cannot reach zero. A port
    // with both traits gets "lv2:integer , pprop:logarithmic".
    if (p.skew < 1.0f && p.start > 0.0f)
        properties += (properties.empty() ? "" : " , ") + std::string ("pprop:logarithmic");
    return properties;
}

// A choice name that ends in a number and begins another name ("1/8", "1/8 dotted") gets a
// trailing space: some hosts compare labels number by number, take the two for one and lose
// the shorter.
std::string scalePointLabel (const params::Parameter& p, int index)
{
    std::string label = p.choices[index];
    if (label.empty() || ! std::isdigit ((unsigned char) label.back()))
        return label;
    // Looks for a name that starts with this label and a space. "1/8" finds "1/8 dotted" and
    // becomes "1/8 ", while "1/1" is not matched by "1/16", as no space follows there.
    for (int other = 0; other < p.numChoices; ++other)
        if (std::string_view (p.choices[other]).rfind (label + " ", 0) == 0)
            return label + " ";
    return label;
}

// A choice's scale points are named nodes, "_:note_07" for the note's choice 7, with the index
// written in as many digits as the last one needs. Hosts that list the points in the order the
// RDF store keeps them (the store sorts a port's points by their node names, not by the file's
// order) then list them in rising value; nameless nodes got the parser's counter as their
// names, "b9" before "b10" in one port and rising in another by chance.
std::string scalePointNode (const params::Parameter& p, int index)
{
    const auto digits = std::to_string (std::max (p.numChoices - 1, 0)).size();
    auto number = std::to_string (index);
    number.insert (0, digits - std::min (digits, number.size()), '0');
    return std::string ("_:") + symbolOf (p) + "_" + number;
}

std::string scalePointList (const params::Parameter& p)
{
    std::string list;
    for (int i = 0; i < p.numChoices; ++i)
        list += (i == 0 ? "" : " , ") + scalePointNode (p, i);
    return list;
}

// Once in the file: both variants' ports name the same points.
void writeScalePoints (std::ostream& out)
{
    for (const auto& p : params::table)
        for (int i = 0; i < p.numChoices; ++i)
            out << scalePointNode (p, i) << "\n\trdfs:label " << quoted (scalePointLabel (p, i).c_str()) << " ;\n"
                << "\trdf:value " << decimal ((float) i) << " .\n\n";
}

void writeControlPort (std::ostream& out, const PortLayout& layout, std::size_t tableIndex)
{
    const auto& p = params::table[tableIndex];
    out << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << layout.controlPort (tableIndex) << " ;\n"
        << "\t\tlv2:symbol " << quoted (symbolOf (p)) << " ;\n"
        << "\t\tlv2:name " << quoted (nameOf (p)) << " ;\n";
    if (isEnabledPort (p))
        out << "\t\tlv2:designation lv2:enabled ;\n";
    out << "\t\tlv2:default " << decimal (defaultPortValue (p)) << " ;\n"
        << "\t\tlv2:minimum " << decimal (p.start) << " ;\n"
        << "\t\tlv2:maximum " << decimal (p.end) << " ;\n";
    if (const auto properties = portProperties (p); ! properties.empty())
        out << "\t\tlv2:portProperty " << properties << " ;\n";
    if (const char* unit = unitOf (p))
        out << "\t\tunits:unit " << unit << " ;\n";
    if (p.isChoice())
        out << "\t\tlv2:scalePoint " << scalePointList (p) << " ;\n";
}

// The levels and published values that an interface without the instance shows: plain numbers
// for every host, and hidden from hosts' generic controls where they are of no use there.
void writeOutputPort (std::ostream& out, const PortLayout& layout, const OutputPort& port)
{
    out << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << layout.outputPort (port.offset) << " ;\n"
        << "\t\tlv2:symbol " << quoted (port.symbol) << " ;\n"
        << "\t\tlv2:name " << quoted (port.name) << " ;\n"
        << "\t\tlv2:default " << decimal (port.minimum) << " ;\n"
        << "\t\tlv2:minimum " << decimal (port.minimum) << " ;\n"
        << "\t\tlv2:maximum " << decimal (port.maximum) << " ;\n";
    if (port.toggled)
        out << "\t\tlv2:portProperty lv2:toggled ;\n";
    else if (port.integer)
        out << "\t\tlv2:portProperty lv2:integer , pprop:notOnGUI ;\n";
    if (port.unit != nullptr)
        out << "\t\tunits:unit " << port.unit << " ;\n";
}

std::string groupUri (const PortLayout& layout, bool input)
{
    return std::string (layout.uri) + (input ? ":input_group_1" : ":output_group_1");
}

void writeAudioPort (std::ostream& out, const PortLayout& layout, bool input, std::uint32_t channel)
{
    const char* side = input ? "in" : "out";
    const auto index = (input ? layout.firstAudioInput() : layout.firstAudioOutput()) + channel;
    const char* designation = layout.channels == 1 ? "center" : channel == 0 ? "left" : "right";
    out << (index == 0 ? "\tlv2:port [\n" : "\t] , [\n") << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort")
        << " , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol \"audio_" << side << "_" << channel + 1 << "\" ;\n"
        << "\t\tlv2:name \"Audio " << (input ? "In " : "Out ") << channel + 1 << "\" ;\n"
        << "\t\tpg:group <" << groupUri (layout, input) << "> ;\n"
        << "\t\tlv2:designation pg:" << designation << " ;\n";
}

void writePortGroups (std::ostream& out, const PortLayout& layout)
{
    const char* kind = layout.channels == 1 ? "pg:MonoGroup" : "pg:StereoGroup";
    out << "<" << groupUri (layout, true) << ">\n\ta pg:InputGroup , " << kind << " ;\n"
        << "\tlv2:name \"Input\" ;\n\tlv2:symbol \"input_group_1\" .\n\n"
        << "<" << groupUri (layout, false) << ">\n\ta pg:OutputGroup , " << kind << " ;\n"
        << "\tlv2:name \"Output\" ;\n\tlv2:symbol \"output_group_1\" .\n\n";
}

void writePlugin (std::ostream& out, const PortLayout& layout)
{
    out << "<" << layout.uri << ">\n"
        << "\ta lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
        << "\tdoap:name \"" << identity::productName << layout.nameSuffix << "\" ;\n"
        << "\tdoap:description \""
        << (layout.channels == 1 ? "The echo for mono tracks, one channel in and out, with" : "A stereo echo with")
        << " tone, filters and a soft limiter in its feedback loop.\" ;\n"
        << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"" << identity::companyName << "\" ;\n"
        << "\t\tfoaf:homepage <" << identity::companyWebsite << "> ;\n\t] ;\n"
        << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision \"" << identity::version << "\" ;\n\t] ;\n"
        << "\tlv2:minorVersion " << identity::versionMinor << " ;\n\tlv2:microVersion " << identity::versionPatch
        << " ;\n"
        << "\tui:ui <" << uiUri << "> ;\n"
        << "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
        << "\tpg:mainInput <" << groupUri (layout, true) << "> ;\n"
        << "\tpg:mainOutput <" << groupUri (layout, false) << "> ;\n";
    for (std::uint32_t channel = 0; channel < layout.channels; ++channel)
        writeAudioPort (out, layout, true, channel);
    for (std::uint32_t channel = 0; channel < layout.channels; ++channel)
        writeAudioPort (out, layout, false, channel);
    out << "\t] , [\n"
        << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n"
        << "\t\tatom:supports time:Position ;\n"
        << "\t\tlv2:designation lv2:control ;\n"
        << "\t\tlv2:index " << layout.eventInput() << " ;\n"
        << "\t\tlv2:symbol \"in\" ;\n"
        << "\t\tlv2:name \"Transport\" ;\n";
    // In index order: the controls 1.8.6 had, the outputs, the later controls.
    for (std::size_t i = 0; i < numEarlyControls; ++i)
        writeControlPort (out, layout, i);
    for (const auto& port : outputPorts)
        writeOutputPort (out, layout, port);
    for (std::size_t i = numEarlyControls; i < params::table.size(); ++i)
        writeControlPort (out, layout, i);
    out << "\t] .\n";
}
std::string pluginsInManifest (const std::string& binary)
{
    std::string entries;
    for (const auto* layout : variants)
        entries += std::string ("<") + layout->uri + ">\n\ta lv2:Plugin ;\n\tlv2:binary <" + binary
            + "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n";
    return entries;
}

// Every preset, the factory's and the user's, fits both variants: they share the controls and the
// state, and hosts list a preset for each plug-in it applies to.
std::string variantsAPresetAppliesTo()
{
    std::string list;
    for (const auto* layout : variants)
        list += (list.empty() ? "<" : " , <") + std::string (layout->uri) + ">";
    return list;
}
// A preset's port values: every control port but "enabled", which a preset leaves as it is, so
// that choosing one in a host's menu never turns the plug-in's bypass on or off. `rawValue` gives
// the value of the table's parameter at an index, for the first `count` of them.
template <typename RawValue>
void writePresetPortValues (std::ostream& out, std::size_t count, RawValue rawValue)
{
    bool first = true;
    for (std::size_t i = 0; i < params::table.size() && i < count; ++i)
    {
        const auto& p = params::table[i];
        if (! params::presetsCarry (p.id))
            continue;
        out << (first ? "\tlv2:port [\n" : "\t] , [\n") << "\t\tlv2:symbol " << quoted (symbolOf (p)) << " ;\n"
            << "\t\tpset:value " << decimal (portValueFromRaw (p, rawValue (i))) << "\n";
        first = false;
    }
}
} // namespace

std::string manifestTurtle (const std::string& binaryName)
{
    std::string escaped;
    for (const char c : binaryName)
        escaped += c == ' ' ? std::string ("%20") : std::string (1, c);
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << pluginsInManifest (escaped) << "<" << uiUri << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << escaped
        << "> ;\n\trdfs:seeAlso <ui.ttl> .\n";
    // Hosts list the presets from the manifest alone and read their values when one is chosen.
    for (const auto& preset : presets::table)
        out << "\n<" << presetUri (preset.name) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo "
            << variantsAPresetAppliesTo() << " ;\n"
            << "\trdfs:label " << quoted (preset.name) << " ;\n\trdfs:seeAlso <presets.ttl> .\n";
    return out.str();
}

std::string pluginTurtle()
{
    std::ostringstream out;
    out << prefixes;
    for (const auto* layout : variants)
        writePortGroups (out, *layout);
    for (const auto* layout : variants)
    {
        writePlugin (out, *layout);
        out << "\n";
    }
    writeScalePoints (out);
    return out.str();
}

// Letters are lowered and everything but letters and digits becomes a hyphen: "Dub Echo 2" ends in
// #preset-dub-echo-2. Names that differ only in case or punctuation give the same URI, so factory
// presets need names that differ in more than that.
std::string presetUri (const std::string& name)
{
    std::string fragment;
    for (const char c : name)
        fragment += std::isalnum ((unsigned char) c) ? (char) std::tolower ((unsigned char) c) : '-';
    return std::string (uri) + "#preset-" + fragment;
}

std::string presetsTurtle()
{
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const auto& preset : presets::table)
    {
        out << "\n<" << presetUri (preset.name) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo "
            << variantsAPresetAppliesTo() << " ;\n"
            << "\trdfs:label " << quoted (preset.name) << " ;\n"
            << "\trdfs:comment " << quoted (preset.description) << " ;\n";
        writePresetPortValues (out, params::table.size(), [&preset] (std::size_t i) { return preset.values[i]; });
        out << "\t] .\n";
    }
    return out.str();
}

std::string userPresetManifest (const std::string& presetFileName)
{
    std::string escaped;
    for (const char c : presetFileName)
        escaped += std::isalnum ((unsigned char) c) || std::string_view ("-._~").find (c) != std::string_view::npos
            ? std::string (1, c)
            : percentEncoded ((unsigned char) c);
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << escaped << ">\n\ta pset:Preset ;\n\tlv2:appliesTo " << variantsAPresetAppliesTo() << " ;\n"
        << "\trdfs:seeAlso <" << escaped << "> .\n";
    return out.str();
}

std::string userPresetTurtle (const std::string& name, const std::vector<float>& rawValues,
                              const std::string& stateText)
{
    std::ostringstream out;
    out << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
        << "<>\n\ta pset:Preset ;\n\tlv2:appliesTo " << variantsAPresetAppliesTo() << " ;\n"
        << "\trdfs:label " << quoted (name.c_str()) << " ;\n";
    writePresetPortValues (out, rawValues.size(), [&rawValues] (std::size_t i) { return rawValues[i]; });
    out << "\t] ;\n\tstate:state [\n\t\t<" << stateKey << "> " << quoted (stateText.c_str()) << "\n\t] .\n";
    return out.str();
}

std::string uiTurtle()
{
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix ui:  <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << uiUri << ">\n"
        << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
        << "\tlv2:optionalFeature ui:resize , ui:touch , <http://lv2plug.in/ns/ext/instance-access> ,\n"
        << "\t\t<http://lv2plug.in/ns/ext/urid#map> ;\n"
        << "\tlv2:extensionData ui:idleInterface , ui:resize ;\n";
    // Every output of every variant, as the interface shows the sound from them wherever it cannot
    // read the instance.
    bool first = true;
    for (const auto* layout : variants)
        for (const auto& port : outputPorts)
        {
            out << (first ? "\tui:portNotification [\n" : "\t] , [\n") << "\t\tui:plugin <" << layout->uri << "> ;\n"
                << "\t\tlv2:symbol " << quoted (port.symbol) << " ;\n"
                << "\t\tui:protocol ui:floatProtocol\n";
            first = false;
        }
    out << "\t] .\n";
    return out.str();
}
} // namespace lv2
