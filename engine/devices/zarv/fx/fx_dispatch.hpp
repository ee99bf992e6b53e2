#pragma once
// A unit's process built twice, for AVX2 and for the baseline, from one always-inlined
// body; process runs the build the context's vector path picks (AVX2 and wider take AVX2):
// one load, so the call goes on to its build with its arguments where they are. The
// builds take `right` by reference: process receives it on the stack, and a copy would
// read it back whole from the caller's two halves, which the processor cannot forward.
//
//   class MyUnit final : public FxUnit { ... private: ZARV_FX_PROCESS_BUILDS ... };
//   inline void MyUnit::process_body(settings, left, right, context) { ... }
//   ZARV_FX_PROCESS_DISPATCH(MyUnit)
#include <span>

#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"

#define ZARV_FX_PROCESS_BUILDS                                                                                    \
  void process_avx2(std::span<const float> settings, std::span<float> left, const std::span<float>& right,      \
                    const FxContext& context);                                                                  \
  void process_baseline(std::span<const float> settings, std::span<float> left, const std::span<float>& right,  \
                        const FxContext& context);                                                              \
  [[gnu::always_inline]] inline void process_body(std::span<const float> settings, std::span<float> left,       \
                                                  std::span<float> right, const FxContext& context);

#define ZARV_FX_PROCESS_DISPATCH(Unit)                                                                            \
  void Unit::process(std::span<const float> s, std::span<float> left, std::span<float> right,                   \
                     const FxContext& context) {                                                                \
    if (context.path >= ::brovane::SimdPath::Avx2) {                                                            \
      process_avx2(s, left, right, context);                                                                    \
    } else {                                                                                                    \
      process_baseline(s, left, right, context);                                                                \
    }                                                                                                           \
  }                                                                                                             \
  BROVANE_TARGET_AVX2 void Unit::process_avx2(std::span<const float> s, std::span<float> left,                  \
                                              const std::span<float>& right, const FxContext& context) {        \
    process_body(s, left, right, context);                                                                      \
  }                                                                                                             \
  void Unit::process_baseline(std::span<const float> s, std::span<float> left, const std::span<float>& right,   \
                              const FxContext& context) {                                                       \
    process_body(s, left, right, context);                                                                      \
  }
