#pragma once
// BROVANE_AVX2_CLONES before a function: GCC builds it twice, for AVX2 and for the
// baseline, and picks one when the program is loaded. Not under clang, and not under the
// thread sanitizer: the clone resolvers run while the program is relocated, before the
// sanitizer's runtime is up, and its instrumentation crashes there.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define BROVANE_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BROVANE_AVX2_CLONES
#endif
