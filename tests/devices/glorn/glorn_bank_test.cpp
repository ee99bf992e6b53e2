// Glorn's shipped factory bank: the text's layout, every preset's settings against the
// bank's coverage rule, each preset's phrase rendered once (loudness, peak, sleep, what
// its category promises, and that no two sound alike), and lookups by name and word.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/devices/dynamics/limiter/integrated_loudness.hpp"
#include "engine/devices/glorn/glorn_param_text.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/devices/glorn/glorn_phrase.hpp"
#include "engine/devices/glorn/glorn_presets.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/dsp/spectrum.hpp"

namespace brovane::glorn_bank_test {
namespace {

// Checks the factory bank from the cheapest evidence to the dearest: the raw text and parsed
// fields, then the settings, then rendered sound. Settings are read through value(), which goes by
// the parameter row and not straight to the preset's map. For sound, measure() renders a preset's
// phrase once and reduces it to a PhraseMeasure, on which the loudness, category and pairwise
// checks all work. The last two tests exercise the level search and the name lookup against the
// same bank.
std::span<const GlornPreset> bank() { return glorn_factory_presets(); }

// The row pointer is dereferenced unchecked, so the name must be that of an existing parameter
// row.
double value(const GlornPreset& p, std::string_view name) { return glorn_param_default(p.params, *glorn_param_row(name)); }

TEST(GlornBank, TextLayoutCountsAndNames) {
  const std::string_view text = glorn::embedded_glorn_presets_text();
  ASSERT_TRUE(glorn_factory_bank().message.empty()) << glorn_factory_bank().message;
  ASSERT_EQ(bank().size(), 138u);

  std::size_t lines = 0, inherits = 0, patterns = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n') continue;
    ++lines;
    EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "line " << lines << " ends without CR LF";
    // At the final newline this equals the text's size, where substr still gives an empty view, so
    // no bounds check is needed. Markers are counted only right after a newline, which means one
    // on the very first line would not count.
    const std::size_t next = at + 1;
    if (text.substr(next).starts_with("@ ")) ++inherits;
    if (text.substr(next).starts_with("seq:")) ++patterns;
  }
  EXPECT_TRUE(text.ends_with("\r\n"));
  EXPECT_EQ(inherits, 8u);
  EXPECT_EQ(patterns, 14u);
  // The opening comment says who writes the level field.
  EXPECT_NE(text.substr(0, 400).find("level_db) is written by the loudness calibration"), std::string_view::npos);

  // Categories in order, with their counts.
  const std::vector<std::pair<std::string, std::size_t>> want = {
      {"bass", 31}, {"lead", 19}, {"brass", 10}, {"keys", 8}, {"pad", 10},  {"sequence", 14},
      {"arp", 10},  {"sync", 8},  {"fx", 10},    {"perc", 8}, {"modern", 10}};
  // Run lengths of neighbouring presets with the same category. A category that came back later
  // would open a second run, so one comparison checks the order, the grouping and the counts,
  // which add up to the 138 presets above.
  std::vector<std::pair<std::string, std::size_t>> runs;
  for (const GlornPreset& p : bank()) {
    if (runs.empty() || runs.back().first != p.category) runs.push_back({p.category, 0});
    ++runs.back().second;
  }
  EXPECT_EQ(runs, want);

  std::set<std::string> keys;
  for (const GlornPreset& p : bank()) {
    SCOPED_TRACE(p.name);
    // Compares search keys and not the names themselves, since two names that differ as text could
    // still reduce to one key and be indistinguishable to a lookup.
    EXPECT_TRUE(keys.insert(zarv::preset_search_key(p.name)).second) << "two names with one search key";
    EXPECT_EQ(p.tags.size(), 4u);
    for (const std::string& tag : p.tags) {
      EXPECT_TRUE(std::none_of(tag.begin(), tag.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << tag;
    }
    EXPECT_GT(p.about.size(), 20u);
    EXPECT_TRUE(p.about.ends_with('.'));
    ASSERT_TRUE(p.params.contains("level_db"));
    EXPECT_GE(p.params.at("level_db"), -36.0);
    EXPECT_LE(p.params.at("level_db"), 12.0);
    // Holds both ways: sequence presets run the sequencer and no other category does. The arp
    // check below is one-way, so a preset of another category may use the arpeggiator.
    EXPECT_EQ(value(p, "seq_on") == 1, p.category == "sequence");
    if (p.category == "arp") EXPECT_EQ(value(p, "arp_on"), 1);
    if (p.category == "sync") {
      EXPECT_EQ(value(p, "osc2_sync"), 1);
      // Osc 2 tuned apart, or swept by a matrix row.
      bool swept = false;
      for (int row = 1; row <= 6; ++row) {
        // A row aimed at the target but with amount 0 moves nothing, so it does not count as a
        // sweep.
        swept |= value(p, "mod" + std::to_string(row) + "_dst") == 2 && value(p, "mod" + std::to_string(row) + "_amount") != 0;
      }
      EXPECT_TRUE(swept || value(p, "osc2_semi") != 0 || value(p, "osc2_octave") != 2);
    }
  }

  const std::vector<std::pair<std::string, std::string>> named = {
      {"Rubber Funk", "bass"},     {"Long Solo", "lead"},   {"Brass Stab", "brass"},  {"Glass Pluck", "keys"},
      {"Duo Haze", "pad"},         {"Berlin Night Train", "sequence"},               {"Spiral Arp", "arp"},
      {"Sync Tear", "sync"},       {"Laser Zap", "fx"},     {"Analog Kick", "perc"},  {"Wobble Machine", "modern"},
      {"Hearth Organ", "keys"},    {"Clav Bite", "keys"},   {"Acid Wire", "bass"},    {"Elastic Thumb", "bass"}};
  for (const auto& [name, category] : named) {
    const auto found = std::find_if(bank().begin(), bank().end(), [&](const GlornPreset& p) { return p.name == name; });
    ASSERT_NE(found, bank().end()) << name;
    EXPECT_EQ(found->category, category) << name;
  }
}

TEST(GlornBank, SettingsCoverEveryChoiceAndNoTwoMapsAreEqual) {
  // Each (row, value) pair must be used by some preset, where the row is audible.
  const auto used = [](auto&& test) { return std::any_of(bank().begin(), bank().end(), test); };
  // The exact comparison of doubles is sound here because the rows asked about hold small
  // whole-number choices. The audible predicate rejects presets that store the choice but never
  // let it be heard, such as a sub wave with the sub mixed at 0.
  const auto uses = [&](std::string_view row, double v, auto&& audible) {
    return used([&](const GlornPreset& p) { return value(p, row) == v && audible(p); });
  };
  const auto always = [](const GlornPreset&) { return true; };
  for (double v : {0.0, 1.0, 2.0, 3.0}) {
    EXPECT_TRUE(uses("slope", v, always)) << "slope " << v;
    EXPECT_TRUE(uses("keytrack", v, always)) << "keytrack " << v;
  }
  for (double v : {0.0, 1.0}) {
    EXPECT_TRUE(uses("sub_wave", v, [](const GlornPreset& p) { return value(p, "mix_sub") > 0; })) << "sub " << v;
    EXPECT_TRUE(uses("noise_type", v, [](const GlornPreset& p) { return value(p, "mix_noise") > 0; })) << "noise " << v;
    EXPECT_TRUE(uses("voicing", v, always)) << "voicing " << v;
    // Curve and mode shape the glide, so they count as used only where the glide time is above 0.
    const auto gliding = [](const GlornPreset& p) { return value(p, "glide_ms") > 0; };
    EXPECT_TRUE(uses("glide_curve", v, gliding)) << "glide curve " << v;
    EXPECT_TRUE(uses("glide_mode", v, gliding)) << "glide mode " << v;
  }
  // True if one of the six matrix rows with a nonzero amount has this source and this destination.
  // A negative argument matches anything: routed(p, -1, 3) asks for destination 3 from whichever
  // source, routed(p, 1, -1) for source 1 going anywhere.
  const auto routed = [](const GlornPreset& p, int src, int dst) {
    for (int row = 1; row <= 6; ++row) {
      const std::string m = "mod" + std::to_string(row);
      if (value(p, m + "_amount") == 0) continue;
      if ((src < 0 || value(p, m + "_src") == src) && (dst < 0 || value(p, m + "_dst") == dst)) return true;
    }
    return false;
  };
  for (int dst = 1; dst <= 8; ++dst) EXPECT_TRUE(used([&routed, dst](const GlornPreset& p) { return routed(p, -1, dst); })) << dst;
  // A shape counts only when its own LFO drives an active matrix row; source 1 pairs with lfo1 and
  // source 2 with lfo2. A shape set on an unrouted LFO is not coverage.
  for (double shape = 0; shape <= 6; ++shape) {
    EXPECT_TRUE(used([&](const GlornPreset& p) {
      return (value(p, "lfo1_shape") == shape && routed(p, 1, -1)) || (value(p, "lfo2_shape") == shape && routed(p, 2, -1));
    })) << "lfo shape "
        << shape;
  }
  EXPECT_TRUE(used([&routed](const GlornPreset& p) { return value(p, "osc3_lfo") == 1 && routed(p, 3, -1); }));
  EXPECT_TRUE(used([](const GlornPreset& p) { return value(p, "feedback") > 0; }));
  EXPECT_TRUE(used([](const GlornPreset& p) { return value(p, "fenv_loop") == 1 || value(p, "aenv_loop") == 1; }));
  EXPECT_TRUE(used([](const GlornPreset& p) { return value(p, "delay_on") == 1 && value(p, "delay_sync") > 0; }));
  EXPECT_TRUE(used([](const GlornPreset& p) { return value(p, "delay_on") == 1 && value(p, "delay_sync") == 0; }));
  EXPECT_TRUE(used([](const GlornPreset& p) { return value(p, "spring_on") == 1; }));
  EXPECT_TRUE(used([](const GlornPreset& p) { return value(p, "out_drive") > 0; }));
  EXPECT_TRUE(used([](const GlornPreset& p) { return value(p, "bass_comp") == 1; }));

  std::map<ParamMap, std::string> seen;
  for (const GlornPreset& p : bank()) {
    ParamMap m = p.params;
    // The level is set by calibration, so two presets that differ in it alone are still treated as
    // duplicates.
    m.erase("level_db");
    // On a collision emplace keeps the earlier entry, so the failure message can name the preset
    // that had these settings first.
    const auto [at, fresh] = seen.emplace(m, p.name);
    EXPECT_TRUE(fresh) << p.name << " has the settings of " << at->second;
  }
}

// What the distinctness and category checks read of one phrase.
constexpr std::size_t kWindow = 2400;  // 50 ms
constexpr int kBands = 27;             // 1/3 octaves, 40 Hz .. 16 kHz

// The figures that stand for one rendered phrase. Bands and contour are both in dB and bounded
// below, which lets rms_difference compare them between presets without near-silence dominating
// the result.
struct PhraseMeasure {
  double lufs = 0.0, peak = 0.0;
  bool fell_asleep = false;
  double asleep_s = 0.0;
  std::array<double, kBands> bands{};  // dB under the total
  std::vector<double> contour;         // dB per 50 ms, floored 60 dB under the peak
  std::size_t step_moves = 0, pitches = 0;
};

// Steps of a third of an octave, with 1 kHz at index 14. Index 2 gives 1000 * 2^-4 = 62.5 Hz,
// index 0 about 39.4 Hz and index 26 exactly 16 kHz.
double band_centre(int k) { return 1000.0 * std::exp2((k - 14) / 3.0); }

// Takes one FFT of the whole phrase per channel, zero-padded to a power of two, and sums the power
// bins into bands. Each band is given relative to the sum of the bands, so a plain gain change
// leaves the result as it was and only the tone colour counts. The length comes from the left
// channel, so the right must not be longer than the padded size.
std::array<double, kBands> third_octaves(const GlornPhraseRender& r) {
  std::size_t n = 1;
  while (n < r.left.size()) n <<= 1;
  // FFTW's planner shares global state between threads, so this has to come before the plan is
  // made.
  fftw_planner_thread_safe_once();
  std::vector<double> in(n);
  std::vector<fftw_complex> out(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
  std::vector<double> power(n / 2 + 1, 0.0);
  for (const std::vector<float>* channel : {&r.left, &r.right}) {
    // Clears the previous channel's samples, so the padding after the copy is zero again.
    std::fill(in.begin(), in.end(), 0.0);
    std::copy(channel->begin(), channel->end(), in.begin());
    fftw_execute(plan);
    // Power is added and not amplitude, so left and right in opposite phase do not cancel.
    for (std::size_t i = 0; i < power.size(); ++i) power[i] += out[i][0] * out[i][0] + out[i][1] * out[i][1];
  }
  fftw_destroy_plan(plan);
  std::array<double, kBands> bands{};
  double total = 0.0;
  for (int k = 0; k < kBands; ++k) {
    // Edges lie a sixth of an octave either side of the centre, so neighbouring bands meet. The
    // bin range is half-open, which keeps a bin on a shared edge from being counted twice.
    const double lo = band_centre(k) * std::exp2(-1.0 / 6.0), hi = band_centre(k) * std::exp2(1.0 / 6.0);
    const auto bin = [&](double f) { return static_cast<std::size_t>(f * static_cast<double>(n) / kGlornPhraseRate); };
    for (std::size_t i = bin(lo); i < bin(hi) && i < power.size(); ++i) bands[k] += power[i];
    total += bands[k];
  }
  // The tiny offset keeps the logarithm finite for an empty band. The floor makes all bands more
  // than 80 dB down equal: a share of 1e-9 would be -90 dB and becomes -80.
  for (double& b : bands) b = std::max(10.0 * std::log10(b / total + 1e-30), -80.0);
  return bands;
}

// Renders the phrase with a 12 second allowance for the sound to die away, then derives every
// figure from that single render.
PhraseMeasure measure(const GlornPreset& p) {
  const GlornPhraseRender r = render_glorn_phrase(p.params, p.category, 12 * static_cast<std::size_t>(kGlornPhraseRate));
  PhraseMeasure m;
  m.lufs = glorn_phrase_lufs(r);
  for (std::size_t i = 0; i < r.left.size(); ++i) m.peak = std::max({m.peak, std::abs(double{r.left[i]}), std::abs(double{r.right[i]})});
  m.fell_asleep = r.fell_asleep;
  m.asleep_s = static_cast<double>(r.asleep_after) / kGlornPhraseRate;
  m.bands = third_octaves(r);
  // Whole windows only; a remainder shorter than 50 ms at the end is dropped.
  for (std::size_t at = 0; at + kWindow <= r.left.size(); at += kWindow) {
    double sum = 0.0;
    for (std::size_t i = at; i < at + kWindow; ++i) sum += double{r.left[i]} * r.left[i] + double{r.right[i]} * r.right[i];
    // Mean square over both channels, hence the factor 2. A steady 0.1 in left and right gives
    // 0.01, which is -20 dB.
    m.contour.push_back(10.0 * std::log10(sum / (2.0 * kWindow) + 1e-30));
  }
  const double top = *std::max_element(m.contour.begin(), m.contour.end());
  // Everything further down than 60 dB counts as the same silence, so tails that differ only far
  // below hearing do not set two presets apart.
  for (double& c : m.contour) c = std::max(c, top - 60.0);
  std::set<long> heard;
  for (std::size_t b = 0; b < r.steps.size(); ++b) {
    if (r.steps[b] < 0) continue;
    // A move needs two neighbouring entries that are both non-negative and differ. Steps 0, 1, -1,
    // 2 give one move, since the change across the negative entry is not counted.
    if (b > 0 && r.steps[b - 1] >= 0 && r.steps[b] != r.steps[b - 1]) ++m.step_moves;
    // Rounding to whole numbers keeps slightly detuned versions of a pitch from counting as
    // separate ones.
    heard.insert(std::lround(r.pitches[b]));
  }
  m.pitches = heard.size();
  return m;
}

// Root mean square of the differences over the length both spans share; whatever the longer one
// has beyond that is ignored. Differences of 6, 0, 0, 0 give sqrt(36 / 4) = 3. At least one shared
// value is needed, since the count is the divisor.
double rms_difference(std::span<const double> a, std::span<const double> b) {
  const std::size_t n = std::min(a.size(), b.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(n));
}

// One render per preset, every check on it: the calibrated loudness, no overs, sleep
// after the last note, the category's shape, and each pair of presets apart.
TEST(GlornBank, EveryPhraseIsLevelledSoundsItsCategoryAndDiffers) {
  std::vector<PhraseMeasure> measures;
  for (const GlornPreset& p : bank()) {
    SCOPED_TRACE(p.name);
    // The reference is good only until the next emplace_back, which may move the vector's storage,
    // so it must not outlive this pass of the loop.
    const PhraseMeasure& m = measures.emplace_back(measure(p));
    EXPECT_NEAR(m.lufs, kGlornPhraseLufs, 0.5);
    EXPECT_LE(m.peak, 1.0);
    EXPECT_TRUE(m.fell_asleep) << "still sounding 12 s after the last note-off";
    const double top = *std::max_element(m.contour.begin(), m.contour.end());
    if (p.category == "perc") {
      // Eight windows of 50 ms cover the first 400 ms, and contour[8] is the window right after
      // them. The phrase must therefore fill at least nine windows.
      const double hit = *std::max_element(m.contour.begin(), m.contour.begin() + 8);
      EXPECT_LE(m.contour[8], hit - 24.0) << "perc still sounding 400 ms into the hit";
    }
    if (p.category == "pad") EXPECT_LE(m.contour[1], top - 6.0) << "pad at full level 50 ms in";
    if (p.category == "bass") {
      const int fundamental = 2;  // the 63 Hz band holds note 36
      // Note 36 is about 65.4 Hz and this band runs from about 55.7 to 70.2 Hz. It need not be the
      // strongest band, only within 10 dB of it.
      EXPECT_GE(m.bands[fundamental], *std::max_element(m.bands.begin(), m.bands.end()) - 10.0);
    }
    if (p.category == "arp" || p.category == "sequence") {
      EXPECT_GE(m.step_moves, 8u);
      EXPECT_GE(m.pitches, 2u);
    }
  }
  // Measures were added in bank order, so an index here is also the index into bank(). Each pair
  // is compared once, 138 * 137 / 2 = 9453 comparisons, with no further rendering.
  for (std::size_t a = 0; a < measures.size(); ++a) {
    for (std::size_t b = a + 1; b < measures.size(); ++b) {
      const double spectrum = rms_difference(measures[a].bands, measures[b].bands);
      const double contour = rms_difference(measures[a].contour, measures[b].contour);
      // Taking the larger of the two means a pair passes if it differs by 3 dB in either tone
      // colour or loudness over time; it need not differ in both.
      EXPECT_GE(std::max(spectrum, contour), 3.0) << bank()[a].name << " and " << bank()[b].name << " sound alike";
    }
  }
}

// The calibration's level search: from far off it lands within 0.1 LU, and from a level
// the bank already holds it stays put, so levelling twice changes nothing.
TEST(GlornBank, LevelFitLandsOnTheLoudnessAndKeepsALevelledPreset) {
  for (const char* name : {"Acid Wire", "Noise Riser", "Spiral Arp"}) {
    SCOPED_TRACE(name);
    const GlornPreset& p = *find_glorn_preset(bank(), name).value();
    const double shipped = p.params.at("level_db");
    const GlornLevelFit again = fit_glorn_level(p.params, p.category, shipped);
    EXPECT_TRUE(again.within);
    // Exact equality is intended: a starting level that already meets the target must come back
    // untouched, not merely close.
    EXPECT_EQ(again.level_db, shipped);
    // Starts from the lowest level the layout test allows, so the search has to travel.
    const GlornLevelFit far = fit_glorn_level(p.params, p.category, -36.0);
    EXPECT_TRUE(far.within);
    EXPECT_NEAR(far.lufs, kGlornPhraseLufs, 0.1);
    EXPECT_NEAR(far.level_db, shipped, 0.25);
  }
}

// Success and failure are compared as one string, the found name or the full message, so the order
// and number of suggestions are fixed too and change when presets are added or retagged. One close
// match is not always an answer: "slap" only gets Elastic Thumb suggested, while "berlin" resolves
// to Berlin Night Train. Case and hyphens do not matter, as "rubber-funk" shows.
TEST(GlornBank, LookupsFindShippedPresets) {
  struct Case {
    const char* query;
    std::string answer;  // a name, or the whole message
  } cases[] = {
      {"acid", "no Glorn preset 'acid'. Close: Acid Wire, Acid Square, Warehouse Acid"},
      {"a", "no Glorn preset 'a'. Close: Elastic Thumb, Acid Wire, Acid Square, Pedal Floor, Sharktooth Growl, "
            "Pluck Bass, Fat Unison, Octave Jumper"},
      {"eerie noise", "no Glorn preset 'eerie noise'. Close: Mono Theremin, Swamp Mist, Desert Wind, Noise Riser, "
                      "Static Sweep, Synth Snare, Noise Tick"},
      {"slap", "no Glorn preset 'slap'. Close: Elastic Thumb"},
      {"slap!", "no Glorn preset 'slap!' (glorn_presets lists them)"},
      {"ab cd", "no Glorn preset 'ab cd' (glorn_presets lists them)"},
      {"éé", "no Glorn preset 'éé' (glorn_presets lists them)"},
      {"", "no Glorn preset '' (glorn_presets lists them)"},
      {"   ", "no Glorn preset '   ' (glorn_presets lists them)"},
      {"rubber-funk", "Rubber Funk"},
      {"RUBBER FUNK", "Rubber Funk"},
      {"glorn organ", "Hearth Organ"},
      {"clavinet bite", "Clav Bite"},
      {"berlin", "Berlin Night Train"},
  };
  for (const Case& c : cases) {
    const OrMessage<const GlornPreset*> found = find_glorn_preset(bank(), c.query);
    EXPECT_EQ(found ? found.value()->name : found.message(), c.answer) << c.query;
  }
}

}  // namespace
}  // namespace brovane::glorn_bank_test
