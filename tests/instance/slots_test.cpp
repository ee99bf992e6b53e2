// Main-thread hand-offs: returned slots freed by on_main_thread, rebuilds that wait for
// room, the render mode, auditions and their rate limit, the wavetable keep-list, and
// how a command's edited snapshot reaches the instance.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/devices/device_services.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/rt.hpp"
#include "clap-plugins/slots.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using namespace std::chrono_literals;
using testing::Instance;
using testing::PortBuffers;
using testing::ProbeConfig;
using testing::ProbeDevices;
using testing::TestHost;

// Declaration order matters: the probes are in place before the instance is built, host.clap()
// needs a finished host, and destruction runs backwards, so the instance goes while its host and
// the probe record still exist.
struct Active {
  explicit Active(const char* device = "compressor")
      : probes({device}, ProbeConfig{}), inst(device, host.clap()) {
    EXPECT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  }
  // Runs one audio block on the calling thread, so a test decides exactly when the audio side acts
  // between two main-thread steps. Keep frames within 1024, the activated maximum.
  void process(std::uint32_t frames = 64) {
    const clap_process_t p = io.process(frames);
    inst->process(inst.get(), &p);
  }
  // Leaves the slot ring full by building and sending until has_room() says no. Each pass builds a
  // processor, so tests read created() after this call, not before it.
  void fill_slot_ring() {
    while (state().slots_to_audio.has_room()) ASSERT_TRUE(send_slot(state(), build_processor_slot(state())));
  }
  PluginInstance& state() { return inst.state(); }
  int created() const { return probes.record->created; }

  ProbeDevices probes;
  TestHost host;
  Instance inst;
  PortBuffers io{1024};
};

// Activation has already put one slot in use. The block takes the second slot, hands the displaced
// one back through the return ring and asks for a callback; the processor is destroyed in
// on_main_thread, which keeps freeing memory out of the audio call.
TEST(Handoffs, ReturnedSlotsAreFreedByTheMainThreadCallback) {
  Active a;
  ASSERT_TRUE(send_slot(a.state(), build_processor_slot(a.state())));
  const int callbacks = a.host.callback_requests;
  a.process();
  EXPECT_TRUE(a.state().shared->has_flag(DROP_RETURNED));
  EXPECT_GT(a.host.callback_requests, callbacks);
  EXPECT_EQ(a.probes.record->destroyed, 0);  // waiting in the return ring
  a.inst->on_main_thread(a.inst.get());
  EXPECT_EQ(a.probes.record->destroyed, 1);
  EXPECT_EQ(a.probes.record->destroyed_off_main, 0);
  EXPECT_FALSE(a.state().shared->has_flag(DROP_RETURNED));
}

TEST(Handoffs, SendingASlotPublishesItsMeterTap) {
  Active a;
  const MeterTap* first = a.state().shared->meter_tap.address();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(a.state().shared->meter_tap.get().get(), first);
  SlotBox slot = build_processor_slot(a.state());
  // Read before the move below, since slot gives up its processor when it is handed to send_slot.
  const MeterTap* second = slot->processor->meter_tap().get();
  EXPECT_EQ(a.state().shared->meter_tap.address(), first);  // not before it is sent
  ASSERT_TRUE(send_slot(a.state(), std::move(slot)));
  EXPECT_EQ(a.state().shared->meter_tap.address(), second);
}

// The work is split between two entry points: process notices that the kit library generation
// moved and raises REBUILD, and on_main_thread builds and sends the new processor.
TEST(Handoffs, KitLibraryChangeRebuildsAndWaitsForRoom) {
  Active a("thrumel");
  const int built = a.created();
  kit_library_generation().fetch_add(1);
  a.process();
  EXPECT_TRUE(a.state().shared->has_flag(REBUILD));
  a.inst->on_main_thread(a.inst.get());
  EXPECT_EQ(a.created(), built + 1);
  EXPECT_FALSE(a.state().shared->has_flag(REBUILD));

  // With the slot ring full the rebuild stays asked for, and a callback is requested.
  kit_library_generation().fetch_add(1);
  // This block has to come before the ring is filled: it raises REBUILD, but it also takes a slot,
  // which would open room again if it ran afterwards.
  a.process();
  a.fill_slot_ring();
  const int before = a.created();
  const int callbacks = a.host.callback_requests;
  a.inst->on_main_thread(a.inst.get());
  EXPECT_EQ(a.created(), before);  // nothing built without room
  EXPECT_TRUE(a.state().shared->has_flag(REBUILD));
  EXPECT_GT(a.host.callback_requests, callbacks);
  a.process();  // takes one slot
  a.inst->on_main_thread(a.inst.get());
  EXPECT_EQ(a.created(), before + 1);
  EXPECT_FALSE(a.state().shared->has_flag(REBUILD));
}

// A processor is built only when the mode really changes: setting realtime again leaves the count
// at built, offline makes it built + 1, and offline once more adds nothing.
TEST(Handoffs, RenderModeSwitchesSendOneOfflineProcessor) {
  Active a;
  const auto* render = a.inst.extension<clap_plugin_render_t>(CLAP_EXT_RENDER);
  ASSERT_NE(render, nullptr);
  EXPECT_FALSE(render->has_hard_realtime_requirement(a.inst.get()));
  const int built = a.created();
  EXPECT_TRUE(render->set(a.inst.get(), CLAP_RENDER_REALTIME));  // already realtime
  EXPECT_EQ(a.created(), built);
  EXPECT_TRUE(render->set(a.inst.get(), CLAP_RENDER_OFFLINE));
  EXPECT_EQ(a.created(), built + 1);
  EXPECT_TRUE(a.state().offline);
  EXPECT_TRUE(render->set(a.inst.get(), CLAP_RENDER_OFFLINE));
  EXPECT_EQ(a.created(), built + 1);
  EXPECT_EQ(a.probes.record->offline_calls, std::vector<int>{1});

  // Inactive: the mode waits for the next activation.
  a.inst->deactivate(a.inst.get());
  EXPECT_TRUE(render->set(a.inst.get(), CLAP_RENDER_REALTIME));
  EXPECT_TRUE(render->set(a.inst.get(), CLAP_RENDER_OFFLINE));
  EXPECT_EQ(a.created(), built + 1);
  ASSERT_TRUE(a.inst->activate(a.inst.get(), 48000.0, 1, 1024));
  // The second 1 comes from activation, which builds its processor in the mode that was set last.
  EXPECT_EQ(a.probes.record->offline_calls, (std::vector<int>{1, 1}));
}

// set reports success although nothing could be built: the new mode is taken at once, and
// rebuild_pending carries the work over to the first main-thread callback that finds room.
TEST(Handoffs, RenderModeSwitchWithAFullRingLeavesAPendingRebuild) {
  Active a;
  const auto* render = a.inst.extension<clap_plugin_render_t>(CLAP_EXT_RENDER);
  a.fill_slot_ring();
  const int built = a.created();
  const int callbacks = a.host.callback_requests;
  EXPECT_TRUE(render->set(a.inst.get(), CLAP_RENDER_OFFLINE));
  EXPECT_EQ(a.created(), built);
  EXPECT_TRUE(a.state().rebuild_pending);
  EXPECT_GT(a.host.callback_requests, callbacks);
  a.inst->on_main_thread(a.inst.get());  // still full: stays pending, asks again
  EXPECT_TRUE(a.state().rebuild_pending);
  a.process();
  a.inst->on_main_thread(a.inst.get());
  EXPECT_FALSE(a.state().rebuild_pending);
  EXPECT_EQ(a.created(), built + 1);
  EXPECT_EQ(a.probes.record->offline_calls, std::vector<int>{1});

  // An inactive instance drops a pending rebuild.
  a.state().rebuild_pending = true;
  // Dropping the request is enough, because the next activation builds a processor in the current
  // mode anyway.
  a.inst->deactivate(a.inst.get());
  a.inst->on_main_thread(a.inst.get());
  EXPECT_FALSE(a.state().rebuild_pending);
}

PanelSnapshot snapshot_with_state(const char* text) {
  PanelSnapshot s;
  s.plugin_id = "compressor";
  if (text) s.state_text = text;
  return s;
}

// Times are passed in rather than slept through. Measured from the audition sent at t0, 10 ms and
// 39 ms are too early and 40 ms is just enough. The refused try at 10 ms does not restart the
// wait, or the next audition would be due at 50 ms.
TEST(Auditions, OnePerFortyMillisecondsWithTheLatestState) {
  Active a;
  PluginInstance& st = a.state();
  ParamEditSession session;
  const auto t0 = std::chrono::steady_clock::now();
  const int built = a.created();

  apply_snapshot_edits(st, session, snapshot_with_state(nullptr), snapshot_with_state("first"), t0);
  EXPECT_EQ(a.created(), built + 1);  // the first pick is heard at once
  EXPECT_FALSE(st.audition_wanted);
  EXPECT_EQ(a.host.process_requests, 1);
  EXPECT_EQ(a.host.dirty_marks, 1);

  apply_snapshot_edits(st, session, snapshot_with_state("first"), snapshot_with_state("second"),
                       t0 + 10ms);
  EXPECT_EQ(a.created(), built + 1);
  EXPECT_TRUE(st.audition_wanted);
  request_audition(st, false, t0 + 39ms);
  EXPECT_EQ(a.created(), built + 1);
  request_audition(st, false, t0 + 40ms);
  EXPECT_EQ(a.created(), built + 2);
  EXPECT_FALSE(st.audition_wanted);
  EXPECT_EQ(a.probes.record->loaded_states.back(), std::optional<std::string>("second"));
  EXPECT_EQ(st.state_generation, 3u);

  // The slots are auditions: the audio thread retires the old processor instead of
  // returning it at once.
  a.process();
  ASSERT_NE(st.rt->active_slot, nullptr);
  EXPECT_TRUE(st.rt->active_slot->audition);
  EXPECT_NE(st.rt->retired[0].slot, nullptr);
}

// The first request at t0 starts the 40 ms window. The forced one 1 ms later goes out all the
// same, but force lifts only the time limit: with audition_wanted false it sends nothing.
TEST(Auditions, ForcedRequestsIgnoreTheRateLimit) {
  Active a;
  PluginInstance& st = a.state();
  const auto t0 = std::chrono::steady_clock::now();
  st.audition_wanted = true;
  request_audition(st, false, t0);
  st.audition_wanted = true;
  const int built = a.created();
  request_audition(st, true, t0 + 1ms);  // the editor closes with a request pending
  EXPECT_EQ(a.created(), built + 1);
  EXPECT_FALSE(st.audition_wanted);
  request_audition(st, true, t0 + 2ms);  // nothing wanted: nothing sent
  EXPECT_EQ(a.created(), built + 1);
}

// Force does not help against a full ring or an inactive instance, and the two end differently: a
// full ring keeps the request for later, an inactive instance forgets it.
TEST(Auditions, NothingIsBuiltWithoutRoomOrWhileInactive) {
  Active a;
  PluginInstance& st = a.state();
  a.fill_slot_ring();
  const int built = a.created();
  st.audition_wanted = true;
  request_audition(st, true);
  EXPECT_EQ(a.created(), built);
  EXPECT_TRUE(st.audition_wanted);  // a later frame tries again
  a.process();
  request_audition(st, true);
  EXPECT_EQ(a.created(), built + 1);

  st.audition_wanted = true;
  a.inst->deactivate(a.inst.get());
  request_audition(st, true);
  EXPECT_FALSE(st.audition_wanted);
  EXPECT_EQ(a.created(), built + 1);
}

// Edits are the difference between two snapshots, so a field equal in both leaves the instance
// alone even if the instance holds something else. The instance is not activated here, so no
// audition can be sent.
TEST(SnapshotEdits, OnlyChangedParametersAndStateTextsApply) {
  TestHost host;
  Instance inst("compressor", host.clap());
  PluginInstance& st = inst.state();
  PanelSnapshot base;
  base.plugin_id = "compressor";
  base.params = {{"threshold_db", -18.0}, {"ratio", 3.0}, {"mix", 1.0}};
  base.state_text = "same";
  PanelSnapshot edited = base;
  edited.params["threshold_db"] = -24.0;      // changed
  edited.params["ratio"] = 3.0 + 1e-13;       // within the tolerance
  edited.params["knee_db"] = 2.0;             // new
  edited.params["no_such_param"] = 5.0;       // not this device's
  ParamEditSession session;
  apply_snapshot_edits(st, session, base, edited);

  EXPECT_EQ(st.shared->value(inst.index_of("threshold_db")), -24.0);
  EXPECT_EQ(st.shared->value(inst.index_of("knee_db")), 2.0);
  // Adding 1e-13 does change the bits of 3.0, so this exact match, together with the lack of a
  // ratio event below, shows that the write was skipped.
  EXPECT_EQ(st.shared->value(inst.index_of("ratio")), 3.0);
  EXPECT_TRUE(session.flush_wanted);
  EXPECT_TRUE(session.open_gestures.empty());
  // In map order (knee_db, then threshold_db), each as begin, value, end.
  std::vector<std::pair<int, std::uint32_t>> events;
  while (auto e = st.ui_events_out.pop()) events.emplace_back(e->kind, e->param_index);
  const std::uint32_t knee = inst.index_of("knee_db"), thr = inst.index_of("threshold_db");
  EXPECT_EQ(events, (std::vector<std::pair<int, std::uint32_t>>{
                        {0, knee}, {1, knee}, {2, knee}, {0, thr}, {1, thr}, {2, thr}}));
  // The state text was left as it was: no new generation, no audition.
  EXPECT_EQ(st.state_generation, 1u);
  EXPECT_FALSE(st.audition_wanted);
  EXPECT_EQ(host.dirty_marks, 0);

  // A text the instance already holds changes nothing either.
  st.pending_state = "held";
  // This text differs from the base but equals what the instance holds, so a change has to pass
  // two checks: against the base, then against pending_state.
  PanelSnapshot again = base;
  again.state_text = "held";
  apply_snapshot_edits(st, session, base, again);
  EXPECT_EQ(st.state_generation, 1u);
  // Removing the text is a change.
  PanelSnapshot cleared = base;
  cleared.state_text.reset();
  apply_snapshot_edits(st, session, base, cleared);
  EXPECT_EQ(st.state_generation, 2u);
  EXPECT_FALSE(st.pending_state.has_value());
  EXPECT_EQ(host.dirty_marks, 1);
  EXPECT_FALSE(st.audition_wanted);  // inactive: the request is dropped
}

TEST(SnapshotEdits, EditValuesAreSettledAndGesturesFollowKeepOpen) {
  struct Case {
    const char* device;
    const char* id;
    double value;
    double stored;
  };
  // The first three rows separate non-finite values from merely low ones: -500.0 is clamped to
  // -60.0, while minus infinity is not treated as a very low number and ends at -18.0, as NaN
  // does.
  const Case cases[] = {
      {"compressor", "threshold_db", std::numeric_limits<double>::quiet_NaN(), -18.0},
      {"compressor", "threshold_db", -std::numeric_limits<double>::infinity(), -18.0},
      {"compressor", "threshold_db", -500.0, -60.0},
      {"compressor", "key_listen", 0.5, 1.0},  // a switch rounds halves away from zero
      {"fet", "ratio", 5.0, 4.0},              // snapped to the device's steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.id);
    TestHost host;
    Instance inst(c.device, host.clap());
    ParamEditSession session;
    const std::vector<ParamWrite> edits{{c.id, c.value}};
    edit_params(inst.state(), session, edits, false);
    EXPECT_EQ(inst.state().shared->value(inst.index_of(c.id)), c.stored);
    auto begin = inst.state().ui_events_out.pop();
    auto value = inst.state().ui_events_out.pop();
    ASSERT_TRUE(begin && value);
    EXPECT_EQ(value->value, c.stored);
  }

  TestHost host;
  Instance inst("compressor", host.clap());
  PluginInstance& st = inst.state();
  ParamEditSession session;
  const std::uint32_t mix = inst.index_of("mix");
  edit_params(st, session, std::vector<ParamWrite>{{"mix", 0.5}}, true);  // a drag starts
  edit_params(st, session, std::vector<ParamWrite>{{"mix", 0.4}}, false);  // inside the gesture
  EXPECT_EQ(session.open_gestures, std::vector<std::uint32_t>{mix});
  edit_params(st, session, std::vector<ParamWrite>{{"ratio", 2.0}, {"ratio", 4.0}}, false);
  std::vector<int> kinds;
  while (auto e = st.ui_events_out.pop()) kinds.push_back(e->kind);
  // The drag opens with 0, 1 and its end is held back. The lone 1 is the write inside it, which
  // neither begins again nor closes the gesture. The two ratio writes are not merged, so each
  // gives 0, 1, 2.
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 1, 0, 1, 2, 0, 1, 2}));
}

// The value reaches the shared state whether or not the ring can take its event, and a flush is
// still asked for, so a crowded ring cannot lose the edit itself.
TEST(SnapshotEdits, AFullEventRingStillStoresTheValue) {
  TestHost host;
  Instance inst("compressor", host.clap());
  PluginInstance& st = inst.state();
  while (st.ui_events_in.push(UiEvent::gesture_begin(0)) == std::nullopt) {
  }
  ParamEditSession session;
  edit_params(st, session, std::vector<ParamWrite>{{"mix", 0.25}}, false);
  EXPECT_EQ(st.shared->value(inst.index_of("mix")), 0.25);
  EXPECT_TRUE(session.flush_wanted);
}

// Stands in for the wavetable store: the same object while somebody holds it.
struct FakeTables {
  // Only a weak reference is stored, so the handles given out are what keep a table alive. The
  // object's content is its own index, which lets a test tell which table it was given. index is
  // not checked and must be below 160.
  static WavetableRef lookup(std::size_t index) {
    auto& slot = weak()[index];
    if (auto alive = slot.lock()) return alive;
    auto made = std::make_shared<const std::size_t>(index);
    slot = made;
    return made;
  }
  static std::vector<std::weak_ptr<const void>>& weak() {
    static std::vector<std::weak_ptr<const void>> w(160);
    return w;
  }
};

// The values 1, 170 and 3 leave two entries: 170 has to be turned away before the lookup, whose
// list has only 160 places.
TEST(Wavetables, KeepListTakesTheThreeTablesAndDropsTheOldest) {
  TestHost host;
  Instance inst("zarv", host.clap());
  PluginInstance& st = inst.state();
  SharedState& shared = *st.shared;
  shared.set_value(inst.index_of("osc1_table"), 1.0);
  shared.set_value(inst.index_of("osc2_table"), 170.0);  // not a built-in table
  shared.set_value(inst.index_of("osc3_table"), 3.0);
  st.kept_wavetables.clear();
  keep_wavetables(st, &FakeTables::lookup);
  ASSERT_EQ(st.kept_wavetables.size(), 2u);
  EXPECT_EQ(*static_cast<const std::size_t*>(st.kept_wavetables[0].get()), 1u);
  EXPECT_EQ(*static_cast<const std::size_t*>(st.kept_wavetables[1].get()), 3u);
  keep_wavetables(st, &FakeTables::lookup);  // the same tables are not kept twice
  EXPECT_EQ(st.kept_wavetables.size(), 2u);

  // Eleven more different tables: the list holds 12, so table 1 leaves and is released.
  for (int t = 10; t < 21; ++t) {
    // Only osc1 moves, so each pass adds one table, while osc3's table 3 is already in the list: 2
    // + 11 = 13, one too many.
    shared.set_value(inst.index_of("osc1_table"), t);
    keep_wavetables(st, &FakeTables::lookup);
  }
  EXPECT_EQ(st.kept_wavetables.size(), 12u);
  // An expired entry shows that the list was the last owner of table 1.
  EXPECT_TRUE(FakeTables::weak()[1].expired());
  EXPECT_FALSE(FakeTables::weak()[3].expired());

  // Other devices keep nothing.
  Instance comp("compressor", host.clap());
  keep_wavetables(comp.state(), &FakeTables::lookup);
  EXPECT_TRUE(comp.state().kept_wavetables.empty());
}

}  // namespace
}  // namespace brovane
