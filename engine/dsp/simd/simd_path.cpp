/*
 * Picks the vector path for the process and reports it. The processor and BROVANE_SIMD are read
 * once, in choice(), and the result is cached in an atomic byte that simd_path() reads on each
 * call. simd_use_path() replaces that byte without touching the stored choice, which is how
 * simd_use_chosen_path() can restore it.
 */
#include "engine/dsp/simd/simd_path.hpp"

#include <atomic>
#include <cstdlib>

namespace brovane {
namespace {

SimdPath detect_machine() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  // Widest first, as a processor with AVX-512 also reports AVX2.
  if (__builtin_cpu_supports("avx512f")) return SimdPath::Avx512;
  if (__builtin_cpu_supports("avx2")) return SimdPath::Avx2;
  return SimdPath::Sse2;
#else
  return SimdPath::Scalar;
#endif
}

bool detect_fma() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma") != 0;
#else
  return false;
#endif
}

struct Choice {
  SimdPath machine;
  bool fma;
  const char* text;  // BROVANE_SIMD, or null
  SimdRequest request;
  SimdPath chosen;
};

const Choice& choice() {
  // A function-local static: concurrent first callers wait for one initialisation. With the
  // variable unset, the default request names no path and resolves to the machine's widest.
  static const Choice c = [] {
    Choice r{detect_machine(), detect_fma(), std::getenv("BROVANE_SIMD"), {}, SimdPath::Scalar};
    if (r.text != nullptr) r.request = simd_parse_request(r.text);
    r.chosen = simd_resolve(r.request, r.machine);
    return r;
  }();
  return c;
}

// The path in use; kUnset until first asked for (constant-initialised, so a kernel run
// from another file's start-up still finds the process's choice).
constexpr std::uint8_t kUnset = 0xff;
std::atomic<std::uint8_t> g_in_use{kUnset};

}  // namespace

SimdPath simd_machine_path() { return choice().machine; }

bool simd_machine_has_fma() { return choice().fma; }

SimdPath simd_path() {
  const std::uint8_t p = g_in_use.load(std::memory_order_relaxed);
  if (p != kUnset) return static_cast<SimdPath>(p);
  const SimdPath chosen = choice().chosen;
  // Relaxed order is enough, since the byte guards no other data and threads racing on the first
  // call compute the same choice.
  g_in_use.store(static_cast<std::uint8_t>(chosen), std::memory_order_relaxed);
  return chosen;
}

// The clamp relies on the enumerators rising with width: Avx512 on an AVX2 machine stores Avx2.
void simd_use_path(SimdPath p) {
  const SimdPath machine = simd_machine_path();
  g_in_use.store(static_cast<std::uint8_t>(p < machine ? p : machine), std::memory_order_relaxed);
}

void simd_use_chosen_path() { simd_use_path(choice().chosen); }

std::string_view simd_path_name(SimdPath p) {
  switch (p) {
    case SimdPath::Scalar: return "scalar";
    case SimdPath::Sse2: return "sse2";
    case SimdPath::Avx2: return "avx2";
    case SimdPath::Avx512: return "avx512";
  }
  return "scalar";
}

// Matches exact lower-case names. "scalar" is not in the list, so it comes back as unknown, like
// "AVX2".
SimdRequest simd_parse_request(std::string_view text) {
  for (SimdPath p : {SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    if (text == simd_path_name(p)) return {p, true};
  }
  return {std::nullopt, text == "auto"};
}

SimdPath simd_resolve(const SimdRequest& request, SimdPath machine) {
  if (!request.path) return machine;
  return *request.path < machine ? *request.path : machine;
}

std::string simd_report(const char* text, SimdPath machine, SimdPath now) {
  std::string out(simd_path_name(now));
  if (text == nullptr) return out;
  const SimdRequest request = simd_parse_request(text);
  const std::string asked = std::string("BROVANE_SIMD=") + text;
  // Tested before the path, which is empty for unknown text. "auto" passes both tests and yields
  // the bare name.
  if (!request.known) return out + " (" + asked + " names no path: auto)";
  if (request.path && *request.path > machine) {
    return out + " (" + asked + ": this processor's widest is " + std::string(simd_path_name(machine)) + ")";
  }
  return out;
}

std::string simd_path_report() {
  const Choice& c = choice();
  // Passes the path now in use, not c.chosen, so an override by simd_use_path shows.
  return simd_report(c.text, c.machine, simd_path());
}

}  // namespace brovane
