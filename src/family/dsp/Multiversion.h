#pragma once

// FAMILY_WIDEST_VECTORS and FAMILY_ALL_REGISTERS build a function once for each x86 vector unit
// and let the loader pick the widest one the processor has. Everywhere else one portable version
// is built:
// - on other processors, and with compilers or C libraries without function multiversioning;
// - under ThreadSanitizer, which starts after the loader has picked and cannot run the picking;
// - when the build asks for it (FAMILY_ONE_VECTOR_VERSION), so that the tests can check the
//   version every non-x86 user gets.
// A lambda inside a cloned function is a function of its own: when the compiler does not inline
// it, it is built once, for the default unit, and every version calls that one (an echo loop ran
// at half speed so). Lambdas that do the work of such a function are marked always_inline.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FAMILY_ONE_VECTOR_VERSION 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define FAMILY_ONE_VECTOR_VERSION 1
#endif
#include <climits> // defines __GLIBC__ where the C library is glibc, whose loader does the picking
// Windows has no loader that picks. There (GCC, MinGW-w64) FAMILY_WIDEST_VECTORS and
// FAMILY_ALL_REGISTERS build the portable version, and code that needs the others builds them
// under names of its own and calls the one vectorUnit() names (FAMILY_PICKED_VERSIONS: the echo
// loop).
#if ! defined(FAMILY_ONE_VECTOR_VERSION) && defined(__x86_64__) && defined(_WIN32) && defined(__GNUC__) \
    && ! defined(__clang__)
#define FAMILY_PICKED_VERSIONS 1
#else
#define FAMILY_PICKED_VERSIONS 0
#endif
#if ! FAMILY_PICKED_VERSIONS                                                \
    && (! defined(__x86_64__) || ! defined(__ELF__) || ! defined(__GLIBC__) \
        || ! (defined(__GNUC__) || defined(__clang__)))
#define FAMILY_ONE_VECTOR_VERSION 1
#endif

#if defined(FAMILY_ONE_VECTOR_VERSION) || FAMILY_PICKED_VERSIONS
#define FAMILY_WIDEST_VECTORS
#define FAMILY_ALL_REGISTERS
#else
#define FAMILY_WIDEST_VECTORS __attribute__ ((target_clones ("avx512f", "avx2", "default")))
// For code whose vectors are narrow but many: the newer instruction sets bring three-operand
// forms and (with AVX-512) twice the registers. Clang 14 cannot clone templates, so its builds
// (the checked ones) keep one version.
#if defined(__clang__)
#define FAMILY_ALL_REGISTERS
#else
#define FAMILY_ALL_REGISTERS __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
#endif

// For code whose fastest vector width differs from unit to unit (a width the unit lacks is
// emulated, and on some units the widest is not the fastest): the code is written once over a
// vector type, each version instantiates it with the width measured fastest on its unit, and
// vectorUnit() tells which version the processor runs. GCC builds on x86-64 (Linux and Windows)
// have the three versions; every other build has the portable one, which takes the width of the
// unit it is built for (-march).
#if defined(FAMILY_ONE_VECTOR_VERSION) || defined(__clang__)
#define FAMILY_UNIT_VERSIONS 0
#else
#define FAMILY_UNIT_VERSIONS 1
#define FAMILY_FOR_AVX512 __attribute__ ((target ("arch=x86-64-v4")))
#define FAMILY_FOR_AVX2 __attribute__ ((target ("arch=x86-64-v3")))
#endif

namespace family::dsp
{
enum class VectorUnit
{
    portable,
    avx2,  // x86-64-v3
    avx512 // x86-64-v4
};

// The unit whose version this processor runs.
inline VectorUnit vectorUnit() noexcept
{
#if FAMILY_UNIT_VERSIONS
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("x86-64-v4"))
        return VectorUnit::avx512;
    if (__builtin_cpu_supports ("x86-64-v3"))
        return VectorUnit::avx2;
#endif
    return VectorUnit::portable;
}

// Whether this processor can run the version for `unit`.
inline bool canRun (VectorUnit unit) noexcept
{
    return unit == VectorUnit::portable || (unit == VectorUnit::avx2 && vectorUnit() != VectorUnit::portable)
        || unit == vectorUnit();
}
} // namespace family::dsp
