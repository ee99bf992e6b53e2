// Every recipe row, rendered at the first, middle and last frame, against its 64-bit
// reference: the Bessel expansion for two-operator fm without feedback, a 64-bit
// transform of the cycle for the other waveform rows, the sums themselves for the rows
// that place partials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"
#include "tests/devices/zarv/recipe_reference.hpp"

namespace brovane::zarv {
namespace recipe_rows_test {

using recipe_reference::Bins;

std::vector<std::complex<float>> rendered(const WavetableRecipe& row, float pos) {
  std::vector<std::complex<float>> bins(kRecipeBins);
  EXPECT_TRUE(render_recipe(row.kind, row.numbers, pos, bins));
  return bins;
}

bool two_operators_without_feedback(const WavetableRecipe& row) {
  return row.kind == "fm" && row.numbers[3] <= 0.0f && row.numbers[5] == 0.0f;
}

Bins reference(const WavetableRecipe& row, float pos) {
  if (two_operators_without_feedback(row)) {
    const auto& p = row.numbers;
    const double index = p[2] < 0 ? -p[2] : p[2] * static_cast<double>(pos);
    return recipe_reference::fm_bessel(p[0], p[1], index);
  }
  return recipe_reference::render(row.kind, row.numbers, pos);
}

// The largest difference over bins 1..1023 as a fraction of the reference's largest bin.
double relative_error(const std::vector<std::complex<float>>& got, const Bins& want, std::size_t* worst) {
  double peak = 0, err = 0;
  for (std::size_t k = 1; k < kRecipeBins; ++k) peak = std::max(peak, std::abs(want[k]));
  for (std::size_t k = 1; k < kRecipeBins; ++k) {
    const double e = std::abs(std::complex<double>(got[k]) - want[k]);
    if (e > err) {
      err = e;
      *worst = k;
    }
  }
  return peak > 0 ? err / peak : err;
}

void check_rows(std::size_t first, std::size_t end) {
  for (std::size_t r = first; r < end; ++r) {
    const WavetableRecipe& row = WAVETABLE_RECIPES[r];
    for (float pos : {0.0f, 0.5f, 1.0f}) {
      const auto got = rendered(row, pos);
      std::size_t worst = 0;
      const double err = relative_error(got, reference(row, pos), &worst);
      EXPECT_LE(err, 1e-4) << "row " << r << " " << row.name << " (" << row.kind << ") at " << pos
                           << ": worst bin " << worst;
      EXPECT_EQ(got[0], std::complex<float>(0.0f, 0.0f)) << "row " << r << " wrote DC";
    }
  }
}

// In groups of about a fifth of the table, so that a failure names its neighbourhood and no
// single test runs long.
TEST(RecipeRows, AnalogSyncAndDigitalRowsMatchTheirReferences) { check_rows(0, 28); }
TEST(RecipeRows, SpectralAndEvolvingRowsMatchTheirReferences) { check_rows(28, 51); }
TEST(RecipeRows, VocalAndFmRowsMatchTheirReferences) { check_rows(51, 75); }
TEST(RecipeRows, GrowlAndMetallicRowsMatchTheirReferences) { check_rows(75, 95); }
TEST(RecipeRows, OrganNoiseAndChiptuneRowsMatchTheirReferences) { check_rows(95, 108); }

}  // namespace recipe_rows_test
}  // namespace brovane::zarv
