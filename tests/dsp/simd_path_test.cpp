// The vector path switch: what each BROVANE_SIMD text asks for, the path it gives on
// processors of each width (never one the processor lacks), and what a benchmark reports.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/dsp/simd/simd_path.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

TEST(SimdPath, RequestsResolveToAPathTheProcessorRuns) {
  const struct {
    const char* text;
    SimdPath machine;
    SimdPath want;
    bool known;
  } cases[] = {
      {"sse2", SimdPath::Avx512, SimdPath::Sse2, true},
      {"avx2", SimdPath::Avx512, SimdPath::Avx2, true},
      {"avx512", SimdPath::Avx512, SimdPath::Avx512, true},
      {"avx512", SimdPath::Avx2, SimdPath::Avx2, true},  // falls back to the widest there is
      {"avx2", SimdPath::Sse2, SimdPath::Sse2, true},
      {"auto", SimdPath::Avx2, SimdPath::Avx2, true},
      {"", SimdPath::Avx2, SimdPath::Avx2, false},
      {"AVX2", SimdPath::Avx512, SimdPath::Avx512, false},  // names are lower case
      {"scalar", SimdPath::Avx2, SimdPath::Avx2, false},    // not a path users pick
      {"avx2 ", SimdPath::Avx512, SimdPath::Avx512, false},
  };
  for (const auto& c : cases) {
    const SimdRequest r = simd_parse_request(c.text);
    EXPECT_EQ(r.known, c.known) << "'" << c.text << "'";
    EXPECT_EQ(simd_resolve(r, c.machine), c.want) << "'" << c.text << "' on " << simd_path_name(c.machine);
  }
}

TEST(SimdPath, ReportSaysWhyAnAskedPathWasNotTaken) {
  EXPECT_EQ(simd_report(nullptr, SimdPath::Avx512, SimdPath::Avx512), "avx512");
  EXPECT_EQ(simd_report("avx2", SimdPath::Avx512, SimdPath::Avx2), "avx2");
  EXPECT_EQ(simd_report("avx512", SimdPath::Avx2, SimdPath::Avx2),
            "avx2 (BROVANE_SIMD=avx512: this processor's widest is avx2)");
  EXPECT_EQ(simd_report("fast", SimdPath::Avx2, SimdPath::Avx2),
            "avx2 (BROVANE_SIMD=fast names no path: auto)");
}

TEST(SimdPath, ChosenPathsStayWithinTheProcessor) {
  const SimdPath machine = simd_machine_path();
  for (SimdPath p : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    const testing::SimdPathScope scope(p);
    EXPECT_EQ(simd_path(), p <= machine ? p : machine) << simd_path_name(p);
    EXPECT_LE(simd_path_up_to(SimdPath::Avx2), SimdPath::Avx2);
  }
  EXPECT_EQ(
      simd_path(),
      simd_resolve(simd_parse_request(std::getenv("BROVANE_SIMD") ? std::getenv("BROVANE_SIMD") : "auto"),
                   machine));
}

}  // namespace
}  // namespace brovane
