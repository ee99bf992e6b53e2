/*
 * Lets one test thread play both the host's audio thread and its main thread. Construction
 * installs the probes, then initialises and activates the instance. A test queues input events,
 * calls run for a block and main_thread for the deferred work, then reads what the probes noted in
 * their shared record.
 */
#pragma once
// An active in-process instance with probe processors standing in for its device, and
// the buffers and event lists of one host.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/instance.hpp"
#include "clap-plugins/rt.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane::testing {

struct Rig {
  explicit Rig(const char* device, ProbeConfig config = {}, double rate = 48000.0)
      : Rig(device, [config](std::string_view, int) { return config; }, rate) {}
  Rig(const char* device, ProbeDevices::ConfigFor config_for, double rate = 48000.0,
      std::optional<int> chord_model = std::nullopt)
      : probes({device}, std::move(config_for)), inst(device, host.clap(), false) {
    // Set before init, which already makes a first chord model.
    probes.chord_model_value = chord_model;
    inst->init(inst.get());
    EXPECT_TRUE(inst->activate(inst.get(), rate, 1, 4096));
  }
  ~Rig() {
    inst->deactivate(inst.get());
  }

  clap_process_status run(std::uint32_t frames, std::uint32_t input_ports = 2,
                          const clap_event_transport_t* transport = nullptr) {
    const clap_process_t p = io.process(frames, input_ports, in.clap(), out.clap(), transport);
    const clap_process_status s = inst->process(inst.get(), &p);
    // Queued events reach one block only.
    in.clear();
    return s;
  }
  void main_thread() { inst->on_main_thread(inst.get()); }
  PluginInstance& state() { return inst.state(); }
  ProbeRecord& record() { return *probes.record; }
  // Returns a copy made under the lock, so a test can read it while the record changes.
  std::vector<ProcessCall> calls() {
    std::lock_guard lock(record().mutex);
    return record().calls;
  }
  std::vector<std::uint32_t> call_frames() {
    std::vector<std::uint32_t> f;
    for (const ProcessCall& c : calls()) f.push_back(c.frames);
    return f;
  }
  void forget_calls() {
    std::lock_guard lock(record().mutex);
    record().calls.clear();
    record().set_param_calls.clear();
    record().set_params_maps.clear();
  }
  void ui(const UiEvent& e) { ASSERT_EQ(state().ui_events_in.push(e), std::nullopt); }

  // Members are destroyed in reverse, so the instance goes before the host and probes it uses.
  ProbeDevices probes;
  TestHost host;
  Instance inst;
  PortBuffers io{8192};
  InputEvents in;
  OutputEvents out;
};

}  // namespace brovane::testing
