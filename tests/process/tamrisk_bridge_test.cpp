// The chord tool behind the host bridge: plans come from the main thread, state text
// changes reach the running processor, and its notes never hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "clap-plugins/slots.hpp"
#include "engine/commands/dispatch.hpp"
#include "engine/devices/tamrisk/proc/tamrisk_processor.hpp"
#include "tests/process/rig.hpp"

namespace brovane::tamrisk_bridge_test {
namespace {

using brovane::testing::ProbeConfig;
using brovane::testing::Rig;

// This tool gets its parameters inside messages (map_in_messages), so neither a change in a block
// nor a raised RESEND_PARAMS may lead to set_param or set_params. The two changes travel together:
// a single message is counted at the end.
TEST(TamriskBridge, ParameterChangesNeverCallSetParamsOnTheAudioThread) {
  Rig rig("tamrisk", [](std::string_view, int) { return ProbeConfig{}; }, 48000.0, 7);
  ASSERT_TRUE(rig.state().map_in_messages);
  rig.forget_calls();
  rig.in.param(0, rig.inst.clap_id_of("velocity"), 90);
  rig.in.param(10, rig.inst.clap_id_of("strum_ms"), 12);
  rig.run(64);
  rig.main_thread();
  rig.run(64);
  rig.state().shared->raise_flag(RESEND_PARAMS);
  rig.run(64);
  std::lock_guard lock(rig.record().mutex);
  EXPECT_TRUE(rig.record().set_params_maps.empty());
  EXPECT_TRUE(rig.record().set_param_calls.empty());
  EXPECT_EQ(rig.record().messages, 1);
}

TEST(TamriskBridge, AStateTextChangeIsAMessageNotANewProcessor) {
  Rig rig("tamrisk", [](std::string_view, int) { return ProbeConfig{}; }, 48000.0, 7);
  const int built = rig.record().created;
  PanelSnapshot before;
  before.plugin_id = "tamrisk";
  // Both snapshots start from the instance's present state text, so the new set is the one
  // difference between them.
  before.state_text = rig.state().pending_state;
  PanelSnapshot after = before;
  after.state_text = R"({"set":"pop"})";
  ParamEditSession session;
  apply_snapshot_edits(rig.state(), session, before, after);
  rig.main_thread();
  rig.run(64);
  EXPECT_EQ(rig.record().created, built);
  EXPECT_EQ(rig.record().messages, 1);
  EXPECT_EQ(rig.state().pending_state, R"({"set":"pop"})");
}

// The real chord tool, no stand-ins.
struct Live {
  // The instance is given the host's interface, so the host has to be declared first: it is then
  // built before the instance and destroyed after it.
  brovane::testing::TestHost host;
  brovane::testing::Instance inst{"tamrisk", host.clap(), true};
  brovane::testing::PortBuffers io{1024};
  brovane::testing::InputEvents in;
  brovane::testing::OutputEvents out;

  Live() { EXPECT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024)); }
  ~Live() { inst->deactivate(inst.get()); }
  // Notes on (key, velocity > 0) or off (velocity 0) of one block.
  std::vector<std::pair<int, int>> run(std::uint32_t frames) {
    out.clear();
    const clap_process_t p = io.process(frames, 0, in.clap(), out.clap());
    EXPECT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    // Input events belong to one block; left in place they would play again in the next.
    in.clear();
    std::vector<std::pair<int, int>> notes;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out.header(i).type != CLAP_EVENT_MIDI) continue;
      const auto& m = out.as<clap_event_midi_t>(i);
      // A note on with velocity 0 is a release in MIDI, so it counts as off.
      const bool on = (m.data[0] & 0xF0) == 0x90 && m.data[2] > 0;
      notes.emplace_back(m.data[1], on ? m.data[2] : 0);
    }
    return notes;
  }
  PluginInstance& state() { return inst.state(); }
};

// Sorted by key, so the order in which a strum sounds the notes does not matter.
std::vector<int> ons(const std::vector<std::pair<int, int>>& notes) {
  std::vector<int> v;
  for (const auto& [key, vel] : notes) {
    if (vel > 0) v.push_back(key);
  }
  std::sort(v.begin(), v.end());
  return v;
}

TEST(TamriskBridge, ChoosingASetKeepsTheLatchedChordUntilTheNextKey) {
  Live live;
  PluginInstance& st = live.state();
  ParamEditSession session;
  edit_params(st, session, std::vector<ParamWrite>{{"latch", 1.0}}, false);
  // Two blocks with a main-thread call between them: what the main thread prepares after the edit
  // can reach the processor in the second one.
  live.run(64);
  live.inst->on_main_thread(live.inst.get());
  live.run(64);

  live.in.midi(0, 0x90, 48, 100);
  // The key is released within the same block, so from here on only the latch keeps the five notes
  // sounding.
  live.in.midi(10, 0x80, 48, 0);
  EXPECT_EQ(ons(live.run(64)), (std::vector<int>{45, 60, 64, 67, 71}));
  // Kept to compare addresses later: choosing a set must not replace the processor.
  const Processor* running = st.rt->active_slot->processor.get();

  // "tamrisk_set" through the synchronous runner's path.
  PanelSnapshot before;
  before.plugin_id = "tamrisk";
  before.state_text = st.pending_state;
  for (const auto& p : st.params.params) {
    if (p.engine_index) before.params[std::string(p.id)] = st.shared->value(st.params.index_of_id(p.id).value());
  }
  PanelSnapshot after = before;
  const CommandOutcome outcome = dispatch_command("tamrisk_set", {{"set", "pop"}, {"strum", 0}}, after);
  ASSERT_FALSE(outcome.is_not_mine());
  ASSERT_TRUE(outcome.reply().ok()) << outcome.reply().message();
  ASSERT_NE(after.state_text, before.state_text);
  apply_snapshot_edits(st, session, before, after);
  live.run(64);
  live.inst->on_main_thread(live.inst.get());
  EXPECT_TRUE(live.run(64).empty());  // the latched chord sounds on
  EXPECT_EQ(st.rt->active_slot->processor.get(), running);

  // The wanted chord is worked out by a second processor given the same state text and parameters,
  // not written down as numbers.
  tamrisk::TamriskProcessor expected;
  expected.load_state(after.state_text);
  expected.set_params(after.params);
  std::vector<MidiEvent> storage(64);
  MidiEventSink sink(storage.data(), storage.size());
  const MidiEvent key{0, 0x90, 48, 100, 3};
  expected.process_notes(64, ProcessContext{}, {&key, 1}, false, sink);
  std::vector<int> wanted;
  for (const MidiEvent& e : sink.events()) wanted.push_back(e.data1);
  std::sort(wanted.begin(), wanted.end());

  live.in.midi(0, 0x90, 48, 100);
  const auto notes = live.run(64);
  EXPECT_EQ(ons(notes), wanted);
  // Without this the test would also pass if the new set led to the same chord as the old one.
  EXPECT_NE(wanted, (std::vector<int>{45, 60, 64, 67, 71}));
  // The new key has to end notes of the latched chord, whose own key was released long before.
  const auto offs = static_cast<std::size_t>(std::count_if(notes.begin(), notes.end(), [](auto n) { return n.second == 0; }));
  EXPECT_GE(offs, 1u);
}

// The key is never released, so the five releases can only come from the swap. Without them the
// notes would hang, since the processor that started them is gone.
TEST(TamriskBridge, AReplacedProcessorEndsItsNotes) {
  Live live;
  live.in.midi(0, 0x90, 48, 100);
  EXPECT_EQ(live.run(64).size(), 5u);
  ASSERT_TRUE(send_slot(live.state(), build_processor_slot(live.state())));
  const auto notes = live.run(64);
  ASSERT_EQ(notes.size(), 5u);
  for (const auto& [key, vel] : notes) EXPECT_EQ(vel, 0) << key;
}

}  // namespace
}  // namespace brovane::tamrisk_bridge_test
