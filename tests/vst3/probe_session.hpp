#pragma once
// One VST3 object over the probe library, driven the way a host drives it: set-up,
// buses, activation and blocks of audio with parameter changes.
#include <array>
#include <vector>

#include "clap-plugins/vst3/module_factory.hpp"
#include "platform/vst3/host_kit.hpp"
#include "tests/vst3/probe_plugin.hpp"

namespace probe {

struct Session {
  explicit Session(vst3::FUnknown* context = nullptr, int max_block = 512);
  ~Session();

  // Runs one block of `frames` frames of a constant 0.5 input on both channels; the key
  // bus gets `key_level` when `key_channels` is 2. Returns process's result.
  vst3::tresult run(int frames, float key_level = 0.0f, int key_channels = 2, int num_inputs = 2);

  vst3::IPluginFactory3* factory = nullptr;
  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
  vst3::host::ParameterChanges changes_in, changes_out;
  vst3::host::EventList events_in, events_out;
  vst3::host::ComponentHandler handler;
  std::array<std::vector<float>, 2> in, key, out;
  vst3::ProcessContext context{};
  bool with_context = false;
};

}  // namespace probe
