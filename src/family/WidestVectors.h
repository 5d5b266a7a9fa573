#pragma once

// FAMILY_WIDEST_VECTORS builds a function once for each vector unit and lets the loader pick the
// widest one the processor has. The picking runs before ThreadSanitizer starts, which cannot
// run it, so such builds keep the one portable version.
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define FAMILY_ONE_VECTOR_VERSION 1
 #endif
#endif
#if defined(__SANITIZE_THREAD__)
 #define FAMILY_ONE_VECTOR_VERSION 1
#endif

#if defined(FAMILY_ONE_VECTOR_VERSION)
 #define FAMILY_WIDEST_VECTORS
#else
 #define FAMILY_WIDEST_VECTORS __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#endif
