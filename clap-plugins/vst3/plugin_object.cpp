// The VST3 object's life, buses, state and parameters over its CLAP instance.
#include "clap-plugins/vst3/plugin_object.hpp"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "clap-plugins/vst3/param_rules.hpp"
#include "clap-plugins/vst3/plug_view.hpp"
#include "clap-plugins/vst3/run_loop_handlers.hpp"
#include "clap-plugins/vst3/stream_adapters.hpp"
#include "clap-plugins/vst3/utf16_text.hpp"

namespace brovane::vst3bridge {

// Declared outside the unnamed namespace because its definition lies in another source file and
// needs external linkage.
void fill_host_record(clap_host_t& host, PluginObject* owner);

namespace {

// Gives null both when the plug-in has no get_extension and when it doesn't know the id, so each
// stored extension pointer must be tested before use. Nothing checks that Ext matches id; the
// caller must pair them correctly.
template <class Ext>
const Ext* extension(const clap_plugin_t* plugin, const char* id) {
  return static_cast<const Ext*>(plugin->get_extension ? plugin->get_extension(plugin, id) : nullptr);
}

// Counts other than 1 and 2 get one bit per channel from the lowest up: 6 channels give binary
// 111111, which is 63, and 0 channels give 0. The loop stops at 64 because shifting a 64-bit value
// any further is undefined.
vst3::SpeakerArrangement arrangement_for(std::uint32_t channels) {
  if (channels == 1) return vst3::kMono;
  if (channels == 2) return vst3::kStereo;
  vst3::SpeakerArrangement bits = 0;
  for (std::uint32_t c = 0; c < channels && c < 64; ++c) bits |= vst3::SpeakerArrangement{1} << c;
  return bits;
}

}  // namespace

PluginObject* PluginObject::create(const clap_plugin_factory_t* factory, const clap_plugin_descriptor_t* descriptor,
                                   vst3::FUnknown* host_context) {
  // Construction can't report failure, so the CLAP instance is made in a second step. If that
  // fails, release drops the only reference and the destructor runs with plugin_ still null.
  auto* object = new PluginObject(factory, descriptor, host_context);
  if (!object->make_instance()) {
    object->release();
    return nullptr;
  }
  return object;
}

// The constructing thread is recorded as the main thread, so the object has to be created there.
// The host record is filled here because make_instance hands its address to the factory.
PluginObject::PluginObject(const clap_plugin_factory_t* factory, const clap_plugin_descriptor_t* descriptor,
                           vst3::FUnknown* host_context)
    : factory_(factory), descriptor_(descriptor), main_thread_(std::this_thread::get_id()) {
  fill_host_record(host_, this);
  std::tie(edits_for_host_in_, edits_for_host_) = new_ring<EditForHost>(1024);
  std::tie(host_values_in_, host_values_) = new_ring<HostValue>(1024);
  if (host_context) {
    host_context_ = host_context;
    host_context_->addRef();
  }
}

bool PluginObject::make_instance() {
  // The instance receives the address of host_, a member, so this object must stay in place and
  // outlive the instance.
  plugin_ = factory_->create_plugin(factory_, &host_, descriptor_->id);
  if (!plugin_) return false;
  // CLAP wants init to succeed before any other use, extension queries included. After a failure
  // the only permitted call is destroy, and plugin_ is nulled so the destructor doesn't repeat it.
  if (!plugin_->init(plugin_)) {
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    return false;
  }
  params_ext_ = extension<clap_plugin_params_t>(plugin_, CLAP_EXT_PARAMS);
  state_ext_ = extension<clap_plugin_state_t>(plugin_, CLAP_EXT_STATE);
  audio_ports_ext_ = extension<clap_plugin_audio_ports_t>(plugin_, CLAP_EXT_AUDIO_PORTS);
  note_ports_ext_ = extension<clap_plugin_note_ports_t>(plugin_, CLAP_EXT_NOTE_PORTS);
  latency_ext_ = extension<clap_plugin_latency_t>(plugin_, CLAP_EXT_LATENCY);
  tail_ext_ = extension<clap_plugin_tail_t>(plugin_, CLAP_EXT_TAIL);
  render_ext_ = extension<clap_plugin_render_t>(plugin_, CLAP_EXT_RENDER);
  timer_ext_ = extension<clap_plugin_timer_support_t>(plugin_, CLAP_EXT_TIMER_SUPPORT);
  fd_ext_ = extension<clap_plugin_posix_fd_support_t>(plugin_, CLAP_EXT_POSIX_FD_SUPPORT);

  const std::uint32_t count = params_ext_ ? params_ext_->count(plugin_) : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    // A parameter whose info can't be read is skipped, so params_ can be shorter than count and
    // its positions needn't equal CLAP indices.
    if (params_ext_->get_info(plugin_, i, &info)) params_.push_back(info);
  }
  // Sorts positions rather than records, which keeps params_ in the order the host sees. Ids 30,
  // 10, 20 give params_by_id_ = 1, 2, 0. param_index relies on this order, so any change to
  // params_ must rebuild it.
  params_by_id_.resize(params_.size());
  for (std::uint32_t i = 0; i < params_.size(); ++i) params_by_id_[i] = i;
  std::sort(params_by_id_.begin(), params_by_id_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return params_[a].id < params_[b].id; });
  gesturing_ = std::make_unique<std::atomic<bool>[]>(params_.size() + 1);
  // Reading the ports uses the extension pointers fetched above, so it can't move ahead of them.
  read_ports();
  find_run_loop(host_context_);
  start_idle_timer();
  return true;
}

PluginObject::~PluginObject() {
  // The view goes first: closing its editor calls into plugin_, which must still exist, and uses
  // this object's lock.
  if (view_) view_->owner_gone();
  if (plugin_) {
    // CLAP's order is stop_processing, deactivate, destroy; each step applies only if its
    // counterpart succeeded earlier.
    if (active_) {
      if (started_) plugin_->stop_processing(plugin_);
      plugin_->deactivate(plugin_);
    }
    plugin_->destroy(plugin_);
  }
  // The handlers leave each loop before our reference to it is dropped, as the loop may not
  // survive that release.
  if (context_loop_) {
    drop_run_loop_handlers(context_loop_);
    context_loop_->release();
  }
  if (frame_loop_) {
    drop_run_loop_handlers(frame_loop_);
    frame_loop_->release();
  }
  for (ClapTimer& t : clap_timers_)
    if (t.handler) {
      // Detached before the release, because another holder's reference could keep the handler
      // alive after this object is gone.
      t.handler->detach();
      t.handler->release();
    }
  if (handler2_) handler2_->release();
  if (handler_) handler_->release();
  if (host_context_) host_context_->release();
}

// Rebuilds all four port lists from the instance, which also resets what activateBus recorded:
// main audio ports and note port 0 start active, the others inactive.
void PluginObject::read_ports() {
  for (bool input : {true, false}) {
    auto& list = ports(input);
    list.clear();
    const std::uint32_t n = audio_ports_ext_ ? audio_ports_ext_->count(plugin_, input) : 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      clap_audio_port_info_t info{};
      if (!audio_ports_ext_->get(plugin_, i, input, &info)) continue;
      list.push_back({info, (info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0});
    }
    // Main ports come before the others.
    std::stable_partition(list.begin(), list.end(),
                          [](const Port& p) { return (p.info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0; });
    // Note ports keep the instance's order; there is no main flag to sort by, so the first one
    // plays that part here and in getBusInfo.
    auto& notes = note_ports(input);
    notes.clear();
    const std::uint32_t m = note_ports_ext_ ? note_ports_ext_->count(plugin_, input) : 0;
    for (std::uint32_t i = 0; i < m; ++i) {
      clap_note_port_info_t info{};
      if (note_ports_ext_->get(plugin_, i, input, &info)) notes.push_back({info, i == 0});
    }
  }
}

// ---- FUnknown ----

vst3::tresult PluginObject::queryInterface(const char* iid, void** obj) {
  void* face = nullptr;
  // FUnknown and IPluginBase are reachable through several bases. Both are answered through
  // IComponent, so the host sees one stable identity pointer.
  if (vst3::same_id(iid, vst3::FUnknown::iid) || vst3::same_id(iid, vst3::IPluginBase::iid) ||
      vst3::same_id(iid, vst3::IComponent::iid))
    face = static_cast<vst3::IComponent*>(this);
  else if (vst3::same_id(iid, vst3::IAudioProcessor::iid))
    face = static_cast<vst3::IAudioProcessor*>(this);
  else if (vst3::same_id(iid, vst3::IEditController::iid))
    face = static_cast<vst3::IEditController*>(this);
  else if (vst3::same_id(iid, vst3::IProcessContextRequirements::iid))
    face = static_cast<vst3::IProcessContextRequirements*>(this);
  return answer_interface(this, face, obj);
}

vst3::uint32 PluginObject::addRef() { return refs_.add(); }

vst3::uint32 PluginObject::release() {
  const vst3::uint32 left = refs_.remove();
  // The object may be gone after this line, so the count to return was copied to a local first.
  if (left == 0) delete this;
  return left;
}

// ---- IPluginBase ----

vst3::tresult PluginObject::initialize(vst3::FUnknown* context) {
  if (context && context != host_context_) {
    // Referenced before the old context is released. A context equal to the stored one is skipped,
    // since create already took a reference to it.
    context->addRef();
    if (host_context_) host_context_->release();
    host_context_ = context;
  }
  find_run_loop(context);
  start_idle_timer();
  run_pending();
  return vst3::kResultOk;
}

vst3::tresult PluginObject::terminate() {
  // The instance isn't torn down here; it lives until the last release runs the destructor.
  run_pending();
  return vst3::kResultOk;
}

// ---- IComponent ----

vst3::tresult PluginObject::getControllerClassId(char* class_id) {
  // One object is both halves: no separate controller class.
  if (class_id) std::memset(class_id, 0, 16);
  return vst3::kNotImplemented;
}

vst3::tresult PluginObject::setIoMode(vst3::IoMode) { return vst3::kResultOk; }

vst3::int32 PluginObject::getBusCount(vst3::MediaType type, vst3::BusDirection dir) {
  run_pending();
  const bool input = dir == vst3::kInput;
  if (type == vst3::kAudio) return static_cast<vst3::int32>(ports(input).size());
  if (type == vst3::kEvent) return static_cast<vst3::int32>(note_ports(input).size());
  return 0;
}

vst3::tresult PluginObject::getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                       vst3::BusInfo& bus) {
  const bool input = dir == vst3::kInput;
  // Cleared before the checks, so a refused index or type leaves only the media type and direction
  // set.
  bus = vst3::BusInfo{};
  bus.mediaType = type;
  bus.direction = dir;
  if (type == vst3::kAudio) {
    if (index < 0 || static_cast<std::size_t>(index) >= ports(input).size()) return vst3::kInvalidArgument;
    const Port& p = ports(input)[static_cast<std::size_t>(index)];
    const bool main = (p.info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0;
    bus.channelCount = static_cast<vst3::int32>(p.info.channel_count);
    utf8_to_utf16(p.info.name, bus.name, 128);
    bus.busType = main ? vst3::kMain : vst3::kAux;
    bus.flags = main ? vst3::kDefaultActive : 0;
    return vst3::kResultOk;
  }
  if (type == vst3::kEvent) {
    auto& notes = note_ports(input);
    if (index < 0 || static_cast<std::size_t>(index) >= notes.size()) return vst3::kInvalidArgument;
    bus.channelCount = 16;
    utf8_to_utf16(notes[static_cast<std::size_t>(index)].info.name, bus.name, 128);
    bus.busType = index == 0 ? vst3::kMain : vst3::kAux;
    bus.flags = index == 0 ? vst3::kDefaultActive : 0;
    return vst3::kResultOk;
  }
  return vst3::kInvalidArgument;
}

vst3::tresult PluginObject::getRoutingInfo(vst3::RoutingInfo&, vst3::RoutingInfo&) { return vst3::kNotImplemented; }

vst3::tresult PluginObject::activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                        vst3::TBool state) {
  // Only the flag is recorded here; the instance isn't called.
  const auto lock = lock_instance();
  const bool input = dir == vst3::kInput;
  if (type == vst3::kAudio) {
    if (index < 0 || static_cast<std::size_t>(index) >= ports(input).size()) return vst3::kInvalidArgument;
    ports(input)[static_cast<std::size_t>(index)].active = state != 0;
    return vst3::kResultOk;
  }
  if (type == vst3::kEvent) {
    auto& notes = note_ports(input);
    if (index < 0 || static_cast<std::size_t>(index) >= notes.size()) return vst3::kInvalidArgument;
    notes[static_cast<std::size_t>(index)].active = state != 0;
    return vst3::kResultOk;
  }
  return vst3::kInvalidArgument;
}

vst3::tresult PluginObject::setActive(vst3::TBool state) {
  // run_pending may call the host, and the instance lock must not be held then. It therefore runs
  // before and after set_active_locked, whose lock ends with that function.
  run_pending();
  const vst3::tresult result = set_active_locked(state != 0);
  run_pending();
  return result;
}

vst3::tresult PluginObject::set_active_locked(bool state) {
  const auto lock = lock_instance();
  // Repeating the current state succeeds without touching the instance, so activate and deactivate
  // stay paired.
  if (state == active_) return vst3::kResultOk;
  if (state) {
    // Storage and render mode are settled before activate. If activate fails, active_ stays false
    // and the host may try again.
    allocate_process_storage();
    if (render_ext_)
      render_ext_->set(plugin_, setup_.processMode == vst3::kOffline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME);
    const auto max_frames = static_cast<std::uint32_t>(std::max(setup_.maxSamplesPerBlock, 1));
    // True only for the duration of activate, marking calls the instance makes back to the host
    // from inside it.
    activating_ = true;
    const bool ok = plugin_->activate(plugin_, setup_.sampleRate, 1, max_frames);
    activating_ = false;
    if (!ok) return vst3::kResultFalse;
    active_ = true;
    // Activation doesn't start processing; that is left to the audio thread. The stored wish is
    // cleared too, so a setProcessing call made before activation doesn't carry over.
    started_ = false;
    steady_time_ = 0;
    processing_wish_.store(0, std::memory_order_relaxed);
  } else {
    // No process call came after setProcessing(false): stop here, before deactivating.
    if (started_) plugin_->stop_processing(plugin_);
    started_ = false;
    processing_.store(false, std::memory_order_release);
    plugin_->deactivate(plugin_);
    active_ = false;
  }
  return vst3::kResultOk;
}

vst3::tresult PluginObject::component_set_state(vst3::IBStream* state) {
  run_pending();
  if (!state || !state_ext_) return vst3::kResultFalse;
  StreamReader reader(state);
  bool ok = false;
  {
    const auto lock = lock_instance();
    ok = state_ext_->load(plugin_, &reader.clap);
  }
  run_pending();
  return ok ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult PluginObject::component_get_state(vst3::IBStream* state) {
  run_pending();
  if (!state || !state_ext_) return vst3::kResultFalse;
  StreamWriter writer(state);
  const auto lock = lock_instance();
  const bool ok = state_ext_->save(plugin_, &writer.clap);
  // The instance may report success although a stream write failed, so the writer's own flag is
  // checked as well.
  return ok && !writer.failed ? vst3::kResultOk : vst3::kResultFalse;
}

// ---- IAudioProcessor (set-up) ----

vst3::tresult PluginObject::setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 num_ins,
                                               vst3::SpeakerArrangement* outputs, vst3::int32 num_outs) {
  // Accepts only the layout the instance already has and changes nothing. With one stereo output,
  // kStereo is accepted and kMono refused; the host can then ask getBusArrangement for what is
  // offered. Null arrays pass only when their count is 0.
  const auto lock = lock_instance();
  if (active_ || num_ins < 0 || num_outs < 0) return vst3::kResultFalse;
  if (static_cast<std::size_t>(num_ins) != in_ports_.size() || static_cast<std::size_t>(num_outs) != out_ports_.size())
    return vst3::kResultFalse;
  for (vst3::int32 i = 0; i < num_ins; ++i)
    if (!inputs || inputs[i] != arrangement_for(in_ports_[static_cast<std::size_t>(i)].info.channel_count))
      return vst3::kResultFalse;
  for (vst3::int32 i = 0; i < num_outs; ++i)
    if (!outputs || outputs[i] != arrangement_for(out_ports_[static_cast<std::size_t>(i)].info.channel_count))
      return vst3::kResultFalse;
  return vst3::kResultTrue;
}

vst3::tresult PluginObject::getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                              vst3::SpeakerArrangement& arr) {
  const auto& list = ports(dir == vst3::kInput);
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return vst3::kInvalidArgument;
  arr = arrangement_for(list[static_cast<std::size_t>(index)].info.channel_count);
  return vst3::kResultOk;
}

vst3::tresult PluginObject::canProcessSampleSize(vst3::int32 size) {
  return size == vst3::kSample32 ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::uint32 PluginObject::getLatencySamples() {
  run_pending();
  const auto lock = lock_instance();
  return latency_ext_ ? latency_ext_->get(plugin_) : 0;
}

vst3::uint32 PluginObject::getTailSamples() {
  const auto lock = lock_instance();
  if (!tail_ext_) return vst3::kNoTail;
  const std::uint32_t tail = tail_ext_->get(plugin_);
  // Tails from 2147483647 samples up are reported as endless; 48000, for example, passes through
  // unchanged.
  return tail >= 2147483647u ? vst3::kInfiniteTail : tail;
}

vst3::tresult PluginObject::setupProcessing(vst3::ProcessSetup& setup) {
  run_pending();
  const auto lock = lock_instance();
  if (active_) return vst3::kResultFalse;
  // The negated comparison also refuses a NaN sample rate. The set-up is only stored here and
  // reaches the instance at the next activation, which is why it is refused while active.
  if (setup.symbolicSampleSize != vst3::kSample32 || !(setup.sampleRate > 0.0) || setup.maxSamplesPerBlock <= 0)
    return vst3::kResultFalse;
  setup_ = setup;
  return vst3::kResultOk;
}

vst3::tresult PluginObject::setProcessing(vst3::TBool state) {
  // Any thread: only the wish is recorded; the audio thread starts or stops.
  processing_wish_.store(state ? 1 : 2, std::memory_order_release);
  return vst3::kResultOk;
}

vst3::uint32 PluginObject::getProcessContextRequirements() {
  return (1u << 2) | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 7) | (1u << 10);
}

// ---- IEditController ----

vst3::tresult PluginObject::setComponentState(vst3::IBStream*) {
  // The component half is this object: its setState already loaded these bytes.
  run_pending();
  return vst3::kResultOk;
}

// The controller half has no state of its own: both calls succeed without touching the stream,
// since the component half saves and loads everything.
vst3::tresult PluginObject::controller_set_state(vst3::IBStream*) { return vst3::kResultOk; }
vst3::tresult PluginObject::controller_get_state(vst3::IBStream*) { return vst3::kResultOk; }

vst3::int32 PluginObject::getParameterCount() {
  run_pending();
  return static_cast<vst3::int32>(params_.size());
}

vst3::tresult PluginObject::getParameterInfo(vst3::int32 index, vst3::ParameterInfo& info) {
  if (index < 0 || static_cast<std::size_t>(index) >= params_.size()) return vst3::kInvalidArgument;
  // The index is a position in params_, not a parameter id; the other parameter calls take ids and
  // go through param.
  fill_parameter_info(params_[static_cast<std::size_t>(index)], info);
  return vst3::kResultOk;
}

// Binary search over params_by_id_, returning a position in params_ or -1. With ids 30, 10, 20
// stored as 1, 2, 0, looking for 20 stops at the second entry and returns 2.
std::ptrdiff_t PluginObject::param_index(clap_id id) const {
  auto it = std::lower_bound(params_by_id_.begin(), params_by_id_.end(), id,
                             [&](std::uint32_t i, clap_id v) { return params_[i].id < v; });
  if (it == params_by_id_.end() || params_[*it].id != id) return -1;
  return static_cast<std::ptrdiff_t>(*it);
}

// The result points into params_ and is valid only until that vector changes, so use it within the
// call and don't store it.
const clap_param_info_t* PluginObject::param(vst3::ParamID id) const {
  const std::ptrdiff_t i = param_index(id);
  return i < 0 ? nullptr : &params_[static_cast<std::size_t>(i)];
}

vst3::tresult PluginObject::getParamStringByValue(vst3::ParamID id, vst3::ParamValue normalized,
                                                  vst3::String128 text) {
  run_pending();
  const clap_param_info_t* info = param(id);
  // A non-null info proves params_ext_ is non-null, as params_ is filled only through it. The
  // other parameter calls rely on this too.
  if (!info || !text || !params_ext_->value_to_text) return vst3::kResultFalse;
  char buffer[256] = {};
  const auto lock = lock_instance();
  if (!params_ext_->value_to_text(plugin_, info->id, normalized_to_plain(*info, normalized), buffer, sizeof buffer))
    return vst3::kResultFalse;
  // Ends the text even if the instance filled the whole buffer without a terminator.
  buffer[sizeof buffer - 1] = 0;
  utf8_to_utf16(buffer, text, 128);
  return vst3::kResultOk;
}

vst3::tresult PluginObject::getParamValueByString(vst3::ParamID id, vst3::TChar* text, vst3::ParamValue& normalized) {
  run_pending();
  const clap_param_info_t* info = param(id);
  if (!info || !params_ext_->text_to_value) return vst3::kResultFalse;
  const auto utf8 = utf16_to_utf8(text, 128);
  // Text that can't be converted is refused before the instance is asked, and every failure leaves
  // normalized unwritten.
  if (!utf8) return vst3::kResultFalse;
  double plain = 0.0;
  const auto lock = lock_instance();
  if (!params_ext_->text_to_value(plugin_, info->id, utf8->c_str(), &plain)) return vst3::kResultFalse;
  normalized = plain_to_normalized(*info, plain);
  return vst3::kResultOk;
}

vst3::ParamValue PluginObject::normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue normalized) {
  const clap_param_info_t* info = param(id);
  // An unknown id gives 0.0, which the caller can't tell from a real zero; plainParamToNormalized
  // does the same.
  return info ? normalized_to_plain(*info, normalized) : 0.0;
}

vst3::ParamValue PluginObject::plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) {
  const clap_param_info_t* info = param(id);
  return info ? plain_to_normalized(*info, plain) : 0.0;
}

vst3::ParamValue PluginObject::getParamNormalized(vst3::ParamID id) {
  run_pending();
  const clap_param_info_t* info = param(id);
  double plain = 0.0;
  const auto lock = lock_instance();
  // The value is read from the instance on each call, not from a copy kept here. The info test
  // comes first because params_ext_ may be null when there are no parameters.
  if (!info || !params_ext_->get_value(plugin_, info->id, &plain)) return 0.0;
  return plain_to_normalized(*info, plain);
}

vst3::tresult PluginObject::setParamNormalized(vst3::ParamID id, vst3::ParamValue value) {
  run_pending();
  const clap_param_info_t* info = param(id);
  if (!info) return vst3::kResultFalse;
  // Converted to the plain range here, so what crosses to the instance is already in CLAP's units.
  const HostValue v{info->id, normalized_to_plain(*info, value)};
  const auto lock = lock_instance();
  if (active_) return host_values_in_.push(v) ? vst3::kResultFalse : vst3::kResultOk;
  // While inactive no process call would collect the value, so it is handed to the instance right
  // away.
  flush_on_main_thread(&v);
  return vst3::kResultOk;
}

vst3::tresult PluginObject::setComponentHandler(vst3::IComponentHandler* handler) {
  if (handler == handler_) return vst3::kResultOk;
  // handler2_ is a second interface of the old handler, so both are dropped together. A null
  // handler simply leaves both empty.
  if (handler2_) handler2_->release();
  handler2_ = nullptr;
  if (handler_) handler_->release();
  handler_ = handler;
  if (handler_) {
    handler_->addRef();
    void* h2 = nullptr;
    // queryInterface already added a reference for the caller, so handler2_ takes no addRef of its
    // own but still needs its release.
    if (handler_->queryInterface(vst3::IComponentHandler2::iid.bytes, &h2) == vst3::kResultOk && h2)
      handler2_ = static_cast<vst3::IComponentHandler2*>(h2);
  }
  run_pending();
  return vst3::kResultOk;
}

vst3::IPlugView* PluginObject::createView(vst3::FIDString name) {
  run_pending();
  // One view at a time: while view_ is set, further requests get null. The host owns the returned
  // reference; view_ is a plain pointer that view_gone clears when the view is deleted.
  if (!name || std::strcmp(name, vst3::kEditorViewName) != 0 || view_) return nullptr;
  view_ = PlugViewObject::create(this);
  return view_;
}

void PluginObject::view_gone(PlugViewObject* view) {
  // The comparison keeps a view other than the current one from clearing the pointer.
  if (view_ == view) view_ = nullptr;
}

}  // namespace brovane::vst3bridge
