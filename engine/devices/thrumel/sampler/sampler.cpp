// Thrumel's player outside the block: construction, rates, the kit bus settings, the
// project state, reset, offline rendering and the kit requests.
#include "engine/devices/thrumel/sampler/sampler.hpp"
#include "engine/devices/thrumel/sampler/voice_controls.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_services.hpp"
#include "engine/devices/thrumel/kit/manifest_cache.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/state/state.hpp"

namespace brovane::thrumel {
namespace sampler_detail {

// Writes the pairs into a settings map: in place while its keys are the pairs' keys (no
// allocation), else the map rebuilt.
template <std::size_t N>
void write_pairs(ParamMap& map, const std::array<std::pair<std::string_view, double>, N>& pairs) {
  // Equal size plus every pair's key found means the key sets match, as map keys are unique. That
  // check is what lets the last loop dereference find() without testing it.
  bool same = map.size() == N;
  for (std::size_t i = 0; same && i < N; ++i) same = map.find(pairs[i].first) != map.end();
  if (!same) {
    map.clear();
    for (const auto& [k, v] : pairs) map.emplace(std::string(k), v);
    return;
  }
  for (const auto& [k, v] : pairs) map.find(k)->second = v;
}

// Walks both maps in step, so the in-place path needs the same keys in the same iteration order.
// The size test comes first and keeps b from running past from's end. With matching keys only the
// values are written; otherwise the whole map is assigned.
void copy_params(ParamMap& into, const ParamMap& from) {
  bool same = into.size() == from.size();
  auto b = from.begin();
  for (auto a = into.begin(); same && a != into.end(); ++a, ++b) same = a->first == b->first;
  if (!same) {
    into = from;
    return;
  }
  b = from.begin();
  for (auto a = into.begin(); a != into.end(); ++a, ++b) a->second = b->second;
}

// Decibels to linear amplitude: 0 dB gives 1.0, -6 dB gives about 0.501.
float level_gain(const ThrumelSampler& t) { return std::pow(10.0f, t.bus[kBusLevel] / 20.0f); }

}  // namespace sampler_detail

// Sizes the pad chains and work buffers up front and leaves the record usable before any state
// arrives. The order matters at the end: params must hold the defaults before the bus settings are
// derived from them.
ThrumelSampler::ThrumelSampler() {
  pad_dsp.resize(128);
  const PadStrip defaults = build_pad_strip(pad_defaults());
  strips.fill(defaults);
  for (auto& last : rr_last) last.fill(0xFFFF);
  for (auto* b : {&room_l, &room_r, &parallel_l, &parallel_r, &pad_l, &pad_r, &voice_l, &voice_r}) {
    b->assign(kThrumelChunk, 0.0f);
  }
  // The voices' control slots: five at the longest stretch (four voices side by side and
  // one alone), more at shorter ones.
  constexpr std::size_t kSlotFrames = 5 * kThrumelChunk;
  for (auto* b : {&voice_amp, &voice_pan_l, &voice_pan_r}) b->assign(kSlotFrames, 0.0f);
  voice_time.assign(kSlotFrames, 0.0);
  voice_plan = std::make_unique<VoicePlan>();
  const ParamMap squash = {{"threshold_db", -34.0}, {"ratio", 10.0}, {"attack_ms", 0.8}, {"release_ms", 90.0},
                           {"knee_db", 6.0},        {"makeup_db", 14.0}, {"mix", 1.0}};
  // apply_thrumel_bus_settings sets up the glue and the room but not this compressor, so its fixed
  // settings have to be given here.
  compressor_set_params(parallel, squash);
  for (auto& g : kit_mic_gains) g = {1.0f, 1.0f};
  if (const BuiltinSpec* spec = find_builtin_spec("thrumel")) {
    for (const ParamSpec& row : spec->params) params.emplace(std::string(row.id), row.default_value);
  }
  apply_thrumel_bus_settings(*this);
}

// The slot is shared and can outlive this record, so kits waiting in its ring are drained here
// instead of staying in it.
ThrumelSampler::~ThrumelSampler() {
  playing.reset();
  previous.reset();
  for (auto& h : held) h.reset();
  slot->retired.drain();
}

// Tries the ring first, then the first empty place in held. If both are full, kit is still set on
// return, so a caller must test it before storing another kit there: overwriting it would drop the
// reference on the calling thread.
void retire_kit(ThrumelSampler& t, SharedKit& kit) {
  if (!kit) return;
  if (t.slot->retired.push(kit)) return;
  for (SharedKit& h : t.held) {
    if (!h) {
      h = std::move(kit);
      return;
    }
  }
  // Every place is taken: the kit stays with its holder until there is room.
}

// Derives everything the kit bus needs from settings and params together, so it has to run again
// after either changes; thrumel_set_params and thrumel_load_state both end their updates with it.
void apply_thrumel_bus_settings(ThrumelSampler& t) {
  for (std::size_t i = 0; i < kBusControlCount; ++i) {
    t.bus[i] = static_cast<float>(bus_value_in_map(t.settings, t.params, i));
  }
  // Until something has been processed the gain can jump straight to the new level. Afterwards it
  // is left alone here, so a level change during playback causes no step at this point.
  if (!t.processed) t.bus_level_gain = sampler_detail::level_gain(t);
  // Taken as a double, not from t.bus: 0.6 rounded to float lies slightly above 0.6 and would pick
  // the ratio of 4 below.
  const double g = bus_value_in_map(t.settings, t.params, kBusGlue);
  // One amount drives threshold, ratio and makeup. At 0.5 they are -13 dB, 2 and 2.5 dB; at 1.0
  // they are -24 dB, 4 and 5 dB.
  sampler_detail::write_pairs<7>(t.glue_settings, {{{"threshold_db", -22.0 * g - 2.0},
                                                    {"ratio", g <= 0.6 ? 2.0 : 4.0},
                                                    {"attack_ms", 10.0},
                                                    {"auto_release", 1.0},
                                                    {"makeup_db", 5.0 * g},
                                                    {"mix", 1.0},
                                                    {"sc_hpf_hz", 60.0}}});
  bus_compressor_set_params(t.glue, t.glue_settings);
  const double s = bus_value_in_map(t.settings, t.params, kBusRoomSize);
  const double d = bus_value_in_map(t.settings, t.params, kBusRoomDecay);
  // The predelay grows with the size: 0.5 gives 12 ms, 1.0 gives 20 ms.
  sampler_detail::write_pairs<11>(t.room_settings, {{{"algo", 3.0},
                                                     {"size", s},
                                                     {"decay_s", d},
                                                     {"predelay_ms", 16.0 * s + 4.0},
                                                     {"low_cut", 180.0},
                                                     {"high_cut", 9000.0},
                                                     {"damping", 0.45},
                                                     {"mix", 1.0},
                                                     {"width", 1.0},
                                                     {"early", 0.55},
                                                     {"mod_depth", 0.15}}});
  space_set_params(t.room, t.room_settings);
}

void thrumel_set_params(ThrumelSampler& t, const ParamMap& params) {
  sampler_detail::copy_params(t.params, params);
  apply_thrumel_bus_settings(t);
}

void thrumel_prepare(ThrumelSampler& t, float sample_rate, std::uint32_t max_block) {
  const float old = t.sample_rate;
  t.sample_rate = sample_rate;
  t.max_block = max_block;
  // voice_rates computes its coefficients from the sample rate, so a new rate counts as a change
  // of the strips.
  ++t.strips_generation;
  bus_compressor_prepare(t.glue, sample_rate);
  space_set_sample_rate(t.room, sample_rate);
  space_set_params(t.room, t.room_settings);
  compressor_prepare(t.parallel, sample_rate);
  for (PadDsp& d : t.pad_dsp) {
    compressor_prepare(d.compressor, sample_rate);
    transient_set_sample_rate(d.transient, sample_rate);
    d.drive_ready = false;
  }
  t.bus_drive_ready = false;
  tap_set_sample_rate(t.meter, sample_rate);
  t.meter.tap->lane_rate.store(0.0f, std::memory_order_relaxed);
  // Kits are requested for a given rate, so a real change, such as 48000 to 44100, asks again.
  // Preparing at the same rate, perhaps with another block size, does not.
  if (std::fabs(sample_rate - old) > 0.5f && t.request) request_kit_load(t);
}

// Publishes which kit is wanted, then fills the slot if the answer is already known. While a load
// is still running neither branch below applies, and the slot keeps what it held.
void request_kit_load(ThrumelSampler& t) {
  t.slot->retired.drain();
  if (!t.request) {
    t.slot->requested.store(0, std::memory_order_release);
    t.slot->kit.exchange(nullptr);
    return;
  }
  // The rate may have changed since the request was built, so it is refreshed before the identity
  // is computed.
  t.request->sample_rate = t.sample_rate;
  const std::uint64_t identity = kit_identity(*t.request);
  // Stored before the load starts, so a check of the identity during the load already sees the new
  // request.
  t.slot->requested.store(identity, std::memory_order_release);
  const KitLoadStatus s = start_kit_load(*t.request, t.slot);
  if (s.state == KitLoadStatus::State::ready) {
    t.slot->kit.exchange(s.kit);
  } else if (s.state == KitLoadStatus::State::failed) {
    t.slot->kit.exchange(nullptr);
  }
  if (t.offline) poll_kit_load(t, 60.0);
}

// An identity of 0 means nothing is wanted and counts as success. False covers both a load still
// running when the time is up and a failed one.
bool poll_kit_load(ThrumelSampler& t, double seconds) {
  const std::uint64_t identity = t.slot->requested.load(std::memory_order_acquire);
  if (identity == 0) return true;
  // Splits the wait into whole seconds and nanoseconds: 1.25 becomes 1 and 250000000.
  const double whole = std::floor(std::max(seconds, 0.0));
  const KitLoadStatus s = wait_kit_load(identity, static_cast<std::uint64_t>(whole),
                                        static_cast<std::uint32_t>((seconds - whole) * 1e9));
  if (s.state != KitLoadStatus::State::ready) return false;
  // The wait can be long, so the identity is read again: a kit asked for earlier should not go in
  // over a newer request.
  if (t.slot->requested.load(std::memory_order_acquire) == identity) t.slot->kit.exchange(s.kit);
  return true;
}

// The flag makes later requests wait as well; the call here covers a load already under way.
void thrumel_set_offline(ThrumelSampler& t, bool offline) {
  t.offline = offline;
  if (offline) poll_kit_load(t, 60.0);
}

// Rebuilds settings, strips, microphones and bus from the text, then asks for a kit only if the
// request differs. Edits that leave the request equal therefore take effect without a reload.
void thrumel_load_state(ThrumelSampler& t, std::optional<std::string_view> text) {
  t.slot->retired.drain();
  // Read before the work, so a library change during this call shows as a new generation next
  // time.
  const std::uint64_t generation = kit_library_generation().load();
  const bool same_text = t.state_seen && t.last_state.has_value() == text.has_value() &&
                         (!text || *t.last_state == *text);
  // The same text is worked through again only when it gave no request and the library has changed
  // since, as its kit may now be found.
  if (same_text && (t.request || !text || generation == t.library_generation)) return;
  t.state_seen = true;
  t.library_generation = generation;
  t.last_state = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
  const State state = thrumel_state_from_json(text);

  // These defaults, with the state's raw flag, stand when no kit folder or manifest is found; a
  // manifest replaces them whole.
  t.settings = ThrumelSettings{};
  t.settings.raw = state.raw;
  if (const auto folder = resolve_state_kit(state)) {
    if (const auto manifest = read_kit_manifest_cached(*folder)) t.settings = resolve_thrumel_settings(state, **manifest);
  }
  t.raw = state.raw;

  for (std::size_t note = 0; note < 128; ++note) {
    const auto it = t.settings.pads.find(static_cast<std::uint8_t>(note));
    const PadValues& base = it != t.settings.pads.end() ? it->second : pad_defaults();
    const PadStrip s = build_pad_strip(apply_state_pad_edits(base, state, static_cast<std::uint8_t>(note)));
    PadDsp& d = t.pad_dsp[note];
    const std::array<float, 5> comp = {s.comp_threshold_db, s.comp_ratio, s.comp_attack_ms, s.comp_release_ms,
                                       s.comp_makeup_db};
    // comp_applied starts as NAN, which equals nothing, so the first enabled setting is always
    // sent. After that only changed values are, which spares untouched pads a parameter map.
    if (s.comp_on && comp != d.comp_applied) {
      d.comp_applied = comp;
      compressor_set_params(d.compressor, ParamMap{{"threshold_db", comp[0]}, {"ratio", comp[1]},
                                                   {"attack_ms", comp[2]},    {"release_ms", comp[3]},
                                                   {"makeup_db", comp[4]},    {"knee_db", 4.0},
                                                   {"mix", 1.0}});
    }
    const std::array<float, 2> trans = {s.trans_attack_db, s.trans_sustain_db};
    if ((trans[0] != 0.0f || trans[1] != 0.0f) && trans != d.transient_applied) {
      d.transient_applied = trans;
      transient_set(d.transient, TransientSettings{trans[0], trans[1]});
    }
    t.strips[note] = s;
  }
  // With any pad soloed, voice_rates gives the pads without solo a target gain of 0, so this must
  // follow the full strip loop.
  t.any_solo = std::any_of(t.strips.begin(), t.strips.end(), [](const PadStrip& s) { return s.solo; });
  ++t.strips_generation;

  // The settings' microphones come first, then names found only in the state. The order decides
  // which are left out once the table holds kMaxKitMics.
  std::vector<std::string> mic_names;
  for (const auto& [name, values] : t.settings.mics) mic_names.push_back(name);
  for (const auto& [name, values] : state.mics) {
    if (std::find(mic_names.begin(), mic_names.end(), name) == mic_names.end()) mic_names.push_back(name);
  }
  t.mic_count = 0;
  for (const std::string& name : mic_names) {
    if (t.mic_count == kMaxKitMics) break;
    const auto it = t.settings.mics.find(name);
    const MicValues v = limit_mic_values(apply_state_mic_edits(it != t.settings.mics.end() ? it->second : MicValues{}, state, name));
    const double g = v[kMicMute] > 0.5 ? 0.0 : std::pow(10.0, v[0] / 20.0);
    // Pan -1 to 1 becomes an angle from 0 to pi/2, and sqrt2 scales the centre to unity. Pan 0
    // gives 1.0 on both sides; -1 gives about 1.414 left and 0 right.
    const double a = (v[1] + 1.0) * std::numbers::pi / 4.0;
    t.mic_table[t.mic_count++] = {mic_id(name), static_cast<float>(std::cos(a) * g * std::numbers::sqrt2),
                                  static_cast<float>(std::sin(a) * g * std::numbers::sqrt2)};
  }
  update_mic_gains(t);
  apply_thrumel_bus_settings(t);

  std::optional<KitRequest> next = build_kit_request(state, t.sample_rate);
  if (!next) {
    if (state.kit_id) {
      auto_install_missing_kit(*state.kit_id);
    } else if (state.kit) {
      const std::string last = std::filesystem::path(*state.kit).filename().string();
      // A path ending in a separator has an empty filename, which names no kit to install.
      if (!last.empty()) auto_install_missing_kit(last);
    }
    if (t.request) {
      t.request.reset();
      request_kit_load(t);
    }
    return;
  }
  next->sample_rate = t.sample_rate;
  // The same kit is already in place or on its way, so asking again would gain nothing. A
  // requested identity of 0 still goes through.
  if (t.request && *t.request == *next && t.slot->requested.load() != 0) return;
  t.request = std::move(next);
  request_kit_load(t);
}

// Clears running state but keeps the settings, the strips and the playing kit.
void thrumel_reset(ThrumelSampler& t) {
  for (DrumVoice& v : t.voices) v = DrumVoice{};
  for (PadDsp& d : t.pad_dsp) {
    compressor_reset(d.compressor);
    transient_reset(d.transient);
    for (BiquadSection& b : d.eq) b.clear();
    d.eq_running = false;
    d.drive_ready = false;
    d.dc = {};
  }
  // The voices were cleared above, so none still reads the previous kit. It goes through
  // retire_kit so that it is not freed here.
  retire_kit(t, t.previous);
  bus_compressor_reset(t.glue);
  compressor_reset(t.parallel);
  space_reset(t.room);
  t.room_tail_frames = 0;
  t.bus_drive_ready = false;
  // Sets the gain to its level outright, even after processing has begun, so playback restarts
  // without a ramp from an old value.
  t.bus_level_gain = sampler_detail::level_gain(t);
}

}  // namespace brovane::thrumel
