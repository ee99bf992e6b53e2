// Saving writes the state object byte for byte; loading restores every value and the
// state text, bumps the generation, hands a processor to the audio thread and asks the
// host to rescan; refused states, snapping and stream piece sizes.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/instance.hpp"
#include "clap-plugins/state.hpp"
#include "tests/state/state_support.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::Instance;
using testing::InputEvents;
using testing::LoadPicture;
using testing::PortBuffers;
using testing::ProbeConfig;
using testing::ProbeDevices;
using testing::TestHost;
using testing::TextSink;
using testing::TextStream;

const clap_plugin_state_t* state_ext(const Instance& inst) {
  return inst.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
}

void set(const Instance& inst, std::string_view id, double v) { inst.state().shared->set_value(inst.index_of(id), v); }
double get(const Instance& inst, std::string_view id) { return inst.state().shared->value(inst.index_of(id)); }

std::string save_text(const Instance& inst, std::size_t piece = 1u << 30) {
  TextSink sink(piece);
  EXPECT_TRUE(state_ext(inst)->save(inst.get(), sink.clap()));
  return sink.text();
}

TEST(StateSave, WritesTheCompactObjectByteForByte) {
  TestHost host;
  Instance inst("compressor", host.clap());
  set(inst, "threshold_db", -24.5);
  set(inst, "mix", 0.35);
  set(inst, "makeup_db", 1.0 / 3.0);
  set(inst, "attack_ms", 0.1 + 0.2);
  set(inst, "ratio", 4);
  set(inst, "key_listen", 1);
  set(inst, "sc_external", 1);
  set(inst, "range_db", std::numeric_limits<double>::quiet_NaN());
  inst.state().pending_state = std::string("{\"kit\":\"a\\\"b\"}\n\ttab \xC3\xA9 \x01");
  const std::string expected =
      R"({"format":"brovane-plugin","version":1,"plugin":"com.brovane.compressor","engine":"1.0.0",)"
      R"("params":{"attack_ms":0.30000000000000004,"key_hpf_hz":20.0,"key_listen":1.0,"knee_db":6.0,)"
      R"("makeup_db":0.3333333333333333,"mix":0.35,"range_db":null,"ratio":4.0,"release_ms":120.0,)"
      R"("sc_external":1.0,"threshold_db":-24.5},)"
      "\"state\":\"{\\\"kit\\\":\\\"a\\\\\\\"b\\\"}\\n\\ttab \xC3\xA9 \\u0001\"}";
  EXPECT_EQ(save_text(inst), expected);
  // A host that takes one byte per call gets the same bytes.
  EXPECT_EQ(save_text(inst, 1), expected);

  inst.state().pending_state.reset();
  const std::string no_state = save_text(inst);
  EXPECT_TRUE(no_state.ends_with(R"("threshold_db":-24.5},"state":null})")) << no_state;
  const LoadPicture before = LoadPicture::of(inst.state());
  (void)save_text(inst);
  EXPECT_EQ(LoadPicture::of(inst.state()), before);  // a save changes nothing
}

TEST(StateSave, StreamFaults) {
  TestHost host;
  Instance inst("compressor", host.clap());
  const auto* ext = state_ext(inst);
  EXPECT_FALSE(ext->save(inst.get(), nullptr));
  const clap_ostream_t no_write{nullptr, nullptr};
  EXPECT_FALSE(ext->save(inst.get(), &no_write));

  TextSink refusing(100);
  refusing.refusing_after(200);
  EXPECT_FALSE(ext->save(inst.get(), refusing.clap()));
  EXPECT_EQ(refusing.text().size(), 200u);  // the host keeps a partial stream

  TextSink over;
  over.over_reporting();
  EXPECT_FALSE(ext->save(inst.get(), over.clap()));
  EXPECT_EQ(over.writes(), 1);
}

TEST(StateLoad, RoundTripIntoAFreshInstance) {
  TestHost host_a;
  Instance a("compressor", host_a.clap());
  const std::vector<std::pair<std::string, double>> values = {
      {"threshold_db", -33.25}, {"ratio", 7.5},     {"attack_ms", 0.5},  {"release_ms", 900.0},
      {"knee_db", 0.0},         {"makeup_db", 4.75}, {"mix", 0.125},      {"range_db", 12.0},
      {"key_hpf_hz", 250.0},    {"key_listen", 1.0}, {"sc_external", 1.0}};
  ASSERT_EQ(values.size(), a.state().params.params.size());
  for (const auto& [id, v] : values) set(a, id, v);
  a.state().pending_state = "device text \xE2\x82\xAC \"quoted\"";
  const std::string text = save_text(a);

  TestHost host_b;
  Instance b("compressor", host_b.clap());
  const std::uint64_t generation = b.state().state_generation;
  TextStream stream(text);
  ASSERT_TRUE(state_ext(b)->load(b.get(), stream.clap()));
  for (const auto& [id, v] : values) EXPECT_EQ(get(b, id), v) << id;
  EXPECT_EQ(b.state().pending_state, a.state().pending_state);
  EXPECT_EQ(b.state().state_generation, generation + 1);
  EXPECT_EQ(host_b.rescans, 1);
  EXPECT_EQ(host_b.last_rescan_flags, CLAP_PARAM_RESCAN_VALUES);
  EXPECT_FALSE(b.state().rebuild_pending);
  // Saved again, the loaded instance gives the same bytes.
  EXPECT_EQ(save_text(b), text);

  // A host without a params extension is simply not asked to rescan.
  TestHost bare(false);
  Instance c("compressor", bare.clap());
  TextStream again(text);
  EXPECT_TRUE(state_ext(c)->load(c.get(), again.clap()));
  EXPECT_EQ(get(c, "ratio"), 7.5);
}

// An active instance gets a processor built from the loaded values and state; a full
// slot ring leaves the rebuild to a main-thread callback.
TEST(StateLoad, HandsARebuiltProcessorToTheAudioThread) {
  ProbeDevices probes({"gate"}, ProbeConfig{});
  TestHost host;
  Instance inst("gate", host.clap());
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 256));
  ASSERT_EQ(probes.record->created, 1);

  const std::string text =
      R"({"format":"brovane-plugin","version":1,"plugin":"com.brovane.gate","params":{"threshold_db":-60},"state":"one"})";
  TextStream first(text);
  ASSERT_TRUE(state_ext(inst)->load(inst.get(), first.clap()));
  EXPECT_EQ(probes.record->created, 2);
  EXPECT_FALSE(inst.state().rebuild_pending);
  {
    std::lock_guard lock(probes.record->mutex);
    EXPECT_EQ(probes.record->loaded_states.back(), std::optional<std::string>("one"));
    EXPECT_EQ(probes.record->set_params_maps.back().at("threshold_db"), -60.0);
  }
  // The audio thread swaps it in and hands the old one back to be freed here.
  PortBuffers io(64);
  clap_process_t p = io.process(64);
  inst->process(inst.get(), &p);
  inst->on_main_thread(inst.get());
  EXPECT_EQ(probes.record->destroyed, 1);

  // Fill the slot ring, then load: the load succeeds and the rebuild waits.
  while (inst.state().slots_to_audio.has_room()) send_slot(inst.state(), build_processor_slot(inst.state()));
  const int built = probes.record->created;
  const int callbacks = host.callback_requests;
  TextStream second(std::string(text).replace(text.find("one"), 3, "two"));
  ASSERT_TRUE(state_ext(inst)->load(inst.get(), second.clap()));
  EXPECT_TRUE(inst.state().rebuild_pending);
  EXPECT_EQ(probes.record->created, built);  // nothing built without room
  EXPECT_GT(host.callback_requests, callbacks);
  EXPECT_EQ(inst.state().pending_state, std::optional<std::string>("two"));

  // Once the audio thread drained the ring, the callback sends the rebuilt processor.
  inst->process(inst.get(), &p);
  inst->on_main_thread(inst.get());
  EXPECT_FALSE(inst.state().rebuild_pending);
  EXPECT_EQ(probes.record->created, built + 1);
  {
    std::lock_guard lock(probes.record->mutex);
    EXPECT_EQ(probes.record->loaded_states.back(), std::optional<std::string>("two"));
  }
  inst->process(inst.get(), &p);
  inst->deactivate(inst.get());
  inst->on_main_thread(inst.get());

  // Inactive: nothing is built and a stale rebuild request is dropped; the next
  // activation builds from the loaded state.
  inst.state().rebuild_pending = true;
  const int before = probes.record->created;
  TextStream third(std::string(text).replace(text.find("one"), 3, "three"));
  ASSERT_TRUE(state_ext(inst)->load(inst.get(), third.clap()));
  EXPECT_FALSE(inst.state().rebuild_pending);
  EXPECT_EQ(probes.record->created, before);
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 256));
  {
    std::lock_guard lock(probes.record->mutex);
    EXPECT_EQ(probes.record->loaded_states.back(), std::optional<std::string>("three"));
  }
  inst->deactivate(inst.get());
}

TEST(StateLoad, CompressorStateRefusedByTheGate) {
  TestHost host;
  Instance compressor("compressor", host.clap());
  set(compressor, "threshold_db", -40.0);
  const std::string text = save_text(compressor);

  Instance gate("gate", host.clap());
  set(gate, "threshold_db", -12.0);  // gate and compressor share this id
  gate.state().pending_state = "gate text";
  const LoadPicture before = LoadPicture::of(gate.state());
  TextStream stream(text);
  EXPECT_FALSE(state_ext(gate)->load(gate.get(), stream.clap()));
  EXPECT_EQ(LoadPicture::of(gate.state()), before);
  EXPECT_EQ(host.rescans, 0);
  EXPECT_EQ(load_state_text(gate.state(), text),
            std::optional<std::string>("state is for com.brovane.compressor, not com.brovane.gate"));
}

// Out-of-range values are clamped, stepped values rounded (halves away from zero) and
// the classic devices' stepped controls snapped, as when a host sets them.
TEST(StateLoad, ValuesSettleOnLoad) {
  struct Case {
    const char* device;
    const char* id;
    const char* saved;  // JSON number text
    double loaded;
  };
  const Case cases[] = {
      {"fet", "ratio", "5", 4.0},              // snapped to the nearest ratio step
      {"fet", "ratio", "100", 20.0},           // clamped, then on a step
      {"buscomp", "ratio", "3.1", 4.0},        // nearest step in ratio space
      {"buscomp", "attack_ms", "0.2", 0.3},
      {"compressor", "key_listen", "0.7", 1.0},  // a switch rounds
      {"compressor", "key_listen", "0.49", 0.0},
      {"compressor", "ratio", "50", 20.0},
      {"compressor", "threshold_db", "-1e300", -60.0},
      {"zarv", "voices", "12.5", 13.0},
      {"zarv", "voices", "-3", 1.0},
      {"glorn", "transpose", "-2.5", -3.0},
      {"eq", "b1_type", "6.6", 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.id + " " + c.saved);
    TestHost host;
    Instance inst(c.device, host.clap());
    const std::string text = std::string(R"({"format":"brovane-plugin","version":1,"plugin":"com.brovane.)") +
                             c.device + R"(","params":{")" + c.id + "\":" + c.saved + "}}";
    ASSERT_EQ(load_state_text(inst.state(), text), std::nullopt);
    EXPECT_DOUBLE_EQ(get(inst, c.id), c.loaded);
  }
}

// A value that was not finite when saved is written as null; it loads as the default
// instead of making the whole state unreadable.
TEST(StateLoad, NullAndNonFiniteValuesLoadAsDefaults) {
  TestHost host;
  Instance a("compressor", host.clap());
  set(a, "makeup_db", std::numeric_limits<double>::infinity());
  set(a, "threshold_db", -30.0);
  const std::string text = save_text(a);
  ASSERT_NE(text.find(R"("makeup_db":null)"), std::string::npos) << text;

  Instance b("compressor", host.clap());
  set(b, "makeup_db", 9.0);
  TextStream stream(text);
  ASSERT_TRUE(state_ext(b)->load(b.get(), stream.clap()));
  EXPECT_EQ(get(b, "makeup_db"), 0.0);
  EXPECT_EQ(get(b, "threshold_db"), -30.0);

  // A number beyond the 64-bit range is not finite either.
  set(b, "ratio", 9.0);
  ASSERT_EQ(load_state_text(b.state(), R"({"format":"brovane-plugin","version":1,"plugin":"com.brovane.compressor",)"
                                       R"("params":{"ratio":-1e400}})"),
            std::nullopt);
  EXPECT_EQ(get(b, "ratio"), 3.0);
}

// Whatever piece size the host's stream delivers, the same state arrives; the plug-in
// asks for 16 KB at a time.
TEST(StateLoad, AnyPieceSizeDeliversTheState) {
  TestHost host;
  Instance a("compressor", host.clap());
  set(a, "ratio", 6.0);
  std::string big;
  for (int i = 0; big.size() < 40000; ++i) big += "line " + std::to_string(i) + " \xC3\xA9\n";
  a.state().pending_state = big;
  const std::string text = save_text(a);
  ASSERT_GT(text.size(), 2 * kStateReadPiece);

  for (const std::size_t piece : {std::size_t{1}, std::size_t{17}, kStateReadPiece - 1, kStateReadPiece}) {
    SCOPED_TRACE(piece);
    Instance b("compressor", host.clap());
    TextStream stream(text, piece);
    ASSERT_TRUE(state_ext(b)->load(b.get(), stream.clap()));
    EXPECT_EQ(b.state().pending_state, big);
    EXPECT_EQ(get(b, "ratio"), 6.0);
    EXPECT_EQ(stream.largest_request(), kStateReadPiece);
    EXPECT_EQ(stream.served(), text.size());
  }
}

}  // namespace
}  // namespace brovane

namespace brovane {
namespace {

// The cap counts every byte, whatever the pieces: exactly the cap is read, one byte more
// is refused.
TEST(StateStream, CapCountsEveryByte) {
  struct Case {
    std::size_t cap;
    std::size_t total;
    std::size_t piece;
    bool ok;
  };
  const Case cases[] = {
      {1000, 1000, 17, true},   {1000, 1001, 17, false},  {1000, 1000, 1000, true},
      {1000, 1001, 1001, false}, {20000, 20000, 16384, true}, {20000, 20001, 16384, false},
      {16384, 16384, 16384, true}, {16384, 16385, 1, false},  {10, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cap) + " " + std::to_string(c.total) + " " + std::to_string(c.piece));
    testing::TextStream stream("", c.piece);
    stream.padded_to(c.total, 'x');
    const OrMessage<std::string> read = read_state_stream(stream.clap(), c.cap);
    ASSERT_EQ(read.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(read.value(), std::string(c.total, 'x'));
    } else {
      EXPECT_EQ(read.message(), "the state is longer than " + std::to_string(c.cap) + " bytes");
    }
  }
}

}  // namespace
}  // namespace brovane
