// The bridge's message path for devices whose map travels beside a message built on the
// main thread: the wavetable synthesizer's tables, and the amp matcher's empty box that
// takes a retired rig home. The message reaches the processor before the map built with
// it, and the audio side neither allocates nor frees on the way.
#include <gtest/gtest.h>

#include <string>

#include "clap-plugins/instance.hpp"
#include "clap-plugins/rt.hpp"
#include "clap-plugins/slots.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/devices/dolvek/dolvek_processor.hpp"
#include "engine/devices/dolvek/rig/rig_record.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/devices/zarv/zarv_processor.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane::device_messages_test {
namespace {

using testing::AllocationScope;

// A real device behind the bridge; each block's process call is counted.
struct Live {
  explicit Live(const char* id, std::optional<std::string> state = std::nullopt) : inst(id, host.clap()) {
    inst.state().pending_state = std::move(state);
    EXPECT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  }
  ~Live() { inst->deactivate(inst.get()); }

  void run(std::uint32_t frames = 256) {
    const clap_process_t p = io.process(frames, inst.state().row.kind == PluginKind::Instrument ? 0 : 2, in.clap(),
                                        out.clap());
    AllocationScope scope;
    EXPECT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    audio_allocations += scope.counts().allocations;
    audio_frees += scope.counts().frees;
    in.clear();
    out.clear();
  }
  void change(std::string_view id, double value) {
    in.param(0, inst.clap_id_of(id), value);
    run();
    inst->on_main_thread(inst.get());
  }
  Processor& processor() { return *inst.state().rt->active_slot->processor; }

  testing::TestHost host;
  testing::Instance inst;
  testing::PortBuffers io{1024};
  testing::InputEvents in;
  testing::OutputEvents out;
  std::uint64_t audio_allocations = 0, audio_frees = 0;
};

TEST(DeviceMessages, ZarvTablesArriveBeforeTheMapAndLetGoHandlesGoHome) {
  Live zarv("zarv");
  const auto& synth = static_cast<ZarvProcessor&>(zarv.processor()).synth();
  ASSERT_NE(synth.osc_tables[0], nullptr);  // the new processor got its tables before its first map
  EXPECT_FALSE(zarv.inst.state().map_in_messages);
  const zarv::WavetablePtr first = synth.osc_tables[0];

  zarv.run();
  zarv.change("osc1_table", 37.0);
  SharedState& shared = *zarv.inst.state().shared;
  EXPECT_FALSE(shared.has_flag(RESEND_PARAMS));  // the map follows the message instead
  EXPECT_EQ(synth.osc_tables[0], first);          // a table row waits for the map
  zarv.run();
  EXPECT_EQ(synth.osc_keys[0], 37u);
  EXPECT_EQ(synth.osc_tables[0], zarv::find_wavetable(37));
  EXPECT_EQ(synth.retired_count, 1u);  // the first table's handle, waiting for a box

  // The next message takes it home; the main thread drops the box.
  zarv.change("osc2_table", 12.0);
  zarv.run();
  EXPECT_EQ(synth.osc_tables[1], zarv::find_wavetable(12));
  EXPECT_EQ(synth.retired_count, 1u);  // osc2's old handle; osc1's went home
  EXPECT_TRUE(shared.has_flag(DROP_RETURNED));
  zarv.inst->on_main_thread(zarv.inst.get());
  EXPECT_FALSE(zarv.inst.state().messages_returned.pop().has_value());

  EXPECT_EQ(zarv.audio_allocations, 0u);
  EXPECT_EQ(zarv.audio_frees, 0u);
}

// Messages the main thread builds, counted, then built by the device as usual.
std::size_t g_built = 0;
MessageBox counted_message(std::string_view id, const ParamMap& params, std::optional<std::string_view> state) {
  ++g_built;
  return device_traits(id).message_for(params, state);
}

TEST(DeviceMessages, OnlyZarvTableRowsSendTheMessage) {
  Live zarv("zarv");
  const auto& synth = static_cast<ZarvProcessor&>(zarv.processor()).synth();
  zarv.run();
  const DeviceHooks hooks{nullptr, counted_message};
  set_device_hooks_for_testing(&hooks);
  SharedState& shared = *zarv.inst.state().shared;
  struct Case {
    const char* row;
    double value;
    bool message;  // the tables' message, the map after it
    bool resend;   // the whole map alone
  };
  const Case cases[] = {
      {"osc1_pos", 0.3, false, false},        // set_param alone
      {"fx_reverb_size", 0.8, false, true},   // rebuilds more than one value
      {"osc2_table", 12.0, true, false},
      {"filter1_cutoff", 900.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    g_built = 0;
    zarv.change(c.row, c.value);
    EXPECT_EQ(g_built, c.message ? 1u : 0u);
    EXPECT_EQ(shared.has_flag(RESEND_PARAMS), c.resend);
    zarv.run();
  }
  set_device_hooks_for_testing(nullptr);
  EXPECT_EQ(synth.osc_tables[1], zarv::find_wavetable(12));
  EXPECT_EQ(zarv.audio_allocations, 0u);
  EXPECT_EQ(zarv.audio_frees, 0u);
}

TEST(DeviceMessages, DolvekRetiredRigGoesBackInTheBox) {
  // A saved rig that sounds unlike the starting one: the first blocks swap it in and
  // retire the starting rig's runtime.
  Live dolvek("dolvek", serialize_rig(dolvek::starting_rig(dolvek::RigInstrument::bass, "driven")));
  const auto& d = static_cast<DolvekProcessor&>(dolvek.processor()).dolvek();
  for (int b = 0; b < 4; ++b) dolvek.run();
  ASSERT_FALSE(d.pending);
  ASSERT_TRUE(d.retired);
  EXPECT_FALSE(dolvek.inst.state().map_in_messages);

  dolvek.change("gain", 3.0);
  dolvek.run();
  EXPECT_FALSE(d.retired);
  dolvek.inst->on_main_thread(dolvek.inst.get());
  EXPECT_FALSE(dolvek.inst.state().messages_returned.pop().has_value());

  EXPECT_EQ(dolvek.audio_allocations, 0u);
  EXPECT_EQ(dolvek.audio_frees, 0u);
}

}  // namespace
}  // namespace brovane::device_messages_test
