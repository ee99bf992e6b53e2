// The typed settings read the compressor's own rows: every field by its row id, the
// row defaults for missing keys and NaNs, and float conversion at the ends of the range.
#include "engine/devices/dynamics/compressor/compressor_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace brovane {
namespace {

// The settings as numbers in row order (key_listen as 0 or 1).
std::vector<double> as_numbers(const CompressorSettings& s) {
  return {s.threshold_db, s.ratio,    s.attack_ms, s.release_ms, s.knee_db,
          s.makeup_db,    s.mix,      s.range_db,  s.key_hpf_hz, s.key_listen ? 1.0 : 0.0};
}

TEST(CompressorSettings, EachFieldReadsItsRow) {
  const auto rows = compressor_rows();
  ASSERT_EQ(rows.size(), 10u);
  std::vector<double> defaults;
  for (const ParamSpec& row : rows) defaults.push_back(row.default_value);
  EXPECT_EQ(as_numbers(compressor_default_settings()), defaults);
  EXPECT_EQ(as_numbers(compressor_settings({{"not_a_row", 5.0}})), defaults);

  // Setting one row changes exactly its field; a NaN takes the row default.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string id(rows[i].id);
    std::vector<double> want = defaults;
    want[i] = rows[i].max;
    EXPECT_EQ(as_numbers(compressor_settings({{id, rows[i].max}})), want) << id;
    EXPECT_EQ(as_numbers(compressor_settings({{id, std::nan("")}})), defaults) << id;
  }
}

TEST(CompressorSettings, ValuesBeyondFloatBecomeInfinite) {
  const CompressorSettings s = compressor_settings(
      {{"threshold_db", -1e300}, {"ratio", 1e300}, {"key_listen", 0.5}, {"mix", 0.25}});
  EXPECT_EQ(s.threshold_db, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(s.ratio, std::numeric_limits<float>::infinity());
  EXPECT_FALSE(s.key_listen);  // on above 0.5
  EXPECT_EQ(s.mix, 0.25f);
}

}  // namespace
}  // namespace brovane
