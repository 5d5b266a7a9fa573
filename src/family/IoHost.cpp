#include "family/IoHost.h"

namespace family
{
IoHost::~IoHost() = default;
} // namespace family
