// The generic panel's views drawn from the taps the seven effect-unit devices left after
// rendering a signal: the marks read the devices' own live values back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/zarv/voice/filter_response.hpp"
#include "engine/devices/zarv/fx/dist_shape.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/fx/generic_panel.hpp"
#include "panels/fx/generic_views.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::generic_live_test {
namespace {

using device_test::Stereo;

constexpr Rect kView{0, 0, 600, 300};
// The plot is 572 by 256 points, centred on x 300. The literals 278, 256 and 300 in the tests
// below come from these edges.
constexpr Rect kPlot{14, 22, 586, 278};
constexpr Rgba kWhite = Rgba::hex(0xffffff);

// The device run over `in` in 256-frame blocks with `params`; its tap is left as it was.
std::shared_ptr<MeterTap> rendered(std::string_view id, const ParamMap& params, Stereo in, const Stereo* key = nullptr) {
  // The processor dies when this function returns; the shared tap outlives it and keeps the values
  // left by the last block. Where a signal ends therefore decides what a test reads.
  std::unique_ptr<Processor> p = create_builtin_processor(id);
  p->prepare(48000.0f, 1024);
  p->set_params(params);
  device_test::run_blocks(in, {256}, key, [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
  });
  return p->meter_tap();
}

// Draws one generic view from a finished tap. The constructor already paints a frame, so a test
// can inspect the recording at once. The draw callback captures this, so a bench must stay where
// it was built.
struct LiveBench : testing::Bench {
  LiveBench(std::string_view id_, const ParamMap& params, std::shared_ptr<MeterTap> tap_)
      : Bench(id_, {600, 300}), id(id_), tap(std::move(tap_)) {
    // The editor gets the same parameters the device ran with, so that the view and the tap
    // describe one setting.
    for (const auto& [name, value] : params) editor.set_value(name, value);
    draw = [this](EditorSurface& e, Ui& ui) {
      const FxPanelContext ctx{e.now(), &e, make_fx_context("plugin", 48000.0), nullptr, 0.25, true};
      Painter p = ui.painter().with_clip(kView.shrink(1.0f));
      draw_generic_view(ctx, p, id, GenericViewFrame{kView, kPlot, kGenericAccent, true}, tap.get());
    };
    frames(1);
  }
  const PaintRecorder& rec() const { return h.painted(); }
  // Picks out a curve by its exact point count and stroke width, skipping closed paths. The tests
  // tell curves apart this way, so a change to a view's point count has to be made here too.
  std::vector<const DrawOp*> paths(std::size_t n, float width) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Path)) {
      if (op->points.size() == n && op->stroke.width == width && !op->closed) out.push_back(op);
    }
    return out;
  }
  std::string id;
  std::shared_ptr<MeterTap> tap;
};

// A kick (a falling 50 Hz sine burst) on every beat and a hat (a noise tick) between, at
// 120 BPM.
Stereo kick_and_hat(std::size_t n) {
  std::vector<float> x(n, 0.0f);
  const std::vector<float> hat = device_test::noise(n, 0.15, 9);
  for (std::size_t i = 0; i < n; ++i) {
    // 24000 samples are half a second at 48 kHz, one beat at 120 BPM. Time restarts on each beat,
    // and by its end the burst has decayed to e^-6, about 0.25%.
    const std::size_t beat = i % 24000;
    const double t = static_cast<double>(beat) / 48000.0;
    x[i] = static_cast<float>(0.8 * std::exp(-t * 12.0) * std::sin(2.0 * 3.14159265358979 * 50.0 * t));
    // Shifted by half a beat: off is 0 at sample 12000, so the hat falls midway between kicks and
    // fades out linearly over 600 samples, 12.5 ms.
    const std::size_t off = (i + 12000) % 24000;
    if (off < 600) x[i] += hat[i] * static_cast<float>(1.0 - off / 600.0);
  }
  return Stereo(x);
}

// A saw line plucked on each eighth, falling 4 semitones between notes.
Stereo plucked_saw(std::size_t n) {
  std::vector<float> x(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t note = i / 12000, at = i % 12000;
    // Four notes step down from 220 Hz to about 174.6, 138.6 and 110 Hz, then the pattern repeats.
    const double hz = 220.0 * std::exp2(-(static_cast<double>(note % 4) * 4.0) / 12.0);
    // The phase is accumulated rather than computed from i, so it stays continuous when the pitch
    // changes between notes.
    phase += hz / 48000.0;
    phase -= std::floor(phase);
    x[i] = static_cast<float>((2.0 * phase - 1.0) * 0.6 * std::exp(-static_cast<double>(at) / 4800.0));
  }
  return Stereo(x);
}

// Levels 3 to 5 of the tap are the three band gains, and each must appear as a signed label with
// one decimal.
TEST(GenericLive, OttGainLabelsShowTheBandGains) {
  const ParamMap params{{"amount", 1.0}};
  // Ends just after a kick.
  std::shared_ptr<MeterTap> tap = rendered("ott", params, kick_and_hat(25200));
  LiveBench b("ott", params, tap);
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < 3; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", static_cast<double>(tap->level(3 + k)));
    texts.emplace_back(text);
  }
  for (const std::string& text : texts) {
    // Two bands may round to the same text, so each label is expected as often as it occurs in the
    // list, not exactly once.
    EXPECT_EQ(b.rec().texts(text).size(), static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text)))
        << text;
  }
  // Guards against an idle device, whose near-zero gains would match their labels and prove
  // little.
  EXPECT_GT(std::fabs(tap->level(3)) + std::fabs(tap->level(4)), 1.0f);  // the hat lifted, the kick squeezed
}

// The expected curve is recomputed with the filter's own response function at the cutoff the
// device left in level 0, then compared at both ends and the middle.
TEST(GenericLive, AutowahWhiteCurveSitsAtTheCutoff) {
  std::shared_ptr<MeterTap> tap = rendered("autowah", {}, plucked_saw(30000));
  const float now = tap->level(0);
  ASSERT_GT(now, 350.0f);  // opened by the pluck
  LiveBench b("autowah", {}, tap);
  const auto white = b.paths(141, 2.0f);
  ASSERT_EQ(white.size(), 1u);
  EXPECT_EQ(white[0]->stroke.colour, kWhite);
  for (std::size_t i : {0u, 70u, 140u}) {
    // The frequency axis is logarithmic over three decades: points 0, 70 and 140 stand for 20,
    // about 632 and 20000 Hz.
    const double f = 20.0 * std::pow(1000.0, i / 140.0);
    const float r = zarv::zarv_filter_response({zarv::kBandPass, now, 0.55f, 0.0f, 0.0f, 1.0f}, 48000.0f,
                                               static_cast<float>(f));
    // Responses from -36 to 24 fill the plot's height and are clamped beyond it; a response of 0
    // lands at 278 - 256 * 0.6 = 124.4.
    EXPECT_NEAR(white[0]->points[i].y, 278.0f - 256.0f * std::clamp((r + 36.0f) / 60.0f, 0.0f, 1.0f), 1e-3f);
  }
}

TEST(GenericLive, BarViewsDotSitsAtThePresentGain) {
  // Declared outside the table because the pump row keeps a pointer to it as its key signal; the
  // gater row runs without a key.
  const Stereo kick = kick_and_hat(30000);
  const Stereo chord(device_test::sine(30000, 0.3, 261.6, 48000.0));
  struct Case {
    const char* id;
    ParamMap params;
    Stereo in;
    const Stereo* key;
  } cases[] = {{"gater", {}, chord, nullptr}, {"pump", {{"trigger", 1.0}}, chord, &kick}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::shared_ptr<MeterTap> tap = rendered(c.id, c.params, c.in, c.key);
    const float g = tap->level(0);
    LiveBench b(c.id, c.params, tap);
    std::size_t dots = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      // Radius and colour together identify the dot, and the count after the loop makes sure that
      // at least one was really checked.
      if (op->radius != 4.0f || op->fill != kWhite) continue;
      ++dots;
      // Gain 0 sits on the plot's bottom at y 278 and gain 1 on its top at y 22, so 0.5 would be
      // at 150.
      EXPECT_NEAR(op->points[0].y, kPlot.bottom - kPlot.height() * std::clamp(g, 0.0f, 1.0f), 1e-3f);
    }
    EXPECT_EQ(dots, 1u);
  }
}

// The mark reaches equally far left and right of the centre, 204.8 points at level 1 or above. A
// level of 0.5 would span x 197.6 to 402.4.
TEST(GenericLive, DistortionInputMarkSpansTheInputLevel) {
  std::vector<float> saw(24000);
  for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<float>(0.5 * (2.0 * std::fmod(i * 110.0 / 48000.0, 1.0) - 1.0));
  std::shared_ptr<MeterTap> tap = rendered("distortion", {}, Stereo(saw));
  const float level = tap->level(0);
  // Makes sure the device measured a signal, since a level near zero would leave the mark no
  // visible width.
  ASSERT_GT(level, 0.003f);
  LiveBench b("distortion", {}, tap);
  const auto used = b.paths(61, 3.0f);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_NEAR(used[0]->points.front().x, 300.0f - std::min(level, 1.0f) * 204.8f, 1e-3f);
  EXPECT_NEAR(used[0]->points.back().x, 300.0f + std::min(level, 1.0f) * 204.8f, 1e-3f);
}

TEST(GenericLive, ShimmerBarTurnsBlueWhileFrozen) {
  for (double freeze : {0.0, 1.0}) {
    const ParamMap params{{"freeze", freeze}, {"mix", 1.0}};
    std::shared_ptr<MeterTap> tap = rendered("shimmer", params, Stereo(device_test::noise(24000, 0.3, 5)));
    LiveBench b("shimmer", params, tap);
    const Rgba want = freeze > 0.5 ? Rgba::hex(0x4fb3c8) : Rgba::hex(0x4cb87c);
    std::size_t bars = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
      // The bar has no text to search for, so it is recognised by its exact edges, in the margin
      // between the plot's right side at 586 and the view's at 600.
      if (op->rect.left == 590.0f && op->rect.right == 595.0f) {
        ++bars;
        EXPECT_EQ(op->fill, want) << freeze;
      }
    }
    EXPECT_EQ(bars, 1u);
  }
}

}  // namespace
}  // namespace brovane::generic_live_test
