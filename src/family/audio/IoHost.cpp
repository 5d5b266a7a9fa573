#include "family/audio/IoHost.h"

namespace family
{
IoHost::~IoHost() = default;
} // namespace family
