#pragma once

namespace family::dsp
{
// Brings an index that lies at most one length outside [0, size) back into a ring buffer of
// `size` entries. Cheaper than a modulo, and reads around a write position never stray further.
[[gnu::always_inline]] inline int wrapOnce (int index, int size) noexcept
{
    return index < 0 ? index + size : (index >= size ? index - size : index);
}
} // namespace family::dsp
