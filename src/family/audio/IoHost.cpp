/*
 * Default behaviour for processors that offer no presets.
 */
#include "family/audio/IoHost.h"

namespace family
{
// Defined out of line, which anchors the vtable here.
IoHost::~IoHost() = default;
PresetBank* IoHost::ioPresets() { return nullptr; }
} // namespace family
