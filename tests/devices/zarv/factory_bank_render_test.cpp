// One calibration render of every shipped Zarv preset: its level, what its category promises,
// and how it differs from its neighbours and from the initial patch.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/preset_render.hpp"
#include "engine/dsp/spectrum.hpp"
#include "tests/devices/zarv/factory_bank.hpp"

namespace brovane::zarv {
namespace factory_bank_test {

// Renders each preset of the bank twice, at rest and with macro1 raised, and judges the measured
// features by rules for level, pitch, envelope shape and distance from other sounds. The renders
// run as parallel tasks and are gathered in bank order, so one index names the same preset in the
// bank, the results and the parent list. Rule breaks are collected as text and asserted once at
// the end, so a single run reports them all.
bool tonal(const FactoryPreset& p) {
  static const std::set<std::string> kTonal = {"bass", "lead", "supersaw", "pluck", "keys",
                                               "pad",  "strings", "brass", "vocal", "synthwave"};
  return kTonal.contains(p.category) && p.name != "Hex Tom";
}

// Equal temperament around note 69 = 440 Hz: note 36 gives 440 * 2^(-33/12), about 65.4 Hz.
double note_hz(std::uint8_t note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// Whether `hz` lies within 25 cents of a half-multiple (1/2 .. 16) of the note.
bool on_a_partial(double hz, std::uint8_t note) {
  // j counts half-multiples: 1 is the octave below, 2 the note itself, 32 its 16th harmonic. At 0
  // Hz the logarithm is minus infinity, so nothing matches.
  for (int j = 1; j <= 32; ++j) {
    if (std::abs(1200.0 * std::log2(hz / (note_hz(note) * j / 2.0))) <= 25.0) return true;
  }
  return false;
}

struct Rendered {
  Features at_rest, macro1_up;
};

Rendered render_both(const FactoryPreset& p) {
  ParamMap patch;
  EXPECT_TRUE(read_json_patch(factory_bank(), patch, nlohmann::ordered_json{{"preset", p.name}}).ok());
  Rendered out{features(render_preset_patch(patch, p)), {}};
  // The patch may already hold macro1, so it is overwritten; the rest render above must come
  // first.
  patch.insert_or_assign("macro1", 1.0);
  out.macro1_up = features(render_preset_patch(patch, p));
  return out;
}

// One render of every preset (and one with macro1 up), every rule checked on it; the
// failure lists each preset that breaks one.
TEST(ZarvBank, EveryPresetIsLevelledSoundsItsCategoryAndDiffers) {
  // FFTW's planner is not thread-safe by default, so this has to run before the tasks start.
  fftw_planner_thread_safe_once();
  std::vector<std::future<Rendered>> jobs;
  for (const FactoryPreset& p : bank()) jobs.push_back(std::async(std::launch::async, render_both, std::cref(p)));
  std::vector<Rendered> r;
  for (auto& j : jobs) r.push_back(j.get());
  FactoryPreset initial{"initial patch", "bass", "", {}, {}};
  const Features blank_low = features(render_preset_patch({}, FactoryPreset{"", "lead", "", {"bass"}, {}}));
  const Features blank = features(render_preset_patch({}, initial));

  std::vector<std::string> broken;
  const auto fault = [&broken](const FactoryPreset& p, const std::string& what) { broken.push_back(p.name + ": " + what); };
  for (std::size_t i = 0; i < bank().size(); ++i) {
    const FactoryPreset& p = bank()[i];
    const Features& f = r[i].at_rest;
    if (!f.finite || f.level.lufs < -70.0) fault(p, "silent or not finite");
    // A level passes in one of two ways: loudness within 0.5 of the goal with the peak at or below
    // -0.8 dB, or the peak within 0.2 dB of its ceiling while loudness may fall short, down to -30
    // LUFS.
    const bool loudness_set = std::abs(f.level.lufs - kPresetLufs) <= 0.5 && f.level.peak_db <= -0.8;
    const bool peak_set = std::abs(f.level.peak_db - kPresetPeakCeilingDb) <= 0.2 && f.level.lufs >= -30.0 &&
                          f.level.lufs <= kPresetLufs + 0.5;
    if (!loudness_set && !peak_set) {
      fault(p, "level " + std::to_string(f.level.lufs) + " LUFS, peak " + std::to_string(f.level.peak_db) + " dBFS");
    }
    if (distance(r[i].at_rest, r[i].macro1_up) < 1.0) fault(p, "macro1 changes nothing");
    const Features& initial_render = preset_render_note(p) == 36 ? blank_low : blank;
    if (distance(f, initial_render) < 3.0) fault(p, "sounds like the initial patch");
    if (tonal(p) && !on_a_partial(f.partial_hz, preset_render_note(p))) {
      fault(p, "strongest partial " + std::to_string(f.partial_hz) + " Hz is off the note");
    }
    const std::size_t onset = static_cast<std::size_t>(std::max_element(f.envelope.begin(), f.envelope.end()) - f.envelope.begin());
    // Envelope frames are 20 ms apart, so 1.4 s is frame 70. An envelope that ends earlier counts
    // as decayed.
    const auto decayed = [&](double seconds, double db) {
      const std::size_t at = static_cast<std::size_t>(seconds / 0.02);
      return at >= f.envelope.size() || f.envelope[at] <= -db;
    };
    if (p.category == "drums" && !decayed(1.4, 20.0)) fault(p, "drum still sounding 1.4 s in");
    if ((p.category == "pluck" || p.category == "bell") && !decayed(1.4, 12.0)) fault(p, "still sounding 1.4 s in");
    if (p.category == "pad" || p.category == "drone") {
      // 4.0 s is frame 200, so the loop covers frames 175 to 199, the last half second before it.
      // The envelope must be at least 200 frames long.
      const std::size_t end = static_cast<std::size_t>(4.0 / 0.02);
      for (std::size_t k = end - 25; k < end; ++k) {
        if (f.envelope[k] < -10.0) {
          fault(p, "falls away during the hold");
          break;
        }
      }
      if (p.category == "pad") {
        std::size_t k = 0;
        while (k < f.envelope.size() && f.envelope[k] < -6.0) ++k;
        // k is the first frame at -6 dB or above: frames 0 and 1 (0 and 20 ms) fail, frame 2 (40
        // ms) passes.
        if (k * 20 < 30) fault(p, "reaches full level within 30 ms");
      }
    }
    (void)onset;
    // Looking only at earlier presets compares each pair once. Presets of different categories are
    // compared only when the earlier one is the parent.
    for (std::size_t j = 0; j < i; ++j) {
      const bool related = bank()[j].category == p.category || parents_in_text()[i] == bank()[j].name;
      if (related && distance(f, r[j].at_rest) < 3.0) fault(p, "sounds like " + bank()[j].name);
    }
  }
  std::string list;
  for (const std::string& b : broken) list += "\n  " + b;
  EXPECT_TRUE(broken.empty()) << broken.size() << " rule breaks:" << list;
}

}  // namespace factory_bank_test
}  // namespace brovane::zarv
