// The pictures against the processors they describe: the delay bars sit where the
// echo's repeats sound, as loud as they sound; the reverb's low envelope falls at the
// rate the reverb's 250 Hz octave decays (Schroeder integration of its impulse response).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/devices/device_table.hpp"
#include "engine/processor.hpp"
#include "panels/devices/space/space_picture_inputs.hpp"
#include "space_picture_fixture.hpp"

namespace brovane {
namespace {

using testing::device_defaults;

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 256;

// The left and right outputs for `input` (one channel, fed to both) through a device.
struct Render {
  std::vector<float> left, right;
};
Render render(std::string_view device, const ParamMap& params, const std::vector<float>& input) {
  const DeviceEntry* entry = find_device(device);
  EXPECT_NE(entry, nullptr);
  std::unique_ptr<Processor> p = entry->create();
  p->prepare(kRate, kBlock);
  p->set_params(params);
  Render out{input, input};
  const ProcessContext context;
  for (std::size_t at = 0; at < input.size(); at += kBlock) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, input.size() - at));
    p->process(out.left.data() + at, out.right.data() + at, n, context);
  }
  return out;
}

// A 2 kHz burst under a Hann window, 4 ms long: well inside the echo's loop band.
std::vector<float> burst(std::size_t length) {
  std::vector<float> x(length, 0.0f);
  const int n = static_cast<int>(0.004f * kRate);
  for (int i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
    x[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * w * std::sin(2.0 * std::numbers::pi * 2000.0 * i / kRate));
  }
  return x;
}

TEST(SpaceOffline, DelayBarsSitOnTheRepeatsOfTheEcho) {
  ParamMap params = device_defaults("delay", {{"mix", 1.0}});
  const DelayViewInput in = delay_picture_input(1, {0, 0, 992, 300}, params, 120.0, false, 1.0f);
  SpaceShapeList shapes;
  std::vector<SpaceMark> marks;
  ASSERT_TRUE(delay_view_shapes(in, shapes, marks));
  ASSERT_GE(marks.size(), 6u);
  const Render r = render("delay", params, burst(static_cast<std::size_t>(in.horizon_s * kRate)));
  const float points_per_s = (in.axis.right - in.axis.left) / static_cast<float>(in.horizon_s);
  const float dry_peak = 0.5f;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    SCOPED_TRACE(k);
    const SpaceMark& m = marks[k];
    const float centre_x = (m.left + m.right) * 0.5f;
    const double t = (centre_x - in.axis.left) / points_per_s;
    // The loudest sample within a delay time around the bar, on each side.
    const auto from = static_cast<std::size_t>(std::max(0.0, (t - 0.15) * kRate));
    const auto to = std::min(r.left.size(), static_cast<std::size_t>((t + 0.15) * kRate));
    float peak = 0.0f;
    std::size_t at = from;
    for (std::size_t i = from; i < to; ++i) {
      const float v = std::max(std::fabs(r.left[i]), std::fabs(r.right[i]));
      if (v > peak) {
        peak = v;
        at = i;
      }
    }
    // The burst's envelope peaks 2 ms after its start.
    const float measured_x = in.axis.left + points_per_s * (static_cast<float>(at) / kRate - 0.002f);
    EXPECT_NEAR(measured_x, centre_x, 1.0f);
    const float level = 20.0f * std::log10(peak / dry_peak);
    const float measured_h = std::max(std::clamp(level / 60.0f + 1.0f, 0.0f, 1.0f) * in.half_height, 1.5f);
    EXPECT_NEAR(measured_h, in.centre_y - m.top, 1.0f) << "measured " << level << " dB, drawn " << m.level_db;
  }
}

// A band-pass biquad (constant peak gain), run twice: the 250 Hz octave.
std::vector<double> octave_band(const std::vector<float>& x, double f0) {
  const double w = 2.0 * std::numbers::pi * f0 / kRate;
  const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * 1.0 * w / std::sin(w));
  const double a0 = 1.0 + alpha;
  const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
  std::vector<double> y(x.begin(), x.end());
  for (int pass = 0; pass < 2; ++pass) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : y) {
      const double out = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = out;
      v = out;
    }
  }
  return y;
}

// T60 from the Schroeder curve's fall from -5 to -25 dB.
double schroeder_t60(const std::vector<double>& band) {
  std::vector<double> energy(band.size());
  double sum = 0.0;
  for (std::size_t i = band.size(); i-- > 0;) {
    sum += band[i] * band[i];
    energy[i] = sum;
  }
  const double total = energy[0];
  auto time_at = [&](double db) {
    for (std::size_t i = 0; i < energy.size(); ++i) {
      if (10.0 * std::log10(energy[i] / total) <= db) return static_cast<double>(i) / kRate;
    }
    return static_cast<double>(energy.size()) / kRate;
  };
  return 3.0 * (time_at(-25.0) - time_at(-5.0));
}

TEST(SpaceOffline, TheLowEnvelopeFallsAsTheReverbsLowOctave) {
  struct Case {
    const char* what;
    ParamMap params;
  } cases[] = {
      {"plate", device_defaults("reverb", {{"mix", 1.0}, {"mod_depth", 0.0}})},
      {"hall", device_defaults("reverb", {{"mix", 1.0}, {"mod_depth", 0.0}, {"algo", 2.0}, {"decay_s", 1.2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReverbViewInput in = reverb_picture_input(1, {0, 0, 1044, 316}, c.params, 120.0, false, 1.0f);
    const std::vector<Vec2> low = reverb_envelope_points(in, in.low_decay_s);
    ASSERT_EQ(low.size(), 91u);
    // The drawn fall: 60 dB of height per decay time along the straight part.
    const float px_per_s = (in.plot.right - in.plot.left) / static_cast<float>(in.span_s);
    const float px_per_db = (in.plot.bottom - in.plot.top) / 60.0f;
    const double drawn_t60 = 60.0 * ((low[80].x - low[20].x) / px_per_s) / ((low[80].y - low[20].y) / px_per_db);

    std::vector<float> impulse(static_cast<std::size_t>(1.2 * in.low_decay_s * kRate), 0.0f);
    impulse[0] = 1.0f;
    const Render r = render("reverb", c.params, impulse);
    const double measured = schroeder_t60(octave_band(r.left, 250.0));
    EXPECT_NEAR(drawn_t60, in.low_decay_s, 0.02 * in.low_decay_s);
    EXPECT_NEAR(drawn_t60, measured, 0.1 * measured) << "measured " << measured;
  }
}

}  // namespace
}  // namespace brovane
