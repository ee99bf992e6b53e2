// Every panel over the meter tap of a real processor that has been prepared but has
// processed nothing must look as it does once the processor has heard silence: a tap
// slot nothing has written yet may not read as a measurement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/processor.hpp"
#include "tests/fx_panels/effect_panel_bench.hpp"

namespace brovane {
namespace resting_readouts_test {

using testing::EffectBench;

// What a frame showed: every text with its place, and every filled rectangle.
std::vector<std::string> shown(const PaintRecorder& rec) {
  std::vector<std::string> out;
  auto place = [](const Rect& r) {
    return std::to_string(static_cast<int>(r.left)) + "," + std::to_string(static_cast<int>(r.top)) + "," +
           std::to_string(static_cast<int>(r.right)) + "," + std::to_string(static_cast<int>(r.bottom));
  };
  for (const DrawOp& op : rec.ops()) {
    if (op.kind == DrawKind::Text) out.push_back("text \"" + op.text + "\" at " + place(op.rect));
    if (op.kind == DrawKind::Rect && op.fill.a > 0) out.push_back("rect at " + place(op.rect));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// States that change on silence without anything being measured.
struct Moves {
  std::string_view device;
  std::string_view text;
};
constexpr Moves kMovesOnSilence[] = {
    {"gate", "OPEN"},                // the gate starts open and closes on silence
    {"gate", "0.0"},                 // ... and its reduction grows as it closes
    {"retro", "+0 ct"},              // the wobble runs without input
    {"halftime", "PASSING THROUGH"},  // the effect acts on silence once running
};

bool moves_on_silence(std::string_view device, const std::string& shown) {
  for (const Moves& m : kMovesOnSilence) {
    if (m.device == device && shown.starts_with("text \"" + std::string(m.text) + "\"")) return true;
  }
  return false;
}

std::vector<std::string> frame_over(std::string_view id, const std::shared_ptr<MeterTap>& tap) {
  EffectBench b(id);
  b.tap = tap;
  b.frames(3);
  return shown(b.rec());
}

TEST(RestingReadouts, APreparedProcessorShowsWhatSilenceShows) {
  int checked = 0;
  for (const DevicePanel& panel : device_panels()) {
    if (panel.draw == nullptr) continue;
    std::unique_ptr<Processor> proc = create_builtin_processor(panel.device_id);
    if (!proc) continue;
    SCOPED_TRACE(std::string(panel.device_id));
    proc->prepare(48000.0f, 1024);
    proc->set_params(ParamMap{});
    const std::shared_ptr<MeterTap> tap = proc->meter_tap();
    ASSERT_NE(tap, nullptr);
    const std::vector<std::string> resting = frame_over(panel.device_id, tap);

    std::vector<float> left(1024, 0.0f);
    std::vector<float> right(1024, 0.0f);
    ProcessContext context;
    for (int block = 0; block < 4; ++block) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      proc->process(left.data(), right.data(), 1024, context);
    }
    const std::vector<std::string> silent = frame_over(panel.device_id, tap);

    std::vector<std::string> only_resting;
    std::set_difference(resting.begin(), resting.end(), silent.begin(), silent.end(),
                        std::back_inserter(only_resting));
    for (const std::string& s : only_resting) {
      if (!moves_on_silence(panel.device_id, s)) ADD_FAILURE() << "shown only before any audio: " << s;
    }
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

TEST(RestingReadouts, LimiterCardsShowTheDashUntilAudioArrives) {
  std::unique_ptr<Processor> proc = create_builtin_processor("limiter");
  ASSERT_NE(proc, nullptr);
  proc->prepare(48000.0f, 1024);
  EffectBench b("limiter");
  b.tap = proc->meter_tap();
  b.frames(2);
  EXPECT_EQ(b.rec().texts("\u2014  dBTP").size(), 2u);
  EXPECT_EQ(b.rec().texts("\u2014  LUFS").size(), 2u);
  EXPECT_TRUE(b.rec().texts("0.0 dBTP").empty());
  EXPECT_TRUE(b.rec().texts("0.0 LUFS").empty());
}

}  // namespace resting_readouts_test
}  // namespace brovane
