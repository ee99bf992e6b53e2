#include "tests/vst3/probe_session.hpp"

#include <algorithm>

#include "clap-plugins/vst3/class_id.hpp"

namespace probe {

Session::Session(vst3::FUnknown* host_context, int max_block) {
  reset_record();
  factory = brovane::vst3bridge::make_factory(&entry);
  if (!factory) return;
  if (host_context) factory->setHostContext(host_context);
  const vst3::Tuid cid = brovane::vst3bridge::class_id_for("com.brovane.probe");
  void* obj = nullptr;
  if (factory->createInstance(cid.bytes, vst3::IComponent::iid.bytes, &obj) != vst3::kResultOk) return;
  component = static_cast<vst3::IComponent*>(obj);
  component->initialize(host_context);
  // Each queried interface is held as a separate reference, which the destructor releases on its
  // own.
  processor = vst3::host::query<vst3::IAudioProcessor>(component);
  controller = vst3::host::query<vst3::IEditController>(component);
  controller->setComponentHandler(&handler);
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, max_block, 48000.0};
  processor->setupProcessing(setup);
  // Every channel gets max_block samples once, so the frames passed to run must not exceed
  // max_block.
  for (auto* v : {&in, &key, &out})
    for (auto& ch : *v) ch.assign(static_cast<std::size_t>(max_block), 0.0f);
}

Session::~Session() {
  if (controller) controller->release();
  if (processor) processor->release();
  // The component is deactivated and terminated while its reference is still held, and the factory
  // that made it goes last.
  if (component) {
    component->setActive(0);
    component->terminate();
    component->release();
  }
  if (factory) factory->release();
}

vst3::tresult Session::run(int frames, float key_level, int key_channels, int num_inputs) {
  for (auto& ch : in) std::fill(ch.begin(), ch.end(), 0.5f);
  for (auto& ch : key) std::fill(ch.begin(), ch.end(), key_level);
  // The output starts at -7, so a sample that process left unwritten can be told from silence.
  for (auto& ch : out) std::fill(ch.begin(), ch.end(), -7.0f);
  float* in_ptrs[2] = {in[0].data(), in[1].data()};
  float* key_ptrs[2] = {key[0].data(), key[1].data()};
  float* out_ptrs[2] = {out[0].data(), out[1].data()};
  vst3::AudioBusBuffers inputs[2] = {};
  inputs[0].numChannels = 2;
  inputs[0].channelBuffers32 = in_ptrs;
  inputs[1].numChannels = key_channels;
  // A key bus with no channels gets a null pointer list. The list has two entries, so key_channels
  // may be at most 2.
  inputs[1].channelBuffers32 = key_channels > 0 ? key_ptrs : nullptr;
  vst3::AudioBusBuffers outputs[1] = {};
  outputs[0].numChannels = 2;
  outputs[0].channelBuffers32 = out_ptrs;
  changes_out.clear();
  events_out.clear();
  vst3::ProcessData data{};
  data.processMode = vst3::kRealtime;
  data.symbolicSampleSize = vst3::kSample32;
  data.numSamples = frames;
  data.numInputs = num_inputs;
  data.numOutputs = 1;
  data.inputs = inputs;
  data.outputs = outputs;
  data.inputParameterChanges = &changes_in;
  data.outputParameterChanges = &changes_out;
  data.inputEvents = &events_in;
  data.outputEvents = &events_out;
  data.processContext = with_context ? &context : nullptr;
  const vst3::tresult result = processor->process(data);
  // Inputs are dropped after the block so that queued changes and events apply to one run only,
  // while the output queues are cleared before it and stay readable afterwards.
  changes_in.clear();
  events_in.clear();
  return result;
}

}  // namespace probe
