#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#elif ! defined(__aarch64__)
#error "FlushDenormals knows the floating-point control of x86 and 64-bit ARM only."
#endif

namespace family::dsp
{
// For its scope, numbers too small to be normal are flushed to zero, as results and as operands:
// the mode the signal code's results are defined in, and the fast one. On a thread that runs so
// already (as some hosts run their audio threads) it writes nothing: writing the control register
// costs a block of a few dozen samples far more than reading it.
class FlushDenormals
{
public:
    FlushDenormals() noexcept : saved (read())
    {
        if ((saved & flushBits) != flushBits)
        {
            write (saved | flushBits);
            restore = true;
        }
    }

    ~FlushDenormals()
    {
        if (restore)
            write (saved);
    }

    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
#if defined(__SSE__)
    using Control = unsigned int;
    static constexpr Control flushBits = 0x8040; // flush-to-zero and denormals-are-zero
    static Control read() noexcept { return _mm_getcsr(); }
    static void write (Control c) noexcept { _mm_setcsr (c); }
#else
    using Control = unsigned long;
    static constexpr Control flushBits = 1ul << 24; // FPCR.FZ
    static Control read() noexcept
    {
        Control c;
        asm volatile("mrs %0, fpcr" : "=r"(c));
        return c;
    }
    static void write (Control c) noexcept { asm volatile("msr fpcr, %0" : : "r"(c)); }
#endif

    Control saved;
    bool restore = false;
};
} // namespace family::dsp
