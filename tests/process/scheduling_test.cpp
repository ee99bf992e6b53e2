// The process call's scheduling and mapping: sub-blocks on the 16-frame grid, zero-frame
// blocks, host notes, MIDI and transport, editor events, output rules, sidechain routing
// and how parameter changes reach the processor.
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/process/rig.hpp"

namespace brovane {
namespace {

using testing::ProbeConfig;
using testing::ProcessCall;
using testing::Rig;

// Each change time is first limited to the last frame, then rounded down to a multiple of 16, and
// a distinct result above 0 starts a new sub-block. Stretches longer than 1024 frames are cut
// further, counted from the start of the stretch and not of the block: with 3000 frames and a
// change at 37 the starts are 0, 32, 1056 and 2080, which leaves 920 for the last.
TEST(SubBlocks, SplitAtChangeTimesRoundedToTheGridAndAt1024) {
  struct Case {
    std::uint32_t frames;
    std::vector<std::uint32_t> change_times;
    std::vector<std::uint32_t> sub_blocks;
  };
  const Case cases[] = {
      {3000, {}, {1024, 1024, 952}},
      {3000, {37}, {32, 1024, 1024, 920}},
      {100, {5, 20, 31}, {16, 84}},  // 5 lands on 0; 20 and 31 share the 16 frame
      {64, {63}, {48, 16}},
      {1024, {}, {1024}},
      {1, {}, {1}},
      {40, {500}, {32, 8}},  // a change past the end is taken at the last frame (39 -> 32)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    Rig rig("compressor");
    for (std::uint32_t t : c.change_times) rig.in.param(t, rig.inst.clap_id_of("threshold_db"), -30.0);
    ASSERT_EQ(rig.run(c.frames), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(rig.call_frames(), c.sub_blocks);
  }
}

// 37 rounds down to 32, so the change sounds a few frames early (5 here) rather than late, and the
// rest of the block runs as one sub-block from there.
TEST(SubBlocks, AChangeAtFrame37TakesEffectAt32) {
  Rig rig("compressor");
  rig.in.param(37, rig.inst.clap_id_of("ratio"), 8.0);
  rig.run(256);
  const auto calls = rig.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].position, 0u);
  EXPECT_EQ(calls[1].position, 32u);
  std::lock_guard lock(rig.record().mutex);
  ASSERT_EQ(rig.record().set_param_calls.size(), 1u);
  // The processor is addressed by a number, 1 for the ratio, while the slot's param_map is keyed
  // by id. Both have to carry the new value.
  const auto& sp = rig.record().set_param_calls[0];
  EXPECT_EQ(sp.index, 1u);
  EXPECT_EQ(sp.value, 8.0);
  EXPECT_EQ(sp.before_process_call, 1u);  // after the 0..32 sub-block, before the next
  EXPECT_EQ(rig.state().rt->active_slot->param_map.at("ratio"), 8.0);
}

// With zero frames there is nothing to process, but changes waiting from the host and from the
// editor must still be taken in, and not wait for a block with audio.
TEST(SubBlocks, AnEmptyBlockAppliesChangesWithoutProcessing) {
  Rig rig("compressor");
  rig.record().latency = 12;
  rig.in.param(0, rig.inst.clap_id_of("ratio"), 4.0);
  rig.ui(UiEvent::set_value(rig.inst.index_of("mix"), 0.5));
  ASSERT_EQ(rig.run(0), CLAP_PROCESS_CONTINUE);
  EXPECT_TRUE(rig.calls().empty());
  EXPECT_EQ(rig.state().shared->value(rig.inst.index_of("ratio")), 4.0);
  {
    std::lock_guard lock(rig.record().mutex);
    EXPECT_EQ(rig.record().set_param_calls.size(), 2u);
  }
  EXPECT_TRUE(rig.state().shared->has_flag(LATENCY_CHANGED));  // flags still published
  // Two changes went in and one event comes out: the host's own ratio change is not echoed back to
  // it.
  ASSERT_EQ(rig.out.size(), 1u);                                // the editor's value
  EXPECT_EQ(rig.out.as<clap_event_param_value_t>(0).value, 0.5);
}

// The time counts from the start of the sub-block. The length is the number of bytes that matter:
// a program change is 2 long, though data2 still holds the 9 it came with.
struct MidiExpect {
  std::uint32_t time;
  std::uint8_t status, data1, data2, length;
};

TEST(HostEvents, NotesAndMidiBecomeProcessorMidi) {
  struct Case {
    const char* what;
    void (*add)(testing::InputEvents&);
    std::optional<MidiExpect> expected;
  };
  const Case cases[] = {
      {"note on velocity 0", [](auto& in) { in.note(CLAP_EVENT_NOTE_ON, 3, 60, 0, 0.0); },
       MidiExpect{3, 0x90, 60, 1, 3}},
      {"note on full", [](auto& in) { in.note(CLAP_EVENT_NOTE_ON, 0, 61, 20, 1.0); },
       MidiExpect{0, 0x9F, 61, 127, 3}},
      {"half velocity, wildcard channel",
       [](auto& in) { in.note(CLAP_EVENT_NOTE_ON, 0, 62, -1, 0.5); }, MidiExpect{0, 0x90, 62, 64, 3}},
      {"velocity above 1", [](auto& in) { in.note(CLAP_EVENT_NOTE_ON, 0, 62, 2, 7.0); },
       MidiExpect{0, 0x92, 62, 127, 3}},
      {"note off", [](auto& in) { in.note(CLAP_EVENT_NOTE_OFF, 10, 63, 1, 0.25); },
       MidiExpect{10, 0x81, 63, 32, 3}},
      {"choke", [](auto& in) { in.note(CLAP_EVENT_NOTE_CHOKE, 0, 64, 0, 0.0); },
       MidiExpect{0, 0x80, 64, 0, 3}},
      {"key 128", [](auto& in) { in.note(CLAP_EVENT_NOTE_ON, 0, 128, 0, 1.0); }, std::nullopt},
      {"key -1", [](auto& in) { in.note(CLAP_EVENT_NOTE_ON, 0, -1, 0, 1.0); }, std::nullopt},
      {"note end", [](auto& in) { in.note(CLAP_EVENT_NOTE_END, 0, 60, 0, 1.0); }, std::nullopt},
      {"program change", [](auto& in) { in.midi(5, 0xC3, 7, 9); }, MidiExpect{5, 0xC3, 7, 9, 2}},
      {"channel pressure", [](auto& in) { in.midi(0, 0xD0, 40, 0); }, MidiExpect{0, 0xD0, 40, 0, 2}},
      {"sustain pedal", [](auto& in) { in.midi(0, 0xB0, 64, 127); }, MidiExpect{0, 0xB0, 64, 127, 3}},
      {"pitch bend", [](auto& in) { in.midi(0, 0xE5, 0, 64); }, MidiExpect{0, 0xE5, 0, 64, 3}},
      {"clock", [](auto& in) { in.midi(0, 0xF8, 0, 0); }, std::nullopt},
      {"running-status byte", [](auto& in) { in.midi(0, 0x40, 0, 0); }, std::nullopt},
      {"late event", [](auto& in) { in.note(CLAP_EVENT_NOTE_ON, 900, 60, 0, 1.0); },
       MidiExpect{63, 0x90, 60, 127, 3}},
      {"foreign event space",
       [](auto& in) {
         clap_event_note_t e{};
         // The type number is that of a note on, but a type has a meaning only within its event
         // space, and 7 is not the core one. The space has to be compared along with the type.
         e.header = {sizeof e, 0, 7, CLAP_EVENT_NOTE_ON, 0};
         e.key = 60;
         e.velocity = 1.0;
         in.add(e);
       },
       std::nullopt},
      {"truncated note event",
       [](auto& in) {
         clap_event_note_t e{};
         // A declared size of 16 covers the header alone, so the key and velocity behind it count
         // as absent. The size has to be checked before the event is read as a note.
         e.header = {16, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
         e.key = 60;
         in.add(e);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig("synth");
    c.add(rig.in);
    rig.run(64);
    const auto calls = rig.calls();
    // Notes do not split the block as parameter changes do: even the one at frame 10 leaves a
    // single call.
    ASSERT_EQ(calls.size(), 1u);
    if (!c.expected) {
      EXPECT_TRUE(calls[0].events.empty());
      continue;
    }
    ASSERT_EQ(calls[0].events.size(), 1u);
    const MidiEvent& e = calls[0].events[0];
    EXPECT_EQ(e.time, c.expected->time);
    EXPECT_EQ(e.status, c.expected->status);
    EXPECT_EQ(e.data1, c.expected->data1);
    EXPECT_EQ(e.data2, c.expected->data2);
    EXPECT_EQ(e.length, c.expected->length);
  }
}

// The sustain change at 40 cuts the block at 32. Notes keep their exact frame, with no rounding to
// the grid, but their times are counted from the start of the sub-block that receives them.
TEST(HostEvents, MidiIsSplitWithItsSubBlock) {
  Rig rig("synth");
  rig.in.note(CLAP_EVENT_NOTE_ON, 10, 60, 0, 1.0);
  rig.in.param(40, rig.inst.clap_id_of("sustain"), 0.5);
  rig.in.note(CLAP_EVENT_NOTE_OFF, 50, 60, 0, 0.0);
  rig.run(128);
  const auto calls = rig.calls();
  ASSERT_EQ(calls.size(), 2u);  // split at 32
  ASSERT_EQ(calls[0].events.size(), 1u);
  EXPECT_EQ(calls[0].events[0].time, 10u);
  ASSERT_EQ(calls[1].events.size(), 1u);
  EXPECT_EQ(calls[1].events[0].time, 18u);  // frame 50 in the sub-block starting at 32
}

// A field counts only with its flag set and a usable value; otherwise the tempo falls back to 120
// and the signature to 4/4. The position is in samples at 48000 Hz: 2.5 s gives 120000, and 3
// beats at 90 last 3 * 60 / 90 = 2 s, which gives 96000. With both timelines present the seconds
// are used, so the result is 48000 and not the 192000 that 8 beats at 120 would give. A negative
// position becomes 0.
TEST(Transport, TempoSignaturePlayStateAndPosition) {
  struct Case {
    const char* what;
    std::optional<clap_event_transport_t> transport;
    double tempo;
    std::uint32_t num, den;
    bool playing;
    std::uint64_t position;
  };
  auto t = [](std::uint32_t flags) {
    clap_event_transport_t x{};
    x.header = {sizeof x, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    x.flags = flags;
    return x;
  };
  // Flags and fields are passed separately, which lets a case set a field without its flag, as the
  // one with tempo 90 does.
  auto with = [&](std::uint32_t flags, auto fill) {
    clap_event_transport_t x = t(flags);
    fill(x);
    return std::optional<clap_event_transport_t>(x);
  };
  const Case cases[] = {
      {"no transport", std::nullopt, 120.0, 4, 4, false, 0},
      {"tempo 0", with(CLAP_TRANSPORT_HAS_TEMPO, [](auto& x) { x.tempo = 0.0; }), 120.0, 4, 4, false, 0},
      {"tempo 140", with(CLAP_TRANSPORT_HAS_TEMPO, [](auto& x) { x.tempo = 140.0; }), 140.0, 4, 4, false, 0},
      {"tempo +inf", with(CLAP_TRANSPORT_HAS_TEMPO, [](auto& x) { x.tempo = HUGE_VAL; }), 120.0, 4, 4, false, 0},
      {"tempo NaN", with(CLAP_TRANSPORT_HAS_TEMPO, [](auto& x) { x.tempo = std::nan(""); }), 120.0, 4, 4, false, 0},
      {"tempo without its flag", with(0, [](auto& x) { x.tempo = 90.0; }), 120.0, 4, 4, false, 0},
      {"3/8", with(CLAP_TRANSPORT_HAS_TIME_SIGNATURE, [](auto& x) { x.tsig_num = 3; x.tsig_denom = 8; }),
       120.0, 3, 8, false, 0},
      {"x/0", with(CLAP_TRANSPORT_HAS_TIME_SIGNATURE, [](auto& x) { x.tsig_num = 3; x.tsig_denom = 0; }),
       120.0, 4, 4, false, 0},
      {"seconds", with(CLAP_TRANSPORT_HAS_SECONDS_TIMELINE,
                       [](auto& x) { x.song_pos_seconds = CLAP_SECTIME_FACTOR * 5 / 2; }),
       120.0, 4, 4, false, 120000},
      {"beats at 90", with(CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TEMPO,
                           [](auto& x) { x.tempo = 90.0; x.song_pos_beats = CLAP_BEATTIME_FACTOR * 3; }),
       90.0, 4, 4, false, 96000},
      {"seconds win over beats",
       with(CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_BEATS_TIMELINE,
            [](auto& x) { x.song_pos_seconds = CLAP_SECTIME_FACTOR; x.song_pos_beats = CLAP_BEATTIME_FACTOR * 8; }),
       120.0, 4, 4, false, 48000},
      {"before the start", with(CLAP_TRANSPORT_HAS_SECONDS_TIMELINE,
                                [](auto& x) { x.song_pos_seconds = -CLAP_SECTIME_FACTOR; }),
       120.0, 4, 4, false, 0},
      {"playing", with(CLAP_TRANSPORT_IS_PLAYING, [](auto&) {}), 120.0, 4, 4, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig("compressor");
    rig.run(64, 2, c.transport ? &*c.transport : nullptr);
    const auto calls = rig.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tempo, c.tempo);
    EXPECT_EQ(calls[0].num, c.num);
    EXPECT_EQ(calls[0].den, c.den);
    EXPECT_EQ(calls[0].playing, c.playing);
    EXPECT_EQ(calls[0].position, c.position);
    EXPECT_EQ(rig.state().shared->tempo.load(), c.tempo);
    EXPECT_EQ(rig.state().shared->position_seconds.load(), static_cast<double>(c.position) / 48000.0);
  }
}

// Without a timeline from the host the position is counted from the frames already played: 100
// after the first block, 100 + 1024 = 1124 inside the second and 2100 after it. The stopped block
// is given 2100 and does not advance it, and a block without a transport does not reset it to 0.
TEST(Transport, PositionRunsOnWhilePlayingAndHoldsWhenStopped) {
  Rig rig("compressor");
  clap_event_transport_t playing{};
  playing.flags = CLAP_TRANSPORT_IS_PLAYING;
  rig.run(100, 2, &playing);
  rig.run(2000, 2, &playing);  // two sub-blocks: 1024 and 976
  clap_event_transport_t stopped{};
  rig.run(50, 2, &stopped);
  rig.run(50, 2, nullptr);
  std::vector<std::uint64_t> positions;
  for (const ProcessCall& c : rig.calls()) positions.push_back(c.position);
  EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 100, 1124, 2100, 2100}));
}

// The editor's queue goes two ways: gestures and values become output events for the host, in the
// order they were queued, while values and notes go to the processor.
TEST(EditorEvents, GesturesAndValuesReachTheHostAndTheProcessor) {
  Rig rig("eq");
  const std::uint32_t type = rig.inst.index_of("b1_type");
  const clap_id type_id = rig.inst.clap_id_of("b1_type");
  rig.ui(UiEvent::gesture_begin(type));
  rig.ui(UiEvent::set_value(type, 2.6));  // a choice: stored and applied as 3
  rig.ui(UiEvent::gesture_end(type));
  rig.ui(UiEvent::set_value(100000, 1.0));  // outside the list: nothing
  rig.ui(UiEvent::gesture_begin(100000));
  // Notes from the editor are limited rather than dropped: velocity 0 is raised to 1, so it stays
  // a note on, and key 200 becomes 127. A host note with key 128 is discarded instead.
  rig.ui(UiEvent::note_on(60, 0));
  rig.ui(UiEvent::note_off(200));
  rig.run(64);

  ASSERT_EQ(rig.out.size(), 3u);
  EXPECT_EQ(rig.out.header(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(rig.out.as<clap_event_param_gesture_t>(0).param_id, type_id);
  const auto& v = rig.out.as<clap_event_param_value_t>(1);
  EXPECT_EQ(v.header.type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(v.header.size, sizeof(clap_event_param_value_t));
  EXPECT_EQ(v.header.time, 0u);
  EXPECT_EQ(v.header.space_id, CLAP_CORE_EVENT_SPACE_ID);
  EXPECT_EQ(v.param_id, type_id);
  // The host is told the rounded value, the same one that is stored and applied, so that the three
  // cannot drift apart.
  EXPECT_EQ(v.value, 3.0);
  EXPECT_EQ(v.cookie, nullptr);
  // In CLAP -1 is the wildcard: the value is for the parameter as a whole, not for one note, port,
  // channel or key.
  EXPECT_EQ(v.note_id, -1);
  EXPECT_EQ(v.port_index, -1);
  EXPECT_EQ(v.channel, -1);
  EXPECT_EQ(v.key, -1);
  EXPECT_EQ(rig.out.header(2).type, CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(rig.state().shared->value(type), 3.0);

  {
    std::lock_guard lock(rig.record().mutex);
    ASSERT_EQ(rig.record().set_param_calls.size(), 1u);
    EXPECT_EQ(rig.record().set_param_calls[0].value, 3.0);
  }
  // Notes from the editor reach an effect processor too (the vocoder plays them).
  const auto calls = rig.calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].events.size(), 2u);
  EXPECT_EQ(calls[0].events[0].status, 0x90);
  EXPECT_EQ(calls[0].events[0].data2, 1);
  EXPECT_EQ(calls[0].events[1].status, 0x80);
  EXPECT_EQ(calls[0].events[1].data1, 127);
}

// A flush has no block in which to deliver notes, so the editor's note has to stay waiting. It
// then comes out at frame 0 of the next block, ahead of the host's note at 5, which keeps the
// events in time order.
TEST(EditorEvents, NotesQueuedWhileNotProcessingArriveWithTheNextBlock) {
  Rig rig("synth");
  const auto* params = rig.inst.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  rig.ui(UiEvent::note_on(64, 100));
  params->flush(rig.inst.get(), nullptr, rig.out.clap());
  EXPECT_TRUE(rig.calls().empty());
  rig.in.note(CLAP_EVENT_NOTE_ON, 5, 67, 0, 1.0);
  rig.run(64);
  const auto calls = rig.calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].events.size(), 2u);
  EXPECT_EQ(calls[0].events[0].data1, 64);
  EXPECT_EQ(calls[0].events[0].time, 0u);
  EXPECT_EQ(calls[0].events[1].data1, 67);
}

TEST(Output, ChannelsMonoAverageAndTinyValues) {
  ProbeConfig half;
  half.gain = 0.5f;
  {
    Rig rig("compressor", half);
    std::fill(rig.io.in(0, 0).begin(), rig.io.in(0, 0).end(), 1.0f);
    std::fill(rig.io.in(0, 1).begin(), rig.io.in(0, 1).end(), -0.5f);
    rig.io.in(0, 0)[3] = 1e-38f;  // below the smallest normal once halved
    rig.run(16);
    EXPECT_EQ(rig.io.out(0)[0], 0.5f);
    EXPECT_EQ(rig.io.out(1)[0], -0.25f);
    // A result too small for a normal float leaves as exact zero, which spares later processing
    // the slow arithmetic on such values.
    EXPECT_EQ(rig.io.out(0)[3], 0.0f);
    EXPECT_EQ(rig.io.output_buffer().constant_mask, 0u);
  }
  {
    // One output channel: the average of both; a third channel: silence.
    testing::PortBuffers mono(16, 1);
    testing::PortBuffers three(16, 3);
    Rig rig("compressor", half);
    for (auto* io : {&mono, &three}) {
      std::fill(io->in(0, 0).begin(), io->in(0, 0).end(), 1.0f);
      std::fill(io->in(0, 1).begin(), io->in(0, 1).end(), 0.5f);
      // Old contents that would show up in the checks below if a channel were left unwritten.
      std::fill(io->out(0).begin(), io->out(0).end(), 9.0f);
      if (io == &three) std::fill(io->out(2).begin(), io->out(2).end(), 9.0f);
      const clap_process_t p = io->process(16);
      rig.inst->process(rig.inst.get(), &p);
    }
    // The processed channels are 0.5 and 0.25, so their average is 0.375. Taking the left channel
    // alone would give 0.5.
    EXPECT_EQ(mono.out(0)[5], 0.375f);
    EXPECT_EQ(three.out(1)[5], 0.25f);
    EXPECT_EQ(three.out(2)[5], 0.0f);
  }
  {
    // A one-channel input feeds both channels; an instrument ignores input.
    Rig rig("compressor", half);
    clap_process_t p = rig.io.process(16, 1);
    // A copy of the port description that shares the sample pointers but claims one channel. The
    // 0.1 in the second channel is then beyond the count and must not be read: using it would give
    // 0.05 on the right in place of 0.4.
    clap_audio_buffer_t mono_in = p.audio_inputs[0];
    mono_in.channel_count = 1;
    p.audio_inputs = &mono_in;
    rig.io.in(0, 0)[0] = 0.8f;
    rig.io.in(0, 1)[0] = 0.1f;
    rig.inst->process(rig.inst.get(), &p);
    EXPECT_EQ(rig.io.out(1)[0], 0.4f);
  }
  {
    Rig rig("synth", half);
    rig.io.in(0, 0)[0] = 0.8f;
    rig.run(16);
    EXPECT_EQ(rig.io.out(0)[0], 0.0f);
  }
}

// The sidechain reaches the processor only when the switch is on and the host supplies the second
// input port. The four blocks cover off with the port, on with it, on without it and off again.
// The switch already works in the block that carries the change.
TEST(Sidechain, FollowsTheExternalSwitchAndTheHostPorts) {
  Rig rig("compressor");
  std::fill(rig.io.in(1, 0).begin(), rig.io.in(1, 0).end(), 0.25f);
  rig.run(32);
  rig.in.param(0, rig.inst.clap_id_of("sc_external"), 1.0);
  rig.run(32);
  rig.run(32, 1);  // the host gives no second port
  rig.in.param(0, rig.inst.clap_id_of("sc_external"), 0.0);
  rig.run(32);
  const auto calls = rig.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_FALSE(calls[0].sidechain);
  EXPECT_TRUE(calls[1].sidechain);
  EXPECT_EQ(calls[1].first_sidechain, 0.25f);
  EXPECT_FALSE(calls[2].sidechain);
  EXPECT_FALSE(calls[3].sidechain);
  std::lock_guard lock(rig.record().mutex);
  EXPECT_TRUE(rig.record().set_param_calls.empty());  // the processor never sees the switch
}

// A slot is built first and taken over by a later block, so values can change in between. The
// block that takes it over sends just what differs: one call for the ratio and none for the
// unchanged parameters. The sidechain switch goes to the slot's own field and not through
// set_param.
TEST(Slots, ANewProcessorIsBroughtUpToDateWithTheSharedValues) {
  Rig rig("compressor");
  PluginInstance& st = rig.state();
  SlotBox slot = build_processor_slot(st);  // built with the present values
  // Values that change while the slot is on its way.
  st.shared->set_value(rig.inst.index_of("ratio"), 6.0);
  st.shared->set_value(rig.inst.index_of("sc_external"), 1.0);
  ASSERT_TRUE(send_slot(st, std::move(slot)));
  rig.forget_calls();
  rig.run(32);
  std::lock_guard lock(rig.record().mutex);
  ASSERT_EQ(rig.record().set_param_calls.size(), 1u);
  EXPECT_EQ(rig.record().set_param_calls[0].index, 1u);
  EXPECT_EQ(rig.record().set_param_calls[0].value, 6.0);
  EXPECT_TRUE(st.rt->active_slot->sidechain_external);
  EXPECT_EQ(st.rt->active_slot->param_map.at("ratio"), 6.0);
}

// The processor turns down each single set_param, and the whole map goes to set_params instead.
// Times 0 and 3 both round to frame 0, so the changes form one batch: two refused calls, but one
// map that holds both values.
TEST(Slots, ADecliningProcessorGetsTheWholeMapOncePerBatch) {
  ProbeConfig declines;
  declines.accept_set_param = false;
  Rig rig("compressor", declines);
  rig.forget_calls();
  rig.in.param(0, rig.inst.clap_id_of("ratio"), 5.0);
  rig.in.param(3, rig.inst.clap_id_of("mix"), 0.5);
  rig.run(64);
  std::lock_guard lock(rig.record().mutex);
  EXPECT_EQ(rig.record().set_param_calls.size(), 2u);
  ASSERT_EQ(rig.record().set_params_maps.size(), 1u);
  EXPECT_EQ(rig.record().set_params_maps[0].at("ratio"), 5.0);
  EXPECT_EQ(rig.record().set_params_maps[0].at("mix"), 0.5);
}

// Some parameters need the whole map. The block that receives such a change calls neither setter
// and raises PARAMS_CHANGED; the main thread answers with RESEND_PARAMS and asks the host for a
// process call, and the next block sends the map and clears the flag. The processor therefore
// learns of the change only after this round trip.
TEST(Slots, FullMapParametersAreResentThroughTheMainThread) {
  Rig rig("zarv");
  rig.forget_calls();
  rig.in.param(0, rig.inst.clap_id_of("osc1_table"), 7.0);
  rig.run(64);
  {
    std::lock_guard lock(rig.record().mutex);
    EXPECT_TRUE(rig.record().set_param_calls.empty());
    EXPECT_TRUE(rig.record().set_params_maps.empty());
  }
  EXPECT_TRUE(rig.state().shared->has_flag(PARAMS_CHANGED));
  const int process_requests = rig.host.process_requests;
  rig.main_thread();
  EXPECT_TRUE(rig.state().shared->has_flag(RESEND_PARAMS));
  EXPECT_GT(rig.host.process_requests, process_requests);
  rig.run(64);
  EXPECT_FALSE(rig.state().shared->has_flag(RESEND_PARAMS));
  std::lock_guard lock(rig.record().mutex);
  ASSERT_EQ(rig.record().set_params_maps.size(), 1u);
  EXPECT_EQ(rig.record().set_params_maps[0].at("osc1_table"), 7.0);
}

// While active, a flush does what a block does apart from the audio: it clamps and stores the
// value, calls the processor and publishes the flags. While inactive, host values are only stored,
// and the editor's gestures and values are passed on to the host.
TEST(ParamsFlush, ActiveAppliesWithoutAudioInactiveOnlyStoresAndForwards) {
  Rig rig("compressor");
  const auto* params = rig.inst.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  rig.record().latency = 5;
  rig.in.param(0, rig.inst.clap_id_of("ratio"), 50.0);  // clamped to 20
  params->flush(rig.inst.get(), rig.in.clap(), rig.out.clap());
  EXPECT_TRUE(rig.calls().empty());
  EXPECT_EQ(rig.state().shared->value(rig.inst.index_of("ratio")), 20.0);
  EXPECT_EQ(rig.state().rt->active_slot->param_map.at("ratio"), 20.0);
  EXPECT_TRUE(rig.state().shared->has_flag(LATENCY_CHANGED));
  {
    std::lock_guard lock(rig.record().mutex);
    ASSERT_EQ(rig.record().set_param_calls.size(), 1u);
  }

  rig.inst->deactivate(rig.inst.get());
  rig.out.clear();
  const std::uint32_t mix = rig.inst.index_of("mix");
  rig.ui(UiEvent::gesture_begin(mix));
  // Unlike a note queued while the plug-in is active, this one is dropped by the flush, so it
  // cannot sound unexpectedly after the next activation.
  rig.ui(UiEvent::note_on(60, 90));
  rig.ui(UiEvent::set_value(mix, 0.3));
  rig.ui(UiEvent::gesture_end(mix));
  rig.in.clear();
  rig.in.param(0, rig.inst.clap_id_of("knee_db"), std::nan(""));
  rig.in.param(0, rig.inst.clap_id_of("attack_ms"), 50.0);
  rig.in.param(0, 4242u, 1.0);
  params->flush(rig.inst.get(), rig.in.clap(), rig.out.clap());
  ASSERT_EQ(rig.out.size(), 3u);
  EXPECT_EQ(rig.out.header(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(rig.out.as<clap_event_param_value_t>(1).value, 0.3);
  EXPECT_EQ(rig.out.header(2).type, CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(rig.state().shared->value(rig.inst.index_of("knee_db")), 6.0);  // NaN: the default
  EXPECT_EQ(rig.state().shared->value(rig.inst.index_of("attack_ms")), 50.0);
  // Reactivate for the rig's own deactivation.
  ASSERT_TRUE(rig.inst->activate(rig.inst.get(), 48000.0, 1, 4096));
  rig.run(16);
  const auto calls = rig.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(calls.back().events.empty());  // the note had no processor to go to
}

}  // namespace
}  // namespace brovane
