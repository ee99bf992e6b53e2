// Auditions on the audio thread: the crossfade of an effect, the release of an
// instrument, the four retired entries, reset; and the return path: slots that wait when
// the return ring is full, messages swapped and freed on the main thread, the note
// effect's MIDI out.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/process/rig.hpp"

namespace brovane {
namespace {

using testing::ProbeConfig;
using testing::ProbeProcessor;
using testing::ProcessCall;
using testing::Rig;

void send_audition(PluginInstance& st) {
  SlotBox slot = build_processor_slot(st);
  ASSERT_NE(slot, nullptr);
  slot->audition = true;
  ASSERT_TRUE(send_slot(st, std::move(slot)));
}

int probe_id(const SlotBox& slot) {
  return slot ? static_cast<const ProbeProcessor&>(*slot->processor).id() : -1;
}

TEST(Auditions, AnEffectCrossfadesOver20Milliseconds) {
  // The first probe passes its input, later ones halve it.
  Rig rig("compressor", [](std::string_view, int nth) {
    ProbeConfig c;
    c.gain = nth == 0 ? 1.0f : 0.5f;
    c.record = false;
    return c;
  });
  for (int c = 0; c < 2; ++c) std::fill(rig.io.in(0, c).begin(), rig.io.in(0, c).end(), 1.0f);
  send_audition(rig.state());
  std::vector<float> out;
  for (int block = 0; block < 5; ++block) {
    rig.run(256);
    out.insert(out.end(), rig.io.out(0).begin(), rig.io.out(0).begin() + 256);
    // Released once 960 samples have passed, in the fourth block.
    EXPECT_EQ(rig.state().rt->retired[0].slot == nullptr, block >= 3) << block;
  }
  // 20 ms at 48 kHz = 960 samples from the old output (1) to the new one (0.5).
  for (int frame : {0, 1, 240, 480, 959, 960, 1279}) {
    const float g = 1.0f - std::min(static_cast<float>(frame) / 960.0f, 1.0f);
    EXPECT_NEAR(out[frame], 0.5f + 0.5f * g, 1e-6f) << frame;
  }
  EXPECT_EQ(rig.record().destroyed, 0);
  rig.main_thread();
  EXPECT_EQ(rig.record().destroyed, 1);
  EXPECT_EQ(rig.record().destroyed_off_main, 0);
}

std::uint64_t samples_until_release(Rig& rig, bool release_note) {
  rig.in.note(CLAP_EVENT_NOTE_ON, 0, 60, 0, 1.0);
  rig.run(512);
  send_audition(rig.state());
  std::uint64_t samples = 0;
  for (int block = 0; block < 400; ++block) {
    if (block == 0 && release_note) rig.in.note(CLAP_EVENT_NOTE_OFF, 0, 60, 0, 0.0);
    rig.run(512);
    samples += 512;
    if (!rig.state().rt->retired[0].slot) return samples;
  }
  return 0;
}

ProbeConfig instrument_probe() {
  ProbeConfig c;
  c.sound_while_note_held = true;
  c.offset = 0.5f;
  return c;
}

TEST(Auditions, AnInstrumentKeepsSoundingThreeSecondsThenFades) {
  Rig rig("synth", instrument_probe());
  EXPECT_EQ(samples_until_release(rig, false), 146432u);  // 3 s + 50 ms, at block granularity
  // The held note of the old processor: full level through 3 s, then a 50 ms fade.
  Rig again("synth", instrument_probe());
  again.in.note(CLAP_EVENT_NOTE_ON, 0, 60, 0, 1.0);
  again.run(512);
  send_audition(again.state());
  for (int block = 0; block < 284; ++block) again.run(512);  // ages 0 .. 145407
  // Frame j of the last block has age 144896 + j; 1200 samples into the fade is half.
  EXPECT_NEAR(again.io.out(0)[304], 0.25f, 1e-6f);
  EXPECT_NEAR(again.io.out(0)[0], 0.5f * (1.0f - 896.0f / 2400.0f), 1e-6f);
}

TEST(Auditions, ASilentRetiredInstrumentGoesBackEarly) {
  Rig rig("synth", instrument_probe());
  EXPECT_EQ(samples_until_release(rig, true), 4096u);  // more than 4095 silent samples
}

TEST(Auditions, RetiredInstrumentsHearOnlyReleasesAndPedals) {
  Rig rig("synth", instrument_probe());
  rig.in.note(CLAP_EVENT_NOTE_ON, 0, 60, 0, 1.0);
  rig.run(64);
  send_audition(rig.state());
  rig.forget_calls();
  rig.in.note(CLAP_EVENT_NOTE_ON, 1, 62, 0, 1.0);
  rig.in.midi(2, 0xB0, 64, 127);  // sustain pedal
  rig.in.midi(3, 0xB1, 7, 100);   // volume: not for the old processor
  rig.in.midi(4, 0x90, 62, 0);    // a note on with velocity 0 is a release
  rig.in.note(CLAP_EVENT_NOTE_OFF, 5, 60, 0, 0.0);
  rig.in.midi(6, 0xB0, 123, 0);  // all notes off
  rig.run(64);
  std::vector<std::uint8_t> old_status, new_status;
  for (const ProcessCall& c : rig.calls()) {
    for (const MidiEvent& e : c.events) (c.probe == 0 ? old_status : new_status).push_back(e.status);
  }
  EXPECT_EQ(old_status, (std::vector<std::uint8_t>{0xB0, 0x90, 0x80, 0xB0}));
  EXPECT_EQ(new_status.size(), 6u);
}

// A retired processor released in a later block is handed back on its own: the main
// thread is told then, not only when the audition arrived.
TEST(Auditions, AReleasedRetiredProcessorAsksForTheMainThread) {
  struct Case {
    const char* device;
    bool release_note;
  };
  for (const Case& c : {Case{"compressor", false}, Case{"synth", true}}) {
    SCOPED_TRACE(c.device);
    Rig rig(c.device, instrument_probe());
    rig.in.note(CLAP_EVENT_NOTE_ON, 0, 60, 0, 1.0);
    rig.run(512);
    send_audition(rig.state());
    rig.run(256);
    ASSERT_NE(rig.state().rt->retired[0].slot, nullptr);
    rig.main_thread();  // takes the arrival's flag; nothing to free yet
    ASSERT_FALSE(rig.state().shared->has_flag(DROP_RETURNED));
    const int callbacks = rig.host.callback_requests;
    if (c.release_note) rig.in.note(CLAP_EVENT_NOTE_OFF, 0, 60, 0, 0.0);
    for (int block = 0; block < 40 && rig.state().rt->retired[0].slot; ++block) rig.run(512);
    ASSERT_EQ(rig.state().rt->retired[0].slot, nullptr);
    EXPECT_TRUE(rig.state().shared->has_flag(DROP_RETURNED));
    EXPECT_GT(rig.host.callback_requests, callbacks);
    EXPECT_EQ(rig.record().destroyed, 0);
    rig.main_thread();
    EXPECT_EQ(rig.record().destroyed, 1);
    EXPECT_EQ(rig.record().destroyed_off_main, 0);
  }
}

TEST(Auditions, FourRetiredEntriesTheOldestGivesWay) {
  ProbeConfig quiet;
  quiet.record = false;
  Rig rig("compressor", quiet);
  for (int i = 0; i < 5; ++i) {
    send_audition(rig.state());
    rig.run(64);
  }
  std::vector<int> retired;
  for (const auto& r : rig.state().rt->retired) retired.push_back(probe_id(r.slot));
  // Probe 0 retired first and was the oldest when probe 4 retired: its entry took probe 4.
  EXPECT_EQ(retired, (std::vector<int>{4, 1, 2, 3}));
  EXPECT_EQ(probe_id(rig.state().rt->active_slot), 5);
  rig.main_thread();
  EXPECT_EQ(rig.record().destroyed, 1);
}

TEST(Auditions, ANoteEffectSwapsInsteadOfRetiring) {
  Rig rig("tamrisk");
  send_audition(rig.state());
  rig.run(64);
  for (const auto& r : rig.state().rt->retired) EXPECT_EQ(r.slot, nullptr);
  rig.main_thread();
  EXPECT_EQ(rig.record().destroyed, 1);
}

TEST(Reset, ReturnsRetiredProcessorsAndAsksForTheMainThread) {
  Rig rig("compressor");
  send_audition(rig.state());
  rig.run(64);
  rig.main_thread();
  ASSERT_NE(rig.state().rt->retired[0].slot, nullptr);
  const int callbacks = rig.host.callback_requests;
  rig.inst->reset(rig.inst.get());
  EXPECT_EQ(rig.record().resets, 1);
  EXPECT_EQ(rig.state().rt->retired[0].slot, nullptr);
  EXPECT_TRUE(rig.state().shared->has_flag(DROP_RETURNED));
  EXPECT_GT(rig.host.callback_requests, callbacks);
  rig.main_thread();
  EXPECT_EQ(rig.record().destroyed, 1);
  EXPECT_EQ(rig.record().destroyed_off_main, 0);
}

TEST(ReturnPath, SlotsWaitWhenTheReturnRingIsFullAndNoneIsLost) {
  ProbeConfig quiet;
  quiet.record = false;
  Rig rig("compressor", quiet);
  PluginInstance& st = rig.state();
  // The host never runs the main-thread callback while 24 slots arrive.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(send_slot(st, build_processor_slot(st)));
    for (int i = 0; i < 8; ++i) rig.run(32);
  }
  EXPECT_EQ(rig.record().created, 25);
  EXPECT_EQ(rig.record().destroyed, 0);  // nothing freed on the audio thread
  EXPECT_EQ(st.rt->slot_stash_count, kSlotStashCapacity);
  EXPECT_FALSE(st.slots_to_audio.has_room());  // the last round waits in the ring
  // The main thread catches up: everything but the active processor comes back.
  for (int i = 0; i < 8; ++i) {
    const int callbacks = rig.host.callback_requests;
    rig.main_thread();
    rig.run(32);
    if (i == 0) {
      EXPECT_GT(rig.host.callback_requests, callbacks);  // stash sent: callback asked
    }
  }
  rig.main_thread();
  EXPECT_EQ(rig.record().destroyed, 24);
  EXPECT_EQ(rig.record().destroyed_off_main, 0);
  EXPECT_EQ(st.rt->slot_stash_count, 0u);
}

TEST(ReturnPath, ChordPlansAreSwappedAndFreedOnTheMainThread) {
  Rig rig("tamrisk", [](std::string_view, int) { return ProbeConfig{}; }, 48000.0, 7);
  PluginInstance& st = rig.state();
  ASSERT_TRUE(st.map_in_messages);
  const clap_id first = st.params.params[0].clap_id;

  rig.in.param(0, first, st.params.params[0].max);
  rig.run(64);
  {
    std::lock_guard lock(rig.record().mutex);
    EXPECT_TRUE(rig.record().set_param_calls.empty());  // through the plan, not set_param
  }
  EXPECT_TRUE(st.shared->has_flag(PARAMS_CHANGED));
  rig.main_thread();  // builds and sends the plan
  rig.run(64);
  EXPECT_EQ(rig.record().messages, 1);
  rig.main_thread();
  rig.in.param(0, first, st.params.params[0].min);
  rig.run(64);
  rig.main_thread();
  rig.run(64);
  rig.main_thread();
  EXPECT_EQ(rig.record().messages, 2);
  std::vector<int> freed;
  {
    std::lock_guard lock(rig.record().mutex);
    freed = rig.record().freed_payloads;
  }
  // init's model; the first box came back empty (the processor kept its plan), the
  // second carried the first plan back.
  EXPECT_EQ(freed, (std::vector<int>{7, -1, 7}));
  EXPECT_EQ(rig.record().destroyed_off_main, 0);
}

TEST(ReturnPath, AFullMessageRingRetriesOnALaterCallback) {
  Rig rig("tamrisk", [](std::string_view, int) { return ProbeConfig{}; }, 48000.0, 1);
  PluginInstance& st = rig.state();
  for (int i = 0; i < 8; ++i) {
    st.shared->raise_flag(PARAMS_CHANGED);
    rig.main_thread();
  }
  EXPECT_FALSE(st.shared->has_flag(PARAMS_CHANGED));
  const int callbacks = rig.host.callback_requests;
  st.shared->raise_flag(PARAMS_CHANGED);
  rig.main_thread();
  EXPECT_TRUE(st.shared->has_flag(PARAMS_CHANGED));
  EXPECT_GT(rig.host.callback_requests, callbacks);
  rig.run(64);  // takes one plan
  rig.main_thread();
  EXPECT_FALSE(st.shared->has_flag(PARAMS_CHANGED));
}

TEST(NoteEffect, ChordsGoToTheHostAsMidiAtTheirFrames) {
  Rig rig("tamrisk");
  rig.in.param(37, rig.state().params.params[0].clap_id, rig.state().params.params[0].min);
  rig.in.note(CLAP_EVENT_NOTE_ON, 5, 60, 0, 1.0);
  rig.in.note(CLAP_EVENT_NOTE_OFF, 40, 60, 0, 0.0);
  rig.run(128);
  const auto calls = rig.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].frames, 32u);
  EXPECT_EQ(calls[1].events.at(0).time, 8u);
  ASSERT_EQ(rig.out.size(), 2u);
  const auto& on = rig.out.as<clap_event_midi_t>(0);
  EXPECT_EQ(on.header.type, CLAP_EVENT_MIDI);
  EXPECT_EQ(on.header.time, 5u);
  EXPECT_EQ(on.port_index, 0u);
  EXPECT_EQ(on.data[0], 0x90);
  EXPECT_EQ(on.data[1], 67);
  EXPECT_EQ(on.data[2], 127);
  const auto& off = rig.out.as<clap_event_midi_t>(1);
  EXPECT_EQ(off.header.time, 40u);
  EXPECT_EQ(off.data[0], 0x80);
}

}  // namespace
}  // namespace brovane
