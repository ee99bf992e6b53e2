/*
 * Feeds the vocoder panel with meter data, either written by hand into a tap or produced by
 * running the processor block by block over a synthesised vowel. The drawing function picks one
 * source on its first call and keeps that tap and the panel state in statics, so later calls draw
 * from the same tap even if the editor's values have changed since.
 */
#include "panels/devices/voice/quile_scene.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/voice/vocoder/vocoder_processor.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "panels/devices/voice/quile_panel.hpp"

namespace brovane {
namespace {

constexpr float kQuileSceneRate = 48000.0f;
constexpr std::uint32_t kQuileSceneBlock = 512;

}  // namespace

float quile_sung_ah(std::size_t n) {
  const double t = static_cast<double>(n) / kQuileSceneRate;
  double s = 0.0;
  // Thirty harmonics end at 6600 Hz, well under the 24 kHz Nyquist limit, so nothing aliases.
  for (int h = 1; h <= 30; ++h) {
    const double f = 220.0 * h;
    const double shape = std::exp(-std::pow((f - 700.0) / 160.0, 2.0)) +
                         0.7 * std::exp(-std::pow((f - 1200.0) / 200.0, 2.0)) + 0.02;
    s += 0.08 * shape * std::sin(2.0 * std::numbers::pi * f * t);
  }
  return static_cast<float>(s);
}

std::shared_ptr<MeterTap> quile_sample_tap() {
  std::shared_ptr<MeterTap> tap = meter_tap_new(0, 2).tap;
  // The index of each readout is the slot it is written to, so the order matters. The fourth is a
  // pitch-class mask: bits 9, 0 and 4 make 529, the notes A, C and E.
  const float readouts[] = {20.0f, 57.3f, 57.0f, static_cast<float>((1 << 9) | (1 << 0) | (1 << 4)), 0.6f,
                            0.5f,  0.5f,  0.9f};
  for (std::size_t i = 0; i < std::size(readouts); ++i) tap->set_level(i, readouts[i]);
  for (int f = 0; f < 24; ++f) {
    for (std::size_t lane = 0; lane < 2; ++lane) {
      for (int i = 0; i < 32; ++i) {
        const float peak = std::exp(-0.5f * std::pow((static_cast<float>(i) - 5.0f) / 1.6f, 2.0f)) +
                           0.6f * std::exp(-0.5f * std::pow((static_cast<float>(i) - 12.0f) / 2.0f, 2.0f));
        // The first frame pushed is the faintest at 0.31, and the last, f = 23, has full strength.
        const float fade = 1.0f - 0.03f * static_cast<float>(23 - f);
        tap->lane(lane).push(i < 20 ? (0.01f + 0.9f * peak) * fade : 0.0f);
      }
    }
  }
  return tap;
}

std::shared_ptr<MeterTap> quile_offline_tap(const EditorSurface& editor, double seconds) {
  VocoderProcessor processor;
  processor.prepare(kQuileSceneRate, kQuileSceneBlock);
  ParamMap params;
  for (const ParamSpec& row : find_builtin_spec("vocoder")->params) {
    params.insert_or_assign(std::string(row.id), editor.get_param(row.id));
  }
  processor.set_params(params);
  std::vector<float> left(kQuileSceneBlock), right(kQuileSceneBlock);
  // Truncated to whole blocks: 0.6 s gives 56.25, so 56 blocks are run.
  const auto blocks = static_cast<std::size_t>(seconds * kQuileSceneRate / kQuileSceneBlock);
  for (std::size_t b = 0, n = 0; b < blocks; ++b) {
    // n carries on across blocks, which keeps the vowel's phase continuous.
    for (std::uint32_t i = 0; i < kQuileSceneBlock; ++i, ++n) left[i] = right[i] = quile_sung_ah(n);
    processor.process(left.data(), right.data(), kQuileSceneBlock, ProcessContext{});
  }
  return processor.meter_tap();
}

void draw_quile_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  static QuilePanelState& state = *new QuilePanelState;
  static std::shared_ptr<MeterTap>& tap = *new std::shared_ptr<MeterTap>;
  if (!tap) {
    const MeterTap* given = editor.meter_tap();
    tap = given != nullptr && given->level(47) > 0.0f ? quile_offline_tap(editor, 0.6) : quile_sample_tap();
  }
  quile_panel(editor, ui, r, tap.get(), state);
}

}  // namespace brovane
