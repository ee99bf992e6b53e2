/*
 * Runs a CLAP plug-in instance inside the test process and notes how it behaves towards its host
 * and its processors. A ProbeDevices goes first, because its hooks put probes in place of devices
 * only while it lives; an Instance is then made with the record of a TestHost. For a block, the
 * test fills InputEvents and PortBuffers, passes the record from process() to the plug-in and
 * reads the results from the port buffers and OutputEvents. Probes share one ProbeRecord, which
 * can still be read after the plug-in has destroyed them. These helpers hand out raw pointers to
 * themselves, so they are not copyable and must outlive their users.
 */
#pragma once
// A small CLAP host for tests: a host record that counts what the plug-in asks for,
// input and output event lists, stereo port buffers for one process call, and probe
// processors that stand in for devices (registered through the instance's test hook,
// never in the product registry) and record what the host bridge does with them.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clap-plugins/desc.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/plugin_table.hpp"
#include "clap-plugins/slots.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"
#include "platform/clap/clap.h"

namespace brovane::testing {

// ---- host ----

class TestHost {
 public:
  // With with_extensions false, get_extension answers null for every id, so the plug-in meets a
  // host that offers the bare record and nothing more.
  explicit TestHost(bool with_extensions = true) : with_extensions_(with_extensions) {
    // host_data holds this, which is how the static callbacks get back to the object through
    // self().
    host_ = clap_host_t{CLAP_VERSION_INIT, this, "test host", "brovane", "", "1",
                        &TestHost::get_extension, &TestHost::on_restart, &TestHost::on_process,
                        &TestHost::on_callback};
    latency_.changed = [](const clap_host_t* h) { self(h).latency_changes++; };
    // Only the flags of the latest rescan are kept, while rescans counts them all; the clear
    // callback does nothing.
    params_ = {[](const clap_host_t* h, clap_param_rescan_flags flags) {
                 self(h).rescans++;
                 self(h).last_rescan_flags = flags;
               },
               [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
               [](const clap_host_t* h) { self(h).flush_requests++; }};
    state_.mark_dirty = [](const clap_host_t* h) { self(h).dirty_marks++; };
  }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  const clap_host_t* clap() const { return &host_; }

  // Requests are only counted, never carried out: a test that wants a callback, restart or flush
  // to happen has to make that call itself. The counters are atomic because CLAP lets a plug-in
  // make requests such as request_callback from any thread.
  std::atomic<int> callback_requests{0};
  std::atomic<int> process_requests{0};
  std::atomic<int> restart_requests{0};
  std::atomic<int> latency_changes{0};
  std::atomic<int> flush_requests{0};
  std::atomic<int> dirty_marks{0};
  std::atomic<int> rescans{0};
  std::atomic<std::uint32_t> last_rescan_flags{0};

 private:
  static TestHost& self(const clap_host_t* h) { return *static_cast<TestHost*>(h->host_data); }
  static const void* CLAP_ABI get_extension(const clap_host_t* h, const char* id) {
    TestHost& t = self(h);
    // The tables returned below are members, so the pointers a plug-in stores stay good as long as
    // this host does.
    if (!t.with_extensions_ || !id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &t.latency_;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &t.params_;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &t.state_;
    return nullptr;
  }
  static void CLAP_ABI on_restart(const clap_host_t* h) { self(h).restart_requests++; }
  static void CLAP_ABI on_process(const clap_host_t* h) { self(h).process_requests++; }
  static void CLAP_ABI on_callback(const clap_host_t* h) { self(h).callback_requests++; }

  bool with_extensions_;
  clap_host_t host_{};
  clap_host_latency_t latency_{};
  clap_host_params_t params_{};
  clap_host_state_t state_{};
};

// ---- events ----

class InputEvents {
 public:
  // The callbacks are lambdas without captures, as they must convert to C function pointers; ctx
  // carries the object instead.
  InputEvents() {
    list_.ctx = this;
    list_.size = [](const clap_input_events_t* l) {
      return static_cast<std::uint32_t>(static_cast<const InputEvents*>(l->ctx)->events_.size());
    };
    list_.get = [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
      const auto& events = static_cast<const InputEvents*>(l->ctx)->events_;
      if (i >= events.size()) return nullptr;
      // The header sits in the event's own heap block, which keeps its address when events_ grows,
      // so the pointer holds until clear() or destruction.
      return reinterpret_cast<const clap_event_header_t*>(events[i].data());
    };
  }
  InputEvents(const InputEvents&) = delete;
  InputEvents& operator=(const InputEvents&) = delete;

  template <class Event>
  void add(const Event& e) {
    // Whole 64-bit words keep each event aligned for its header and doubles. The size is rounded
    // up: 20 bytes give (20 + 7) / 8 = 3 words. Events are listed in the order they were added,
    // without sorting, so add them by rising time as CLAP requires.
    std::vector<std::uint64_t> storage((sizeof e + 7) / 8);
    std::memcpy(storage.data(), &e, sizeof e);
    events_.push_back(std::move(storage));
  }
  // The caller picks the type, so this serves note on, note off and choke alike. A note_id of -1
  // means that the host gives no id, leaving port, channel and key to identify the note.
  void note(std::uint16_t type, std::uint32_t time, int key, int channel, double velocity) {
    clap_event_note_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    e.note_id = -1;
    e.port_index = 0;
    e.channel = static_cast<std::int16_t>(channel);
    e.key = static_cast<std::int16_t>(key);
    e.velocity = velocity;
    add(e);
  }
  void param(std::uint32_t time, clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = -1;
    // In CLAP, -1 for note, port, channel and key is a wildcard, so the value applies to the
    // parameter as a whole and not to one voice.
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    add(e);
  }
  void midi(std::uint32_t time, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    clap_event_midi_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    e.port_index = 0;
    e.data[0] = status;
    e.data[1] = d1;
    e.data[2] = d2;
    add(e);
  }
  void clear() { events_.clear(); }
  const clap_input_events_t* clap() const { return &list_; }

 private:
  std::vector<std::vector<std::uint64_t>> events_;
  clap_input_events_t list_{};
};

// Collects output events into storage reserved up front, so pushing never allocates.
class OutputEvents {
 public:
  explicit OutputEvents(std::size_t words = 1 << 16) {
    // By default this is 65536 words, or 512 KiB. Even a bare event header takes 16 bytes, two
    // words, so half as many offsets are enough to fill the arena.
    arena_.reserve(words);
    offsets_.reserve(words / 2);
    list_.ctx = this;
    list_.try_push = [](const clap_output_events_t* l, const clap_event_header_t* h) {
      auto& self = *static_cast<OutputEvents*>(l->ctx);
      const std::size_t n = (h->size + 7) / 8;
      // A full store refuses the event instead of growing. Growth would allocate on the caller's
      // thread and move the arena, leaving references from header() and as() dangling.
      if (self.arena_.size() + n > self.arena_.capacity() ||
          self.offsets_.size() == self.offsets_.capacity())
        return false;
      const std::size_t at = self.arena_.size();
      self.arena_.resize(at + n);
      std::memcpy(self.arena_.data() + at, h, h->size);
      // The offset counts words, not bytes, because arena_ is indexed in 64-bit words.
      self.offsets_.push_back(at);
      return true;
    };
  }
  OutputEvents(const OutputEvents&) = delete;
  OutputEvents& operator=(const OutputEvents&) = delete;

  const clap_output_events_t* clap() const { return &list_; }
  std::size_t size() const { return offsets_.size(); }
  // There is no range check: i must be below size(). The reference is good until clear().
  const clap_event_header_t& header(std::size_t i) const {
    return *reinterpret_cast<const clap_event_header_t*>(arena_.data() + offsets_[i]);
  }
  // Check the type in header(i) before calling this, as the cast to Event is not verified.
  template <class Event>
  const Event& as(std::size_t i) const {
    return *reinterpret_cast<const Event*>(arena_.data() + offsets_[i]);
  }
  // Clearing a vector keeps its capacity, so later pushes still do not allocate.
  void clear() {
    arena_.clear();
    offsets_.clear();
  }

 private:
  std::vector<std::uint64_t> arena_;
  std::vector<std::size_t> offsets_;
  clap_output_events_t list_{};
};

// ---- audio ----

// Two stereo input ports (main and sidechain) and one stereo output port.
class PortBuffers {
 public:
  explicit PortBuffers(std::uint32_t frames, std::uint32_t output_channels = 2)
      : frames_(frames) {
    for (auto& port : in_) {
      for (auto& ch : port) ch.assign(frames, 0.0f);
    }
    out_.resize(output_channels);
    for (auto& ch : out_) ch.assign(frames, 0.0f);
    // The pointers are taken only now, when every channel has its final size. Resizing a channel
    // later through in() or out() could leave them dangling; change the samples, not the length.
    for (int p = 0; p < 2; ++p) {
      for (int c = 0; c < 2; ++c) in_ptrs_[p][c] = in_[p][c].data();
      in_buffers_[p] = clap_audio_buffer_t{in_ptrs_[p], nullptr, 2, 0, 0};
    }
    for (auto& ch : out_) out_ptrs_.push_back(ch.data());
    // The output's constant mask starts with every bit set, unlike the inputs' 0, so a test can
    // tell whether the plug-in wrote it.
    out_buffer_ = clap_audio_buffer_t{out_ptrs_.data(), nullptr, output_channels, 0, ~0ull};
  }
  PortBuffers(const PortBuffers&) = delete;
  PortBuffers& operator=(const PortBuffers&) = delete;

  std::vector<float>& in(int port, int channel) { return in_[port][channel]; }
  std::vector<float>& out(int channel) { return out_[channel]; }
  clap_audio_buffer_t& output_buffer() { return out_buffer_; }

  // The process record for `frames` (at most the size given at construction) with
  // `input_ports` input ports (0, 1 or 2).
  clap_process_t process(std::uint32_t frames, std::uint32_t input_ports = 2,
                         const clap_input_events_t* in = nullptr,
                         const clap_output_events_t* out = nullptr,
                         const clap_event_transport_t* transport = nullptr) {
    clap_process_t p{};
    // In CLAP, -1 says that no steady time is available.
    p.steady_time = -1;
    p.frames_count = frames;
    p.transport = transport;
    // With no input ports the pointer is null as well as the count being 0; with one port the
    // plug-in sees only the main input.
    p.audio_inputs = input_ports ? in_buffers_ : nullptr;
    p.audio_inputs_count = input_ports;
    p.audio_outputs = &out_buffer_;
    p.audio_outputs_count = 1;
    p.in_events = in;
    p.out_events = out;
    return p;
  }

 private:
  std::uint32_t frames_;
  std::vector<float> in_[2][2];
  std::vector<std::vector<float>> out_;
  float* in_ptrs_[2][2] = {};
  clap_audio_buffer_t in_buffers_[2] = {};
  std::vector<float*> out_ptrs_;
  clap_audio_buffer_t out_buffer_{};
};

// ---- probe processors ----

struct ProcessCall {
  int probe = 0;  // which probe: the order in which they were built
  std::uint32_t frames = 0;
  std::uint64_t position = 0;
  // Calls recorded by process_notes leave this and the fields down to first_sidechain at their
  // defaults; only process fills them.
  double tempo = 0.0;
  std::uint32_t num = 0, den = 0;
  bool playing = false;
  bool sidechain = false;
  float first_sidechain = 0.0f;
  std::vector<MidiEvent> events;
};

// The count places a parameter change among the blocks: 2 means that it came after the second
// recorded call and before the third, counting the calls of all probes that share the record.
struct SetParamCall {
  std::uint64_t index;
  double value;
  std::size_t before_process_call;  // how many process calls had happened
};

// What every probe of one test reports; shared with the probes.
struct ProbeRecord {
  // Taken when the record is built, so the ProbeDevices that makes it must be constructed on the
  // thread the test treats as the main one.
  std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  // Counts probes and recorded ProbeMessages alike.
  std::atomic<int> destroyed_off_main{0};
  std::mutex mutex;  // guards the lists (recording is for tests that do not time the audio path)
  std::vector<ProcessCall> calls;
  std::vector<SetParamCall> set_param_calls;
  std::vector<ParamMap> set_params_maps;
  std::vector<int> offline_calls;
  // An empty optional means load_state was called without a state, which differs from a state that
  // is an empty string.
  std::vector<std::optional<std::string>> loaded_states;
  std::atomic<int> resets{0};
  std::atomic<int> messages{0};
  std::atomic<std::uint32_t> latency{0};  // what every probe reports
  std::vector<int> freed_payloads;         // ProbeMessage payloads at their end (-1: none)
};

// A message whose payload a probe keeps by swapping it with its previous one.
struct ProbeMessage final : ProcessorMessage {
  explicit ProbeMessage(int v, std::shared_ptr<ProbeRecord> r = nullptr)
      : payload(std::make_unique<int>(v)), record(std::move(r)) {}
  // The payload seen here is whatever the swap in ProbeProcessor::message left behind. If one
  // probe takes messages 5 and then 7, the first ends with -1 and the second with 5, while 7 stays
  // in the probe. A message no probe took ends with its own value.
  ~ProbeMessage() override {
    if (!record) return;
    if (std::this_thread::get_id() != record->main_thread) record->destroyed_off_main++;
    std::lock_guard lock(record->mutex);
    record->freed_payloads.push_back(payload ? *payload : -1);
  }
  std::unique_ptr<int> payload;
  std::shared_ptr<ProbeRecord> record;
};

// record switches off the lists filled by process, process_notes, set_param and set_params;
// load_state and set_offline record regardless.
struct ProbeConfig {
  // Output: input x gain + offset (an effect), or offset alone with no input (an instrument).
  float gain = 1.0f;
  float offset = 0.0f;
  bool accept_set_param = true;
  bool record = true;  // false: nothing on the audio path allocates
  // An instrument-like probe sounds while a note is held: offset while any note is on.
  bool sound_while_note_held = false;
};

class ProbeProcessor final : public Processor {
 public:
  ProbeProcessor(ProbeConfig config, std::shared_ptr<ProbeRecord> record, int id = 0)
      : config_(config), record_(std::move(record)), id_(id) {
    record_->created++;
    tap_ = meter_tap_new(1, 0).tap;
  }
  ~ProbeProcessor() override {
    record_->destroyed++;
    if (std::this_thread::get_id() != record_->main_thread) record_->destroyed_off_main++;
  }
  void prepare(float, std::uint32_t) override {}
  void set_params(const ParamMap& params) override {
    if (config_.record) {
      std::lock_guard lock(record_->mutex);
      record_->set_params_maps.push_back(params);
    }
  }
  void load_state(std::optional<std::string_view> state) override {
    std::lock_guard lock(record_->mutex);
    // The text is copied, because a string_view does not keep its characters alive after the call.
    record_->loaded_states.push_back(state ? std::optional<std::string>(std::string(*state))
                                           : std::nullopt);
  }
  bool set_param(std::uint64_t index, double value) override {
    if (config_.record) {
      std::lock_guard lock(record_->mutex);
      // The call is recorded even when the probe then refuses it. Reading calls.size() under the
      // same lock as the push keeps the count in step with the list.
      record_->set_param_calls.push_back({index, value, record_->calls.size()});
    }
    return config_.accept_set_param;
  }
  void process(float* left, float* right, std::uint32_t frames,
               const ProcessContext& ctx) override {
    // All events are taken before any sample is made, so a note changes the level of its whole
    // block wherever it falls in it.
    for (const MidiEvent& e : ctx.events) {
      // In MIDI a note-on with velocity 0 is a note-off, so only a positive velocity counts as a
      // held note.
      if ((e.status & 0xF0) == 0x90 && e.data2 > 0) held_++;
      if ((e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0)) {
        // held_ is a plain count that ignores which key was released; stopping at 0 keeps a stray
        // note-off from cancelling a later note-on.
        if (held_ > 0) held_--;
      }
    }
    const float level = config_.sound_while_note_held ? (held_ > 0 ? config_.offset : 0.0f)
                                                      : config_.offset;
    for (std::uint32_t i = 0; i < frames; ++i) {
      // Works in place. With gain 0.5 and level 0.25, an input of 1.0 becomes 0.75.
      left[i] = left[i] * config_.gain + level;
      right[i] = right[i] * config_.gain + level;
    }
    if (config_.record) {
      ProcessCall c;
      c.probe = id_;
      c.frames = frames;
      c.position = ctx.position;
      c.tempo = ctx.tempo_bpm;
      c.num = ctx.time_sig_num;
      c.den = ctx.time_sig_den;
      c.playing = ctx.playing;
      // Both channels must be present for the call to count as having a sidechain.
      c.sidechain = ctx.sidechain_left.has_value() && ctx.sidechain_right.has_value();
      if (c.sidechain && !ctx.sidechain_left->empty()) c.first_sidechain = (*ctx.sidechain_left)[0];
      c.events.assign(ctx.events.begin(), ctx.events.end());
      // The lock is taken only after the entry is built, so the event copy is made outside it.
      std::lock_guard lock(record_->mutex);
      record_->calls.push_back(std::move(c));
    }
  }
  void process_notes(std::uint32_t frames, const ProcessContext& ctx,
                     std::span<const MidiEvent> input, bool flag, MidiEventSink& output) override {
    if (config_.record) {
      ProcessCall c;
      c.probe = id_;
      c.frames = frames;
      c.position = ctx.position;
      c.events.assign(input.begin(), input.end());
      std::lock_guard lock(record_->mutex);
      record_->calls.push_back(std::move(c));
    }
    // Each note comes out a fifth higher.
    for (const MidiEvent& e : input) {
      MidiEvent o = e;
      // Seven semitones up, held to MIDI's top value: 60 becomes 67, and 122 becomes 127 instead
      // of 129. The status byte is not looked at.
      o.data1 = static_cast<std::uint8_t>(std::min(e.data1 + 7, 127));
      output.push(o);
    }
    (void)flag;
  }
  // Only counted; held_ and kept_ keep their values.
  void reset() override { record_->resets++; }
  bool message(ProcessorMessage& value) override {
    auto* m = dynamic_cast<ProbeMessage*>(&value);
    if (!m) return false;
    // Swapping neither allocates nor frees: the previous payload leaves inside the message and is
    // freed by whoever destroys that message.
    std::swap(kept_, m->payload);
    record_->messages++;
    return true;
  }
  // Read from the shared record at every call, so a test can change the latency of live probes.
  std::uint32_t latency() const override { return record_->latency.load(); }
  void set_offline(bool offline) override {
    std::lock_guard lock(record_->mutex);
    record_->offline_calls.push_back(offline ? 1 : 0);
  }
  std::shared_ptr<MeterTap> meter_tap() override { return tap_; }
  int id() const { return id_; }

 private:
  ProbeConfig config_;
  std::shared_ptr<ProbeRecord> record_;
  std::shared_ptr<MeterTap> tap_;
  int id_;
  std::unique_ptr<int> kept_;
  int held_ = 0;
};

// Installs probes for the given device ids for the life of the object (one at a time).
// A config factory may vary the probes a test builds one after another.
class ProbeDevices {
 public:
  using ConfigFor = std::function<ProbeConfig(std::string_view id, int nth)>;

  ProbeDevices(std::vector<std::string> ids, ProbeConfig config)
      : ProbeDevices(std::move(ids), [config](std::string_view, int) { return config; }) {}
  ProbeDevices(std::vector<std::string> ids, ConfigFor config_for)
      : ids_(std::move(ids)), config_for_(std::move(config_for)) {
    // The hooks are static functions that receive no object, so they find this one through
    // current(). That is why only one ProbeDevices may live at a time.
    current() = this;
    hooks_.create_processor = &ProbeDevices::create;
    hooks_.build_message = &ProbeDevices::chord_model;
    set_device_hooks_for_testing(&hooks_);
  }
  ~ProbeDevices() {
    // The hooks are withdrawn before current() is cleared and before hooks_, whose address was
    // handed over, is destroyed.
    set_device_hooks_for_testing(nullptr);
    current() = nullptr;
  }
  ProbeDevices(const ProbeDevices&) = delete;
  ProbeDevices& operator=(const ProbeDevices&) = delete;

  std::shared_ptr<ProbeRecord> record = std::make_shared<ProbeRecord>();
  // When set, "tamrisk" gets a chord model: a ProbeMessage with this value.
  std::optional<int> chord_model_value;
  std::atomic<int> chord_models_built{0};

 private:
  static ProbeDevices*& current() {
    // A static local of an in-class function is one object for the whole program, even when
    // several source files include this header.
    static ProbeDevices* p = nullptr;
    return p;
  }
  static std::unique_ptr<Processor> create(std::string_view id) {
    ProbeDevices* self = current();
    if (!self) return nullptr;
    for (const std::string& known : self->ids_) {
      if (known == id) {
        // The number runs across all ids, not per id, and also becomes the probe's id. If two
        // devices are built in turn, their calls carry probe 0 and 1.
        const int nth = self->built_++;
        return std::make_unique<ProbeProcessor>(self->config_for_(id, nth), self->record, nth);
      }
    }
    return nullptr;
  }
  static MessageBox chord_model(std::string_view id, const ParamMap&,
                                std::optional<std::string_view>) {
    ProbeDevices* self = current();
    if (!self || id != "tamrisk" || !self->chord_model_value) return nullptr;
    self->chord_models_built++;
    return std::make_unique<ProbeMessage>(*self->chord_model_value, self->record);
  }

  std::vector<std::string> ids_;
  ConfigFor config_for_;
  DeviceHooks hooks_;
  int built_ = 0;
};

// ---- instances ----

// An in-process instance of a device (not through a plug-in file), destroyed with the object.
class Instance {
 public:
  // An unknown device leaves the plug-in null, which get() shows. Passing init as false gives an
  // instance that has been created but not initialised, for tests of that stage.
  Instance(std::string_view device, const clap_host_t* host, bool init = true) {
    const auto row = find_plugin_row(device);
    if (row) plugin_ = new_instance(*row, &descriptor_list()[*row], host);
    if (plugin_ && init) plugin_->init(plugin_);
  }
  ~Instance() {
    // CLAP requires a plug-in to be deactivated before destroy, so a test that activates one must
    // deactivate it before this object goes.
    if (plugin_) plugin_->destroy(plugin_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const clap_plugin_t* operator->() const { return plugin_; }
  const clap_plugin_t* get() const { return plugin_; }
  PluginInstance& state() const { return *instance_of(plugin_); }
  // The cast from void is unchecked, so Ext must be the struct that belongs to id.
  template <class Ext>
  const Ext* extension(const char* id) const {
    return static_cast<const Ext*>(plugin_->get_extension(plugin_, id));
  }
  std::uint32_t index_of(std::string_view id) const {
    // The lookup result is dereferenced unchecked, so the id must name a parameter the device has.
    return static_cast<std::uint32_t>(*state().params.index_of_id(id));
  }
  clap_id clap_id_of(std::string_view id) const { return state().params.params[index_of(id)].clap_id; }

 private:
  const clap_plugin_t* plugin_ = nullptr;
};

}  // namespace brovane::testing
