/*
 * Loads a VST3 bundle, makes one instance of a chosen class and pushes audio through it block by
 * block, the way a host would. The calls go in order: open(), create(), activate(), then
 * run_block() repeatedly, with deactivate() or destroy() to step back down. The component,
 * processor and controller pointers set by create() are shared by the later calls, and run_block()
 * uses them without a null check. The text parser at the end turns a command such as a frame,
 * parameter and value into a point that run_block() can place.
 */
#include "tools/plughost/vst3_session.hpp"

#include <algorithm>
#include <charconv>

namespace brovane::plughost {

// Returns either the session or an error text. A factory without IPluginFactory2 is refused with
// the same message as a class index it does not know. On that early return the session's
// destructor still runs and takes the host context back.
std::variant<std::unique_ptr<Vst3Session>, std::string> Vst3Session::open(const std::string& bundle,
                                                                           int class_index) {
  auto module = vst3::host::Module::open(bundle);
  if (auto* error = std::get_if<std::string>(&module)) return *error;
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<Vst3Session> s(new Vst3Session(std::move(std::get<vst3::host::Module>(module))));
  s->class_index_ = class_index;
  if (auto* f3 = vst3::host::query<vst3::IPluginFactory3>(s->factory())) {
    f3->setHostContext(&s->context);
    f3->release();
  }
  auto* f2 = vst3::host::query<vst3::IPluginFactory2>(s->factory());
  if (!f2 || f2->getClassInfo2(class_index, &s->class_info) != vst3::kResultOk) {
    if (f2) f2->release();
    return std::string("the factory has no class ") + std::to_string(class_index);
  }
  f2->release();
  return s;
}

// The instance is released in the body, before the module_ member is destroyed, so the plug-in's
// objects go while its module is still held.
Vst3Session::~Vst3Session() {
  destroy();
  // The module's factory outlives this session: it must not keep our context.
  if (auto* f3 = vst3::host::query<vst3::IPluginFactory3>(factory())) {
    f3->setHostContext(nullptr);
    f3->release();
  }
}

bool Vst3Session::create() {
  destroy();
  void* obj = nullptr;
  if (factory()->createInstance(class_info.cid, vst3::IComponent::iid.bytes, &obj) != vst3::kResultOk || !obj)
    return false;
  component = static_cast<vst3::IComponent*>(obj);
  component->initialize(&context);
  // Both interfaces are queried from the component object itself, so a class whose controller is a
  // separate object makes create() return false.
  processor = vst3::host::query<vst3::IAudioProcessor>(component);
  controller = vst3::host::query<vst3::IEditController>(component);
  if (!processor || !controller) {
    destroy();
    return false;
  }
  controller->setComponentHandler(&handler);
  return true;
}

// Works on a partly built instance too, which create() relies on when a query fails. Processing
// stops first because deactivate() needs both pointers; nulling them at the end makes a second
// call harmless.
void Vst3Session::destroy() {
  deactivate();
  if (controller) {
    controller->setComponentHandler(nullptr);
    controller->release();
  }
  if (processor) processor->release();
  if (component) {
    component->terminate();
    component->release();
  }
  controller = nullptr;
  processor = nullptr;
  component = nullptr;
}

// Needs an inactive component, since VST3 allows setupProcessing only before setActive(1). To
// change the rate or block size, call deactivate() first.
bool Vst3Session::activate(double sample_rate, int max_block, bool key_bus_active, bool offline) {
  if (!component) return false;
  rate = sample_rate;
  vst3::ProcessSetup setup{offline ? vst3::kOffline : vst3::kRealtime, vst3::kSample32, max_block, sample_rate};
  if (processor->setupProcessing(setup) != vst3::kResultOk) return false;
  const vst3::int32 inputs = component->getBusCount(vst3::kAudio, vst3::kInput);
  const vst3::int32 outputs = component->getBusCount(vst3::kAudio, vst3::kOutput);
  // Input bus 0 is always switched on; later inputs, such as a side-chain key, follow
  // key_bus_active.
  for (vst3::int32 i = 0; i < inputs; ++i)
    component->activateBus(vst3::kAudio, vst3::kInput, i, i == 0 || key_bus_active ? 1 : 0);
  for (vst3::int32 i = 0; i < outputs; ++i) component->activateBus(vst3::kAudio, vst3::kOutput, i, 1);
  for (vst3::int32 i = 0; i < component->getBusCount(vst3::kEvent, vst3::kInput); ++i)
    component->activateBus(vst3::kEvent, vst3::kInput, i, 1);
  key_silence_.assign(static_cast<std::size_t>(max_block), 0.0f);
  if (component->setActive(1) != vst3::kResultOk) return false;
  active_ = true;
  processor->setProcessing(1);
  return true;
}

void Vst3Session::deactivate() {
  if (!active_) return;
  processor->setProcessing(0);
  component->setActive(0);
  active_ = false;
}

vst3::tresult Vst3Session::run_block(const std::vector<const float*>& in, const std::vector<const float*>& key,
                                     const std::vector<float*>& out, int frames, std::int64_t at,
                                     const std::vector<Vst3Point>& points) {
  // After the call, changes_out and events_out hold this block's output only. events_in is not
  // cleared here: what the caller has put there is what the processor gets.
  changes_in.clear();
  changes_out.clear();
  events_out.clear();
  // Points become offsets within the block: with at = 512 and frames = 256, frame 600 lands at
  // offset 88, while frame 768 belongs to the next block. With frames = 0 the window still spans
  // one frame, so a point exactly at `at` is delivered.
  for (const Vst3Point& p : points)
    if (p.frame >= at && p.frame < at + std::max(frames, 1))
      changes_in.add(p.id, static_cast<vst3::int32>(p.frame - at), p.normalized);
  // Fixed arrays: the process path of the host allocates nothing either.
  constexpr std::size_t kMaxChannels = 8;
  float* in_ptrs[kMaxChannels] = {};
  float* key_ptrs[kMaxChannels] = {};
  float* out_ptrs[kMaxChannels] = {};
  // Channels past the eighth are dropped, which keeps the copies below inside the arrays.
  const std::size_t n_in = std::min(in.size(), kMaxChannels), n_key = std::min(key.size(), kMaxChannels),
                    n_out = std::min(out.size(), kMaxChannels);
  // The VST3 bus struct has one non-const pointer type for inputs and outputs, hence the cast.
  for (std::size_t c = 0; c < n_in; ++c) in_ptrs[c] = const_cast<float*>(in[c]);
  for (std::size_t c = 0; c < n_key; ++c) key_ptrs[c] = const_cast<float*>(key[c]);
  for (std::size_t c = 0; c < n_out; ++c) out_ptrs[c] = out[c];
  vst3::AudioBusBuffers buses_in[2] = {};
  buses_in[0].numChannels = static_cast<vst3::int32>(n_in);
  buses_in[0].channelBuffers32 = in_ptrs;
  buses_in[1].numChannels = static_cast<vst3::int32>(n_key);
  buses_in[1].channelBuffers32 = n_key ? key_ptrs : nullptr;
  vst3::AudioBusBuffers buses_out[1] = {};
  buses_out[0].numChannels = static_cast<vst3::int32>(n_out);
  buses_out[0].channelBuffers32 = out_ptrs;
  // Tempo and meter are constant; only the position moves, so the caller must advance `at` by
  // `frames` for a continuous timeline.
  vst3::ProcessContext context{};
  context.sampleRate = rate;
  context.projectTimeSamples = at;
  context.tempo = 120.0;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;
  context.state = vst3::kPlaying | vst3::kTempoValid | vst3::kTimeSigValid;
  vst3::ProcessData data{};
  data.processMode = vst3::kRealtime;
  data.symbolicSampleSize = vst3::kSample32;
  data.numSamples = frames;
  // Clamped to the sizes of buses_in and buses_out. A plug-in with a single input bus never sees
  // the key channels.
  data.numInputs = std::min<vst3::int32>(component->getBusCount(vst3::kAudio, vst3::kInput), 2);
  data.numOutputs = std::min<vst3::int32>(component->getBusCount(vst3::kAudio, vst3::kOutput), 1);
  data.inputs = data.numInputs > 0 ? buses_in : nullptr;
  data.outputs = buses_out;
  data.inputParameterChanges = &changes_in;
  data.outputParameterChanges = &changes_out;
  data.inputEvents = &events_in;
  data.outputEvents = &events_out;
  data.processContext = &context;
  return processor->process(data);
}

// Needs a controller, so create() must have succeeded. The first match in index order wins, by id
// or by title.
std::optional<vst3::ParameterInfo> Vst3Session::find_param(const std::string& id_or_title) {
  unsigned long id = 0;
  const auto r = std::from_chars(id_or_title.data(), id_or_title.data() + id_or_title.size(), id);
  // The whole text must be digits to count as an id: "12" can match id 12 or the title "12", but
  // "12 dB" only a title.
  const bool numeric = r.ec == std::errc() && r.ptr == id_or_title.data() + id_or_title.size();
  for (vst3::int32 i = 0; i < controller->getParameterCount(); ++i) {
    vst3::ParameterInfo info{};
    if (controller->getParameterInfo(i, info) != vst3::kResultOk) continue;
    if ((numeric && info.id == id) || vst3::host::narrow(info.title) == id_or_title) return info;
  }
  return std::nullopt;
}

// On failure returns nullopt and fills `error`. For "480:7=0.5" the frame is 480, the rest becomes
// "7=0.5", parameter 7 is looked up and 0.5 is the value. Without a prefix the frame stays 0.
std::optional<Vst3Point> parse_vst3_point(Vst3Session& s, const std::string& text, std::string& error) {
  std::string rest = text;
  Vst3Point p{0, 0, 0.0};
  const auto colon = rest.find(':');
  const auto eq = rest.find('=');
  if (eq == std::string::npos) {
    error = "expected id=value: " + text;
    return std::nullopt;
  }
  // A colon after the equals sign is part of the value, not a frame prefix.
  if (colon != std::string::npos && colon < eq) {
    const std::string frame = rest.substr(0, colon);
    const auto r = std::from_chars(frame.data(), frame.data() + frame.size(), p.frame);
    if (r.ec != std::errc() || r.ptr != frame.data() + frame.size() || p.frame < 0) {
      error = "bad frame in " + text;
      return std::nullopt;
    }
    rest = rest.substr(colon + 1);
  }
  // Searched again because cutting off the frame prefix shifts the position.
  const auto eq2 = rest.find('=');
  const auto info = s.find_param(rest.substr(0, eq2));
  if (!info) {
    error = "no parameter " + rest.substr(0, eq2);
    return std::nullopt;
  }
  p.id = info->id;
  const std::string value = rest.substr(eq2 + 1);
  double v = 0.0;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
  // A number read to its last character is taken as already normalized. Something like "3 dB"
  // leaves characters over, so the plug-in's controller converts it and its result replaces the
  // partly read v.
  if (r.ec == std::errc() && r.ptr == value.data() + value.size()) {
    p.normalized = v;
  } else {
    vst3::String128 wide{};
    vst3::host::widen(value, wide, 128);
    if (s.controller->getParamValueByString(info->id, wide, v) != vst3::kResultOk) {
      error = "the plug-in does not read \"" + value + "\" for " + vst3::host::narrow(info->title);
      return std::nullopt;
    }
    p.normalized = v;
  }
  return p;
}

}  // namespace brovane::plughost
