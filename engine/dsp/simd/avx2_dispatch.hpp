#pragma once
// A kernel built twice, for AVX2 and for the baseline, and run on the one the vector path
// in use picks (engine/dsp/simd/simd_path.hpp: AVX2 and wider take the AVX2 build).
//
//   [[gnu::always_inline]] inline void mix_body(const float* x, float* y, std::size_t n) {...}
//   BROVANE_AVX2_DISPATCH(void, mix, (const float* x, float* y, std::size_t n), (x, y, n))
//
// defines `mix` (declared elsewhere, in the namespace the macro stands in) and the two
// builds `mix_avx2` and `mix_baseline` in an unnamed namespace there. `mix_body` is
// inlined into each build, with what it inlines in turn, so all of it is compiled for
// that build's instructions; what it calls out of line runs the baseline code.
#include "engine/dsp/simd/simd_path.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#define BROVANE_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define BROVANE_TARGET_AVX2
#endif

#define BROVANE_AVX2_DISPATCH(ret, name, params, args)                                                    \
  namespace {                                                                                             \
  BROVANE_TARGET_AVX2 ret name##_avx2 params { return name##_body args; }                                 \
  ret name##_baseline params { return name##_body args; }                                                 \
  }                                                                                                       \
  ret name params {                                                                                       \
    return ::brovane::simd_path() >= ::brovane::SimdPath::Avx2 ? name##_avx2 args : name##_baseline args; \
  }
