/*
 * Turns parameter values and the state text into settings, a chosen instrument and a wanted
 * articulation, outside the audio thread. A state text is parsed, resolved to a folder and handed
 * to the loader, and the loaded instrument is published in the slot, where process_swap picks it
 * up. The slot's load_key says which load is current, 0 meaning none. Instruments the audio side
 * has let go of wait in the slot's released ring until one of the calls here drains it.
 */
#include "engine/devices/sampled/player/player.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/json/document.hpp"
#include "engine/json/writer.hpp"

namespace brovane::sampled {
namespace fs = std::filesystem;
namespace {

const BuiltinSpec& player_spec() {
  static const BuiltinSpec* spec = find_builtin_spec("sampled");
  return *spec;
}

// Before the first block nothing has sounded, so gain, tone and blend jump to their targets; -20
// dB gives a gain of 0.1. Once started, they are left alone and process_output moves them
// gradually, which avoids a step in the sound.
void player_rebuild_settings(SampledPlayer& p) {
  const auto& v = p.params;
  PlayerSettings& s = p.settings;
  s.release_ms = v[kReleaseMs];
  s.slide_ms = v[kSlideMs];
  s.release_noise = v[kReleaseNoise];
  s.fret_noise = v[kFretNoise];
  s.humanize = v[kHumanize];
  s.vel_curve = v[kVelCurve];
  s.string_lock = static_cast<std::uint8_t>(std::clamp(std::lround(v[kStringLock]), 0L, 8L));
  s.legato = v[kLegato] > 0.5f;
  s.chan_strings = v[kChanStrings] > 0.5f;
  if (!p.started) {
    p.gain = std::pow(10.0f, v[kLevelDb] / 20.0f);
    p.tone = v[kTone];
    p.blend = v[kBlend];
  }
}

void player_store(SampledPlayer& p, std::size_t row, double value) {
  // A clamp lets NaN through, so the old value is kept instead.
  if (std::isnan(value)) return;
  const ParamSpec& spec = player_spec().params[row];
  p.params[row] = static_cast<float>(std::clamp(value, spec.min, spec.max));
}

// Drops the references the audio side let go of (never on the audio thread).
void player_drain(SampledPlayer& p) { p.slot->released.drain(); }

// Compares the spelling only, without touching the disk: "a/./b" equals "a/b", but a symbolic link
// does not equal its target.
bool same_folder(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

// Null counts as an absent field. ok is only ever lowered, so one field of the wrong type spoils
// the whole text.
std::optional<std::string> state_field(const nlohmann::ordered_json& v, bool& ok) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) {
    ok = false;
    return std::nullopt;
  }
  return v.get<std::string>();
}

}  // namespace

std::span<const ParamSpec> sampled_params() { return player_spec().params; }

SampledPlayer::SampledPlayer() : meter(meter_tap_new_sized(1, kKeyPeakLane)) {
  ParamMap defaults = default_param_map(player_spec());
  sampled_set_params(*this, defaults);
}

SampledPlayer::~SampledPlayer() {
  // Both references go before the drain, so the player holds no instrument when the ring is
  // emptied.
  instrument.reset();
  previous.reset();
  player_drain(*this);
}

std::unique_ptr<SampledPlayer> sampled_new() { return std::make_unique<SampledPlayer>(); }

void sampled_set_sample_rate(SampledPlayer& p, float rate) {
  const float before = p.sample_rate;
  p.sample_rate = rate;
  p.voices.sample_rate = rate;
  p.meter.tap->sample_rate.store(rate, std::memory_order_relaxed);
  p.meter.tap->lane_rate.store(0.0f, std::memory_order_relaxed);
  player_drain(p);
  // The selection carries the sample rate, so a real change loads the instrument again; a
  // difference up to half a hertz does not.
  if (std::fabs(rate - before) > 0.5f && p.selection) sampled_select_instrument(p);
}

// A row whose id is missing from the map keeps its present value. The settings are rebuilt once,
// after all rows are stored.
void sampled_set_params(SampledPlayer& p, const ParamMap& params) {
  const auto rows = player_spec().params;
  for (std::size_t i = 0; i < rows.size() && i < kSampledParamCount; ++i) {
    const auto it = params.find(rows[i].id);
    if (it != params.end()) player_store(p, i, it->second);
  }
  player_rebuild_settings(p);
}

bool sampled_set_param(SampledPlayer& p, std::uint64_t index, double value) {
  if (index >= kSampledParamCount) return false;
  player_store(p, static_cast<std::size_t>(index), value);
  player_rebuild_settings(p);
  return true;
}

// An FNV-1a hash, which lets apply_articulation look for the wanted articulation without keeping
// its text. 0 means no wish in wanted_articulation, so a hash of 0 becomes 1.
std::uint64_t articulation_key(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h == 0 ? 1 : h;
}

State read_kesh_state(std::optional<std::string_view> text) {
  if (!text) return {};
  const auto doc = json::parse(*text);
  if (!doc) return {};
  const nlohmann::ordered_json& v = doc.value();
  State s;
  bool ok = true;
  if (v.is_object()) {
    for (const auto& [key, value] : v.items()) {
      if (key == "instrument") s.instrument = state_field(value, ok);
      else if (key == "id") s.id = state_field(value, ok);
      else if (key == "articulation") s.articulation = state_field(value, ok);
    }
  } else if (v.is_array() && v.size() <= 3) {
    // The short form goes by position: ["/x/Bass", null, "mute"] sets instrument and articulation
    // and leaves id empty.
    std::optional<std::string>* fields[3] = {&s.instrument, &s.id, &s.articulation};
    for (std::size_t i = 0; i < v.size(); ++i) *fields[i] = state_field(v[i], ok);
  } else {
    ok = false;
  }
  // No half-read state gets out: a bad field or shape gives the same empty State as no text at
  // all.
  return ok ? s : State{};
}

std::optional<std::string> write_kesh_state(const State& s) {
  if (!s.instrument && !s.id && !s.articulation) return std::nullopt;
  json::Writer w;
  w.begin_object();
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"instrument", &s.instrument}, {"id", &s.id}, {"articulation", &s.articulation}};
  for (const auto& [key, value] : fields) {
    if (!*value) continue;
    w.key(key);
    w.string(**value);
  }
  w.end_object();
  return w.take();
}

std::optional<InstrumentSelection> resolve_instrument_selection(const State& s, const fs::path& dir) {
  if (!s.instrument && !s.id) return std::nullopt;
  // A folder that really holds an instrument wins over the id. The 48000 is provisional, since
  // sampled_select_instrument writes the player's rate over it.
  if (s.instrument && has_instrument_json(fs::path(*s.instrument))) {
    return InstrumentSelection{fs::path(*s.instrument), 48000.0};
  }
  std::string query;
  if (s.id) {
    query = *s.id;
  } else {
    const fs::path folder = fs::path(*s.instrument);
    fs::path last = folder.filename();
    // A trailing separator leaves the filename empty: for "/x/Bass/" the parent path is "/x/Bass",
    // which gives "Bass".
    if (last.empty()) last = folder.parent_path().filename();
    query = last.string();
    if (query.empty() || query == "." || query == "..") return std::nullopt;
  }
  const std::optional<InstrumentEntry> entry = find_instrument(dir, query);
  if (!entry) return std::nullopt;
  return InstrumentSelection{entry->folder, 48000.0};
}

std::optional<InstrumentSelection> resolve_instrument_selection(const State& s) {
  return resolve_instrument_selection(s, instruments_dir());
}

void sampled_select_instrument(SampledPlayer& p) {
  player_drain(p);
  if (!p.selection) {
    // Clearing the key first makes a poll that is still waiting see a different key and publish
    // nothing.
    p.slot->load_key.store(0, std::memory_order_release);
    SharedInstrument gone = p.slot->instrument.exchange(nullptr);
    return;
  }
  p.selection->sample_rate = p.sample_rate;
  p.slot->load_key.store(instrument_identity(*p.selection), std::memory_order_release);
  const LoadStatus st = spawn_instrument_loader(*p.selection, p.slot);
  // While the load is still running the slot keeps its former instrument, which can play on until
  // the new one arrives. Any other outcome empties the slot.
  if (st.state == LoadStatus::State::ready) {
    SharedInstrument gone = p.slot->instrument.exchange(st.instrument);
  } else if (st.state != LoadStatus::State::loading) {
    SharedInstrument gone = p.slot->instrument.exchange(nullptr);
  }
  if (p.offline) (void)sampled_poll_loader(p, 60, 0);
}

bool sampled_poll_loader(SampledPlayer& p, std::uint64_t seconds, std::uint32_t nanoseconds) {
  const std::uint64_t key = p.slot->load_key.load(std::memory_order_acquire);
  if (key == 0) return true;
  const LoadStatus st = poll_instrument_load(key, seconds, nanoseconds);
  if (st.state != LoadStatus::State::ready || !st.instrument) return false;
  // The wait may have been long, so the key is read again: an instrument that is no longer the
  // wanted one is not published over its successor.
  if (p.slot->load_key.load(std::memory_order_acquire) == key && !p.slot->instrument.holds(st.instrument.get())) {
    SharedInstrument gone = p.slot->instrument.exchange(st.instrument);
  }
  return true;
}

void apply_articulation(SampledPlayer& p) {
  if (!p.instrument) return;
  const LoadedInstrument& inst = *p.instrument;
  // The wish may match an id or a name, but only among the main articulations. Without a match the
  // first main one is used, or index 0 when there are none.
  if (p.wanted_articulation != 0) {
    for (const std::size_t a : inst.main_articulations) {
      const LoadedArticulation& art = inst.articulations[a];
      if (articulation_key(art.id) == p.wanted_articulation || articulation_key(art.name) == p.wanted_articulation) {
        p.articulation = a;
        return;
      }
    }
  }
  p.articulation = inst.main_articulations.empty() ? 0 : inst.main_articulations.front();
}

void sampled_set_state(SampledPlayer& p, std::optional<std::string_view> text) {
  player_drain(p);
  const bool same = text.has_value() == p.last_state.has_value() && (!text || *text == *p.last_state);
  // The same text without a selection goes on, so an instrument that has since appeared in the
  // folder can still be found.
  if (same && p.selection) return;
  p.last_state = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
  const State s = read_kesh_state(text);
  p.wanted_articulation = s.articulation ? articulation_key(*s.articulation) : 0;
  // Done before the folder is compared, so a text that changes only the articulation takes effect
  // without a new load.
  apply_articulation(p);
  std::optional<InstrumentSelection> found = resolve_instrument_selection(s);
  const std::uint64_t key = p.slot->load_key.load(std::memory_order_acquire);
  if (!found) {
    if (!p.selection && key != 0) return;
    p.selection.reset();
    sampled_select_instrument(p);
    return;
  }
  if (p.selection && same_folder(p.selection->folder, found->folder) && key != 0) return;
  found->sample_rate = p.sample_rate;
  p.selection = std::move(found);
  sampled_select_instrument(p);
}

void sampled_reset(SampledPlayer& p) {
  // Silencing comes first because old voices still play from the previous instrument, which is let
  // go below.
  voice_bank_silence(p.voices);
  fretted_reset(p.fretted);
  if (p.previous && !p.slot->released.push(p.previous)) {
    // No room to let it go: it stays as the previous instrument, with no voices left.
  }
  p.tone_state = {0.0f, 0.0f};
  p.gain = std::pow(10.0f, p.params[kLevelDb] / 20.0f);
}

void sampled_set_offline(SampledPlayer& p, bool offline) {
  p.offline = offline;
  player_drain(p);
  if (offline) (void)sampled_poll_loader(p, 60, 0);
}

std::optional<std::string> sampled_default_state(const fs::path& dir) {
  const std::vector<InstrumentEntry> list = list_instruments(dir);
  if (list.empty()) return std::nullopt;
  State s;
  // Both folder and id are written, so the id can still find the instrument when the folder path
  // no longer holds one.
  s.instrument = list.front().folder.string();
  s.id = list.front().id;
  return write_kesh_state(s);
}

std::optional<std::string> sampled_default_state() { return sampled_default_state(instruments_dir()); }

}  // namespace brovane::sampled
