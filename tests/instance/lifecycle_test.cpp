// The instance's lifecycle: activation and its failures, a second activation, latency
// restarts, the extension table and the parameter maps a processor is given.
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "clap-plugins/extensions.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/rt.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::Instance;
using testing::PortBuffers;
using testing::ProbeConfig;
using testing::ProbeDevices;
using testing::TestHost;

// Plug-in instances are driven through the calls a host makes, and the tests then read the
// instance's state and the counters of the test host. Activation builds the processor and the ring
// of slots for the audio thread, and deactivation gives them up; process() works only in between
// and otherwise returns an error. Where counts matter, ProbeDevices takes the place of the
// compressor's processor and records creations, destructions and the thread they happen on. The
// last two tests look at what an instance offers and passes on, without activating it.
TEST(Lifecycle, ActivationNeedsAPositiveRate) {
  for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(rate);
    TestHost host;
    Instance inst("compressor", host.clap());
    EXPECT_FALSE(inst->activate(inst.get(), rate, 1, 1024));
    EXPECT_FALSE(inst.state().shared->active.load());
    EXPECT_EQ(inst.state().rt, nullptr);
    // A refused rate leaves the stored rate as it was: 48000 is the value held before an
    // activation succeeds.
    EXPECT_EQ(inst.state().sample_rate, 48000.0);
    PortBuffers io(64);
    const clap_process_t p = io.process(64);
    EXPECT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_ERROR);
    inst->reset(inst.get());  // nothing to reset while inactive
    // A valid rate afterwards works.
    EXPECT_TRUE(inst->activate(inst.get(), 44100.0, 1, 1024));
    EXPECT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(inst->process(inst.get(), nullptr), CLAP_PROCESS_ERROR);
    inst->deactivate(inst.get());
  }
}

TEST(Lifecycle, ADeviceWithoutAProcessorCannotBeActivated) {
  // A device whose processor is not built yet: the host is told the activation failed
  // instead of the program stopping.
  std::string_view missing;
  // Takes the first device for which no processor can be created. Once each row yields one, there
  // is nothing left to activate and the test is skipped.
  for (const PluginRow& row : plugin_table()) {
    if (!create_builtin_processor(row.id)) {
      missing = row.id;
      break;
    }
  }
  if (missing.empty()) GTEST_SKIP() << "every device has its processor";
  TestHost host;
  Instance inst(missing, host.clap());
  EXPECT_FALSE(inst->activate(inst.get(), 48000.0, 1, 1024));
  EXPECT_EQ(inst.state().rt, nullptr);
  EXPECT_FALSE(inst.state().shared->active.load());
}

TEST(Lifecycle, SecondActivationReplacesProcessorAndRingsOnTheMainThread) {
  ProbeDevices probes({"compressor"}, ProbeConfig{});
  TestHost host;
  Instance inst("compressor", host.clap());
  PluginInstance& state = inst.state();
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  EXPECT_EQ(probes.record->created, 1);

  // A slot still waiting in the old ring, never taken by the audio thread.
  ASSERT_TRUE(send_slot(state, build_processor_slot(state)));
  EXPECT_EQ(probes.record->created, 2);

  ASSERT_TRUE(inst->activate(inst.get(), 96000.0, 1, 1024));
  EXPECT_EQ(probes.record->created, 3);
  EXPECT_EQ(probes.record->destroyed, 2);  // the old active processor and the queued slot
  EXPECT_EQ(probes.record->destroyed_off_main, 0);
  ASSERT_NE(state.rt, nullptr);
  EXPECT_EQ(state.rt->sample_rate, 96000.0f);
  EXPECT_EQ(state.sample_rate, 96000.0);
  // Fresh rings: all eight places free again.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(send_slot(state, build_processor_slot(state))) << i;
  // Eight sends fill the new ring. Had the old ring been kept with its waiting slot, the eighth
  // send would have failed.
  EXPECT_FALSE(state.slots_to_audio.has_room());

  inst->deactivate(inst.get());
  EXPECT_EQ(state.rt, nullptr);
  EXPECT_FALSE(state.slots_to_audio);
  EXPECT_FALSE(state.shared->active.load());
  // Three were created before and 8 with the queued slots, 11 in all. Two were already destroyed,
  // so deactivation must destroy the active processor and the 8 slots for the counts to meet.
  EXPECT_EQ(probes.record->destroyed, probes.record->created.load());
  EXPECT_EQ(probes.record->destroyed_off_main, 0);
  PortBuffers io(16);
  const clap_process_t p = io.process(16);
  EXPECT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_ERROR);
}

TEST(Lifecycle, LatencyChangesAskForOneRestartPerActivation) {
  ProbeDevices probes({"compressor"}, ProbeConfig{});
  TestHost host;
  Instance inst("compressor", host.clap());
  const auto* latency = inst.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  ASSERT_NE(latency, nullptr);

  // The probe reports this number as its latency. Set before activation, it is published by
  // activate() itself, without a process call.
  probes.record->latency = 32;
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  EXPECT_EQ(latency->get(inst.get()), 32u);
  EXPECT_EQ(host.latency_changes, 1);  // 0 before, 32 now

  PortBuffers io(64);
  const clap_process_t p = io.process(64);
  ASSERT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(host.callback_requests, 0);  // unchanged latency: nothing to say

  probes.record->latency = 64;
  const int callbacks = host.callback_requests;
  inst->process(inst.get(), &p);
  EXPECT_TRUE(inst.state().shared->has_flag(LATENCY_CHANGED));
  EXPECT_EQ(latency->get(inst.get()), 64u);
  EXPECT_GT(host.callback_requests, callbacks);
  // Both calls are repeated with the latency still at 64, yet the count must stop at 1: one change
  // gives one restart request, however often the host calls back.
  inst->on_main_thread(inst.get());
  inst->process(inst.get(), &p);
  inst->on_main_thread(inst.get());
  EXPECT_EQ(host.restart_requests, 1);

  // The host restarts: the new activation takes 64 as its own latency.
  inst->deactivate(inst.get());
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  EXPECT_FALSE(inst.state().shared->has_flag(LATENCY_CHANGED));
  EXPECT_EQ(host.latency_changes, 1);  // 64 was published already: nothing new to announce
  // The latency has not moved since this activation, so the count stays at 1 from the earlier
  // request.
  inst->process(inst.get(), &p);
  inst->on_main_thread(inst.get());
  EXPECT_EQ(host.restart_requests, 1);

  probes.record->latency = 128;
  // A new activation may ask again: going from 64 to 128 raises the count from 1 to 2, and the
  // second callback adds nothing.
  inst->process(inst.get(), &p);
  inst->on_main_thread(inst.get());
  inst->on_main_thread(inst.get());
  EXPECT_EQ(host.restart_requests, 2);
  EXPECT_EQ(latency->get(inst.get()), 128u);
}

TEST(Lifecycle, HostWithoutExtensionsIsNeverCalledThroughThem) {
  ProbeDevices probes({"compressor"}, ProbeConfig{});
  TestHost host(false);
  Instance inst("compressor", host.clap());
  EXPECT_EQ(inst.state().host_latency, nullptr);
  EXPECT_EQ(inst.state().host_params, nullptr);
  EXPECT_EQ(inst.state().host_state, nullptr);
  // Going from 0 to 10 would be announced, as 0 to 32 is in the test above. With no latency
  // extension there is nothing to call, and the activation must still succeed.
  probes.record->latency = 10;
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  EXPECT_EQ(host.latency_changes, 0);
}

TEST(Lifecycle, ExtensionTableByDevice) {
  struct Case {
    const char* device;
    const char* id;
    bool offered;
  };
  // Ids are matched in full: a trailing space or an empty string finds nothing. The compressor
  // offers the timer and file descriptor extensions along with its editor; the sampled player
  // lacks all three.
  const Case cases[] = {
      {"compressor", CLAP_EXT_AUDIO_PORTS, true},
      {"compressor", CLAP_EXT_NOTE_PORTS, false},
      {"compressor", CLAP_EXT_PARAMS, true},
      {"compressor", CLAP_EXT_LATENCY, true},
      {"compressor", CLAP_EXT_TAIL, true},
      {"compressor", CLAP_EXT_RENDER, true},
      {"compressor", CLAP_EXT_GUI, true},
      {"compressor", CLAP_EXT_TIMER_SUPPORT, true},
      {"compressor", CLAP_EXT_POSIX_FD_SUPPORT, true},
      {"compressor", CLAP_EXT_STATE, true},
      {"compressor", "clap.audio-ports ", false},
      {"compressor", "", false},
      {"vocoder", CLAP_EXT_NOTE_PORTS, true},
      {"vocoder", CLAP_EXT_AUDIO_PORTS, true},
      {"tune", CLAP_EXT_NOTE_PORTS, true},
      {"voice", CLAP_EXT_NOTE_PORTS, false},
      {"synth", CLAP_EXT_NOTE_PORTS, true},
      {"synth", CLAP_EXT_AUDIO_PORTS, true},
      {"tamrisk", CLAP_EXT_NOTE_PORTS, true},
      {"tamrisk", CLAP_EXT_AUDIO_PORTS, false},
      {"tamrisk", CLAP_EXT_TAIL, true},
      {"eq", CLAP_EXT_NOTE_PORTS, false},
      {"zarv", CLAP_EXT_GUI, true},
      {"vocoder", CLAP_EXT_GUI, true},
      {"sampled", CLAP_EXT_GUI, false},  // the sampled player has no editor
      {"sampled", CLAP_EXT_TIMER_SUPPORT, false},
      {"sampled", CLAP_EXT_POSIX_FD_SUPPORT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.id);
    TestHost host;
    Instance inst(c.device, host.clap());
    EXPECT_EQ(inst->get_extension(inst.get(), c.id) != nullptr, c.offered);
  }
  TestHost host;
  Instance inst("compressor", host.clap());
  // A null id is checked outside the table because the loop builds its trace text from c.id, and
  // making a string from null is undefined.
  EXPECT_EQ(inst->get_extension(inst.get(), nullptr), nullptr);
  EXPECT_EQ(inst->get_extension(inst.get(), CLAP_EXT_PARAMS), &kParamsExtension);
}

TEST(Lifecycle, ProcessorParameterMaps) {
  TestHost host;
  {
    Instance inst("compressor", host.clap());
    const ParamMap map = build_param_map(inst.state());
    std::set<std::string> keys;
    for (const auto& [id, v] : map) keys.insert(id);
    // Ten of the eleven parameters: sc_external is held back from the processor.
    EXPECT_EQ(keys, (std::set<std::string>{"threshold_db", "ratio", "attack_ms", "release_ms",
                                           "knee_db", "makeup_db", "mix", "range_db",
                                           "key_hpf_hz", "key_listen"}));
    EXPECT_EQ(map.at("threshold_db"), -18.0);
    // The host's view lists every parameter, the host-only switch last.
    inst.state().shared->set_value(inst.index_of("sc_external"), 1.0);
    const auto pairs = param_pairs(inst.state());
    ASSERT_EQ(pairs.size(), 11u);
    EXPECT_EQ(pairs.front().first, "threshold_db");
    EXPECT_EQ(pairs.back(), (std::pair<std::string, double>{"sc_external", 1.0}));
  }
  for (const char* pitch_device : {"tune", "voice", "vocoder"}) {
    SCOPED_TRACE(pitch_device);
    Instance inst(pitch_device, host.clap());
    const ParamMap map = build_param_map(inst.state());
    // Two entries with a leading underscore join the device's own parameters, hence the + 2 in the
    // size. at() throws if one is absent, which fails the test.
    EXPECT_EQ(map.at("_pkey"), -1.0);
    EXPECT_EQ(map.at("_pscale"), 2.0);
    EXPECT_EQ(map.size(), inst.state().params.params.size() + 2);
  }
}

}  // namespace
}  // namespace brovane
