/*
 * Checks the offline render of a whole rig: the front stage, which may be a voicing, a capture or
 * a learned model, followed by the cabinet blend. Output must have the input's length and timing,
 * even when converters sit around the capture. Most expected values come from a second render with
 * other settings, so the comparisons can be exact; the full cabinet is checked against a
 * convolution worked out here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/dolvek/cab/cab_ir.hpp"
#include "engine/devices/dolvek/neural/render_rig.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/dolvek/learned_fixture.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace brovane::dolvek {
namespace {

DolvekControls controls_with(std::initializer_list<std::pair<Control, float>> set) {
  DolvekControls c = dolvek_default_controls();
  for (const auto& [k, v] : set) c[k] = v;
  return c;
}

// A single tap of 1.0 makes the capture a plain wire, and the other fields are set to add no gain.
// The rate is the capture's own: one that differs from the render's brings the converters in.
Rig capture_rig(double rate) {
  Rig rig = starting_rig(RigInstrument::guitar, "linear");
  rig.tight_hz = 15.0;
  rig.push_db = 0.0;
  rig.gain_db = 0.0;
  rig.level_db = 0.0;
  rig.nam = nam_fixture::make_capture("Linear", nam_fixture::Json{{"receptive_field", 1}}, {1.0f}, rate);
  return rig;
}

TEST(RenderRig, LengthsAndTheConvertersDelayDropped) {
  const Rig rigs[] = {starting_rig(RigInstrument::guitar, "crunch"), capture_rig(48000.0), capture_rig(44100.0),
                      [] {
                        Rig r = capture_rig(48000.0);
                        r.nam.reset();
                        r.learned = learned_fixture::make_learned(learned_fixture::gru_arch(2, 4), 16);
                        return r;
                      }()};
  const DolvekControls c = controls_with({{kCabBlend, 0.0f}});
  for (const Rig& rig : rigs) {
    EXPECT_TRUE(render_rig(rig, c, {}, 48000.0f).empty());
    const std::vector<float> x = nam_fixture::test_signal(1234, 48000.0);
    EXPECT_EQ(render_rig(rig, c, x, 48000.0f).size(), x.size());
    EXPECT_EQ(render_rig(rig, c, x, 44100.0f).size(), x.size());
  }
  // A click through the pass-through capture behind converters comes out where it went in.
  const std::vector<float> y = render_rig(capture_rig(44100.0), c, device_test::impulse(600, 200), 48000.0f);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
  }
  // At these rates the bridge alone is 37 samples late, so an undropped delay would put the peak
  // near 237.
  EXPECT_EQ(peak, 200u);
  EXPECT_GT(y[peak], 0.8f);
}

TEST(RenderRig, CabinetBlendAbAndUnknownVoicings) {
  Rig rig = starting_rig(RigInstrument::guitar, "linear");
  rig.tight_hz = 15.0;
  rig.push_db = 0.0;
  rig.level_db = -6.0;
  const std::vector<float> click = device_test::impulse(2048, 0);
  const float level = std::pow(10.0f, -6.0f / 20.0f);
  // Blend 0 and 0.0005 leave the front's output, which for this rig is the 15 Hz high-pass.
  const std::vector<float> dry = render_rig(rig, controls_with({{kCabBlend, 0.0f}}), click, 48000.0f);
  EXPECT_EQ(render_rig(rig, controls_with({{kCabBlend, 0.0005f}}), click, 48000.0f), dry);
  EXPECT_NE(render_rig(rig, controls_with({{kCabBlend, 0.0006f}}), click, 48000.0f), dry);
  // The first sample of a click passes the 15 Hz high-pass almost whole, which leaves the level of
  // -6 dB, about 0.501.
  EXPECT_NEAR(dry[0], level, 1e-3f);
  // Blend 1: the dry output through the cabinet's response.
  const std::vector<float> wet = render_rig(rig, controls_with({{kCabBlend, 1.0f}}), click, 48000.0f);
  const std::vector<float> taps = design_cab_ir(rig.cab_db, 48000.0f, 1024);
  double err = 0.0, ref = 0.0;
  for (std::size_t i = 0; i < wet.size(); ++i) {
    double want = 0.0;
    // Direct convolution in doubles; k stops at i because the input before the start counts as
    // zero.
    for (std::size_t k = 0; k < taps.size() && k <= i; ++k) want += static_cast<double>(taps[k]) * dry[i - k];
    err += (wet[i] - want) * (wet[i] - want);
    ref += want * want;
  }
  // -80 dB allows an error energy of one part in 10^8, room for float rounding only.
  EXPECT_LT(10.0 * std::log10(err / ref), -80.0);
  // ab is not read; an unknown voicing plays as the third row.
  const std::vector<float> x = nam_fixture::test_signal(3000, 48000.0);
  const DolvekControls c = controls_with({{kGain, 6.0f}});
  for (RigInstrument inst : {RigInstrument::guitar, RigInstrument::bass}) {
    // These are the voicings an unknown name falls back to, one per instrument, so both renders
    // must agree bit for bit.
    Rig known = starting_rig(inst, inst == RigInstrument::guitar ? "crunch" : "driven");
    Rig unknown = known;
    unknown.voicing = "no such voicing";
    const std::vector<float> want = render_rig(known, c, x, 48000.0f);
    EXPECT_EQ(render_rig(unknown, c, x, 48000.0f), want);
    EXPECT_EQ(render_rig(known, controls_with({{kGain, 6.0f}, {kAb, 1.0f}}), x, 48000.0f), want);
  }
}

}  // namespace
}  // namespace brovane::dolvek
