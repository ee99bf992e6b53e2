#pragma once
// The vector path every vectorised kernel takes. Chosen once per process: the widest the
// processor runs, or the one BROVANE_SIMD names ("sse2", "avx2", "avx512"; "auto" or
// unset for the widest). A path the processor lacks is never taken: asking for more
// falls back to the processor's widest, and simd_path_report says so. Each kernel takes
// the chosen path or its own widest below it; Scalar (for tests) takes each device's
// scalar reference where it has one at run time, and the baseline build elsewhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brovane {

enum class SimdPath : std::uint8_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The widest path this processor runs (Scalar off x86-64).
SimdPath simd_machine_path();
// Whether it has fused multiply-add, which kernels built for AVX2 with it need (a few
// AVX2 processors lack it). Asked with the path, once per process.
bool simd_machine_has_fma();

// The path in use, and the same clamped to the widest a kernel has.
SimdPath simd_path();
inline SimdPath simd_path_up_to(SimdPath widest) {
  const SimdPath p = simd_path();
  return p < widest ? p : widest;
}

// Chooses the path in use (clamped to the processor's widest); for tests.
void simd_use_path(SimdPath p);
// Back to the process's choice.
void simd_use_chosen_path();

// "scalar", "sse2", "avx2", "avx512".
std::string_view simd_path_name(SimdPath p);

// A BROVANE_SIMD value: a path, or nothing for "auto", an empty text and any unknown one
// (`known` tells them apart).
struct SimdRequest {
  std::optional<SimdPath> path;
  bool known = true;
};
SimdRequest simd_parse_request(std::string_view text);

// The path a request gives on a processor whose widest is `machine`.
SimdPath simd_resolve(const SimdRequest& request, SimdPath machine);

// The path in use as a benchmark reports it: its name, and where BROVANE_SIMD asked for
// another, what was asked and why it was not taken.
std::string simd_path_report();
// The same for a BROVANE_SIMD text (null when unset) on a processor whose widest is
// `machine`, with `now` in use.
std::string simd_report(const char* text, SimdPath machine, SimdPath now);

}  // namespace brovane
