// "eq_band_add" from end to end: run in the background from an equalizer's editor, its
// edits reach the host as parameter value events and the processor, which then
// measurably runs the new bell.
#include <cmath>
#include <map>
#include <numbers>

#include "tests/editor/editor_fixture.hpp"

namespace brovane::testing {
namespace {

TEST(EqBandAdd, ARequestBecomesHostValuesAndAnAudibleBell) {
  std::function<void(EditorPanelContext&)> action;
  ScopedTestPanel panel([&](EditorPanelContext& editor, Ui&, const Rect&, PanelSnapshot*) {
    if (action) std::exchange(action, nullptr)(editor);
  });
  GuiHost host;
  Instance inst("eq", host.clap());
  EditorState& state = headless_editor(inst);
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  ASSERT_TRUE(inst->start_processing(inst.get()));

  action = [](EditorPanelContext& e) {
    e.run_command_async("eq_band_add", "add", {{"freq", 1000}, {"gain", 6}, {"q", 1}});
  };
  headless_frame(state);
  ASSERT_TRUE(wait_until([&] { return state.replies.count("add") > 0; }, [&] { headless_frame(state); }));
  ASSERT_TRUE(state.replies.at("add").ok());
  EXPECT_EQ(state.replies.at("add").value()["band"], 1);

  // Blocks of a 1 kHz sine; the host collects the value events.
  PortBuffers io(1024);
  OutputEvents out;
  std::vector<float> last;
  for (int block = 0; block < 12; ++block) {
    for (std::uint32_t i = 0; i < 1024; ++i) {
      const double t = static_cast<double>(block * 1024 + i) / 48000.0;
      io.in(0, 0)[i] = io.in(0, 1)[i] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
    }
    const clap_process_t p = io.process(1024, 1, nullptr, out.clap());
    ASSERT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    if (host.callback_requests.exchange(0) > 0) inst->on_main_thread(inst.get());
    last = io.out(0);
  }
  std::map<clap_id, double> values;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.header(i).type != CLAP_EVENT_PARAM_VALUE) continue;
    const auto& v = out.as<clap_event_param_value_t>(i);
    values[v.param_id] = v.value;
  }
  EXPECT_EQ(values[inst.clap_id_of("b1_on")], 1.0);
  EXPECT_EQ(values[inst.clap_id_of("b1_freq")], 1000.0);
  EXPECT_EQ(values[inst.clap_id_of("b1_gain")], 6.0);

  // The last block (48 whole cycles) carries the sine 6 dB up.
  double re = 0.0, im = 0.0;
  for (std::uint32_t i = 0; i < 960; ++i) {
    const double w = 2.0 * std::numbers::pi * 1000.0 * i / 48000.0;
    re += last[i] * std::cos(w);
    im += last[i] * std::sin(w);
  }
  EXPECT_NEAR(20.0 * std::log10(2.0 * std::hypot(re, im) / 960.0 / 0.25), 6.0, 0.01);
  inst->stop_processing(inst.get());
  inst->deactivate(inst.get());
}

}  // namespace
}  // namespace brovane::testing
