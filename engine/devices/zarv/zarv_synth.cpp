/*
 * Holds the control side of a synth: parameter values, wavetable choice, modulation routing,
 * preparation and reset. Named values from a map become arrays indexed by parameter row, from
 * which routes, effect settings and smoothing targets are derived. new_zarv_synth builds the
 * lookup tables and defaults, and zarv_prepare then applies the sample rate. Wavetables arrive in
 * a message through zarv_take_tables, which also carries replaced handles away, and the next whole
 * map assigns them to oscillators. A single-row change only stores the value and raises a dirty
 * flag, while a whole map also rebuilds the routes.
 */
#include "engine/devices/zarv/zarv_synth.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/devices/zarv/library/zarv_state.hpp"
#include "engine/devices/zarv/wavetable/user_table.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {
namespace {

// Row numbers the record reads by name, found once.
struct SynthRows {
  std::array<std::size_t, kOscCount> table{}, on{}, warp{}, warp_src{};
  std::size_t level_db = 0;
  std::size_t macro1 = 0;
  std::size_t sub_on = 0;
};

// The lookups run on the first call and the result is kept, so later calls cost no name search.
const SynthRows& synth_rows() {
  static const SynthRows rows = [] {
    SynthRows r;
    // A name missing from the parameter table gives row 0 rather than an error, so the spellings
    // here must match the table.
    const auto at = [](std::string_view n) { return param_index(n).value_or(0); };
    const std::string_view tables[] = {"osc1_table", "osc2_table", "osc3_table"};
    const std::string_view ons[] = {"osc1_on", "osc2_on", "osc3_on"};
    const std::string_view warps[] = {"osc1_warp", "osc2_warp", "osc3_warp"};
    const std::string_view srcs[] = {"osc1_warp_src", "osc2_warp_src", "osc3_warp_src"};
    for (std::size_t i = 0; i < kOscCount; ++i) {
      r.table[i] = at(tables[i]);
      r.on[i] = at(ons[i]);
      r.warp[i] = at(warps[i]);
      r.warp_src[i] = at(srcs[i]);
    }
    r.level_db = at("level_db");
    // First of four consecutive rows; readers reach the other macros as macro1 + i, so those rows
    // must stay adjacent.
    r.macro1 = at("macro1");
    r.sub_on = at("sub_on");
    return r;
  }();
  return rows;
}

// The row names in name order, so a name-ordered map is matched in one walk.
struct SynthNamedRow {
  std::string_view name;
  std::size_t row;
};
const std::array<SynthNamedRow, kParamCount>& synth_sorted_rows() {
  static const std::array<SynthNamedRow, kParamCount> sorted = [] {
    std::array<SynthNamedRow, kParamCount> s{};
    const auto rows = param_rows();
    for (std::size_t r = 0; r < kParamCount; ++r) s[r] = {rows[r].id, r};
    std::sort(s.begin(), s.end(), [](const SynthNamedRow& a, const SynthNamedRow& b) { return a.name < b.name; });
    return s;
  }();
  return sorted;
}

// Rows that set_param leaves to the next whole map.
const std::array<bool, kParamCount>& synth_map_only_rows() {
  static const std::array<bool, kParamCount> rows = [] {
    std::array<bool, kParamCount> r{};
    const auto specs = param_rows();
    // Table rows wait because synth_select_tables, which swaps the handles, runs only as part of a
    // whole map.
    for (std::size_t i = 0; i < kParamCount; ++i) r[i] = specs[i].id.ends_with("_table");
    for (std::string_view n : {"fx_comp_threshold_db", "fx_comp_ratio", "fx_comp_attack_ms", "fx_comp_release_ms",
                               "fx_comp_makeup_db", "fx_reverb_size", "fx_reverb_damping", "fx_reverb_predelay_ms",
                               "fx_reverb_low_cut", "fx_reverb_width"}) {
      if (const auto row = param_index(n)) r[*row] = true;
    }
    return r;
  }();
  return rows;
}

// The value must be finite: std::clamp passes NaN through, so both callers test for it first.
float synth_clamped(std::size_t row, double value) {
  const ParamSpec& p = param_rows()[row];
  return static_cast<float>(std::clamp(value, p.min, p.max));
}

std::uint64_t synth_whole(float v) { return saturating_cast<std::uint64_t>(v); }

// Sends a handle back to the main thread; false when the list is full.
bool synth_retire(ZarvSynth& s, WavetablePtr& table) {
  if (!table) return true;
  // On a full list the caller's handle is left untouched, so it still owns the table and can try
  // again later.
  if (s.retired_count >= kRetiredTables) return false;
  s.retired[s.retired_count++] = std::move(table);
  return true;
}

// The pointer refers to a handle inside the synth, so copy it before the delivered set changes.
// Index 0 can be met by the fallback even when no message has brought it.
const WavetablePtr* synth_delivered(const ZarvSynth& s, std::size_t index) {
  for (std::size_t i = 0; i < kOscCount; ++i) {
    if (s.delivered[i] && s.delivered_index[i] == index) return &s.delivered[i];
  }
  if (index == 0 && s.fallback) return &s.fallback;
  return nullptr;
}

void synth_select_tables(ZarvSynth& s, const std::array<float, kParamCount>& values) {
  const SynthRows& rows = synth_rows();
  for (std::size_t o = 0; o < kOscCount; ++o) {
    const std::uint64_t k = std::min<std::uint64_t>(synth_whole(values[rows.table[o]]), kUserTableFirst + 2);
    // A user slot keeps its index when its contents change, so the state hash is mixed into the
    // key to force a new selection. If the hash goes from 5 to 6, the key rises by 31 and no
    // longer matches the stored one.
    const std::uint64_t key = k < kUserTableFirst ? k : k + 31u * s.state_hash;
    if (key == s.osc_keys[o]) continue;
    WavetablePtr next;
    if (k < kUserTableFirst) {
      const WavetablePtr* found = synth_delivered(s, k);
      if (!found) continue;  // not delivered yet: keep the table and key, the next map retries
      next = *found;
    } else {
      const WavetablePtr& user = s.user_tables[k - kUserTableFirst];
      // An empty user slot plays the fallback table.
      next = user ? user : s.fallback;
    }
    // The old handle has to be parked before it is overwritten. If the list is full, table and key
    // both stay as they are, so the next map tries again.
    if (!synth_retire(s, s.osc_tables[o])) continue;
    s.osc_tables[o] = std::move(next);
    s.osc_keys[o] = key;
  }
}

// Moves modulatable rows straight to their targets with no glide. Other rows need nothing here, as
// their effective value is written when they are set.
void synth_snap(ZarvSynth& s) {
  for (std::size_t r = 0; r < kParamCount; ++r) {
    if (!s.modulatable[r]) continue;
    s.norm[r] = s.norm_target[r];
    s.effective[r] = s.plain[r];
  }
  const std::size_t m = synth_rows().macro1;
  for (std::size_t i = 0; i < 4; ++i) s.macros[i] = s.plain[m + i];
  // Decibels to linear gain: 0 dB gives 1.0 and -6 dB gives 10^-0.3, about 0.5.
  s.output_gain = std::pow(10.0f, s.plain[synth_rows().level_db] / 20.0f);
  s.mod_dirty = false;
}

bool synth_sounding(const ZarvSynth& s) {
  return std::any_of(s.voices.begin(), s.voices.end(), [](const ZarvVoice& v) { return v.state != VoiceState::Free; });
}

}  // namespace

const std::array<ParamCurveRecord, kParamCount>& param_curves() {
  static const std::array<ParamCurveRecord, kParamCount> curves = [] {
    std::array<ParamCurveRecord, kParamCount> c{};
    const auto rows = param_rows();
    for (std::size_t r = 0; r < kParamCount; ++r) {
      const ParamSpec& p = rows[r];
      c[r].min = static_cast<float>(p.min);
      c[r].max = static_cast<float>(p.max);
      // The logarithmic curve divides by the minimum, so a row that starts at zero can't use it.
      // Millisecond rows take the cubic curve, which works from zero.
      if ((p.unit == "Hz" || p.unit == "s") && p.min > 0) {
        c[r].curve = ParamCurve::Log;
      } else if (p.unit == "ms") {
        c[r].curve = ParamCurve::Cubic;
      }
    }
    return c;
  }();
  return curves;
}

float curve_value(const ParamCurveRecord& c, float t) {
  // Written so that NaN fails the first comparison and lands on 0, which yields the minimum.
  const float u = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
  switch (c.curve) {
    case ParamCurve::Log:
      // At u = 0.5 a range of 20 to 20000 gives about 632 here, whereas the cubic curve maps 0 to
      // 1000 onto 125.
      return c.min * std::pow(c.max / c.min, u);
    case ParamCurve::Cubic:
      return c.min + (c.max - c.min) * (u * u * u);
    case ParamCurve::Linear:
      break;
  }
  return c.min + (c.max - c.min) * u;
}

void zarv_fill_table_message(ZarvTableMessage& message, const ParamMap& patch) {
  const SynthRows& rows = synth_rows();
  for (std::size_t o = 0; o < kOscCount; ++o) {
    const double v = patch_value(patch, rows.table[o]);
    // The clamp uses the same upper index as synth_select_tables, so both sides agree on the
    // number. A non-finite value takes the row's default.
    const std::uint64_t k =
        std::isfinite(v) ? saturating_cast<std::uint64_t>(std::clamp(v, 0.0, static_cast<double>(kUserTableFirst + 2)))
                         : static_cast<std::uint64_t>(param_rows()[rows.table[o]].default_value);
    message.index[o] = static_cast<std::size_t>(k);
    // User tables travel as an empty handle, since the synth finds them in its own user_tables.
    message.tables[o] = k < kUserTableFirst ? get_wavetable(static_cast<std::size_t>(k)) : nullptr;
  }
}

std::unique_ptr<ProcessorMessage> zarv_table_message(const ParamMap& patch, std::optional<std::string_view>) {
  auto message = std::make_unique<ZarvTableMessage>();
  zarv_fill_table_message(*message, patch);
  return message;
}

// The first calls build the function-local statics now, so that later parameter changes only read
// them. Defaults are written to plain before the gain, macros and routes that are computed from
// it.
ZarvSynth new_zarv_synth() {
  (void)synth_rows();
  (void)synth_sorted_rows();
  (void)synth_map_only_rows();
  (void)param_curves();
  render_block_rows_warm();
  render_voice_rows_warm();
  note_rows_warm();
  ZarvSynth s;
  const auto rows = param_rows();
  for (std::size_t r = 0; r < kParamCount; ++r) {
    s.plain[r] = static_cast<float>(rows[r].default_value);
    s.effective[r] = s.plain[r];
    s.norm_target[r] = s.norm[r] = param_to_unit(r, s.plain[r]);
  }
  // Set before any parameter change, because the setters use this flag to choose between a
  // smoothed target and a direct write.
  for (std::size_t r : mod_destinations()) s.modulatable[r] = true;
  s.fallback = get_wavetable(0);
  for (auto& t : s.osc_tables) t = s.fallback;
  s.voices.resize(kVoicePool);
  s.rack = new_fx_rack();
  s.output_gain = std::pow(10.0f, s.plain[synth_rows().level_db] / 20.0f);
  const std::size_t m = synth_rows().macro1;
  for (std::size_t i = 0; i < 4; ++i) s.macros[i] = s.plain[m + i];
  rebuild_mod_routes(s);
  s.meter = meter_tap_new(0, 1);
  return s;
}

void zarv_prepare(ZarvSynth& s, float sample_rate, std::uint32_t max_block) {
  s.sample_rate = sample_rate;
  const long ratio = std::max(std::lround(sample_rate / 48000.0f), 1L);
  // The control block grows with the rate to keep its duration similar: 16 frames at 44.1 or 48
  // kHz, 32 at 96 kHz, 64 at 192 kHz, and capped at 64 beyond that.
  s.control_block = static_cast<std::uint32_t>(std::min(16L * ratio, 64L));
  for (ZarvVoice& v : s.voices) {
    for (ZarvFilterState& f : v.filters) zarv_filter_set_sample_rate(f, sample_rate);
  }
  rack_set_sample_rate(s.rack, sample_rate, max_block);
  rack_reset(s.rack);
  const FxOrder order = fx_order_insert(s.plain);
  if (order != s.rack.order) {
    s.rack.order = order;
    s.rack.pending.reset();
  }
  rack_configure(s.rack, s.plain, order, false);
  MeterTap& tap = *s.meter.tap;
  tap.sample_rate.store(sample_rate, std::memory_order_relaxed);
  // The rate is divided by a whole number of frames, so it is only near 120: 48000 / 400 is
  // exactly 120, while 44100 / 368 is about 119.8. Relaxed stores don't order the two values, so a
  // reader may briefly see one new and one old.
  tap.lane_rate.store(sample_rate / static_cast<float>(std::max(std::lround(sample_rate / 120.0f), 1L)),
                      std::memory_order_relaxed);
  zarv_reset(s);
}

void zarv_set_params(ZarvSynth& s, const ParamMap& params) {
  ++s.input_epoch;
  std::array<float, kParamCount> next;
  const auto rows = param_rows();
  // A row absent from the map returns to its default instead of keeping its previous value.
  for (std::size_t r = 0; r < kParamCount; ++r) next[r] = static_cast<float>(rows[r].default_value);
  const auto& sorted = synth_sorted_rows();
  std::size_t at = 0;
  // Both sequences are in name order, so the cursor only moves forward. With rows a, b, d and map
  // names b, c, the walk skips a, matches b, stops at d for c and ignores c, leaving d for the
  // next name.
  for (const auto& [name, value] : params) {
    while (at < kParamCount && sorted[at].name < name) ++at;
    if (at == kParamCount) break;
    if (sorted[at].name != name || !std::isfinite(value)) continue;
    next[sorted[at].row] = synth_clamped(sorted[at].row, value);
  }
  // Must come before the early return: a table may be waiting for delivery or for retirement room,
  // or user tables may have been reloaded, while the values are unchanged.
  synth_select_tables(s, next);
  // The first map goes through even when it equals the defaults, so the rack is configured at
  // least once from here.
  if (s.applied_once && next == s.plain) return;
  for (std::size_t r = 0; r < kParamCount; ++r) {
    if (next[r] == s.plain[r]) continue;
    s.plain[r] = next[r];
    if (s.modulatable[r]) {
      s.norm_target[r] = param_to_unit(r, next[r]);
      s.mod_dirty = true;
    } else {
      s.effective[r] = next[r];
    }
  }
  // With no voice sounding there is nothing to smooth, so the new values take effect at once.
  if (!synth_sounding(s)) synth_snap(s);
  rebuild_mod_routes(s);
  rack_configure(s.rack, s.plain, fx_order_insert(s.plain), !s.idle);
  s.applied_once = true;
}

// Returns true even for a row or value it ignores, so the result doesn't tell whether anything
// changed.
bool zarv_set_param(ZarvSynth& s, std::uint64_t row, double value) {
  if (row >= kParamCount || synth_map_only_rows()[row] || !std::isfinite(value)) return true;
  float v = synth_clamped(row, value);
  // Rows of a non-zero kind hold whole numbers, so 2.6 is stored as 3 before the comparison with
  // the current value.
  if (param_kind(row) != 0) v = std::round(v);
  if (v == s.plain[row]) return true;
  ++s.input_epoch;
  s.plain[row] = v;
  if (s.modulatable[row]) {
    s.norm_target[row] = param_to_unit(row, v);
    s.mod_dirty = true;
  } else {
    s.effective[row] = v;
    // Route rows may be among these, and the routes aren't rebuilt here; rebuild_mod_routes clears
    // the flag.
    s.plain_dirty = true;
  }
  return true;
}

// An FNV-1a hash over names and data, with each frame count added. With no slot filled it returns
// the starting value.
std::uint64_t user_tables_hash(const UserTableSlots& slots) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  const auto mix = [&h](std::string_view text) {
    for (char c : text) {
      // Without the cast, a negative char would sign-extend and alter the upper bits of the hash.
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001B3ull;
    }
  };
  for (const auto& slot : slots) {
    if (!slot) continue;
    mix(slot->name);
    mix(slot->data);
    h += slot->frames;
  }
  return h;
}

void zarv_load_state(ZarvSynth& s, std::optional<std::string_view> text) {
  const UserTableSlots slots = parse_user_tables(text);
  const std::uint64_t hash = user_tables_hash(slots);
  // The same contents leave the built tables alone. Otherwise the new hash changes the oscillator
  // keys, and the next whole map picks up the new tables.
  if (hash == s.state_hash) return;
  s.state_hash = hash;
  for (std::size_t i = 0; i < kUserTableCount; ++i) {
    WavetablePtr built = slots[i] ? build_user_table(*slots[i]) : nullptr;
    WavetablePtr old = std::exchange(s.user_tables[i], std::move(built));
    // An oscillator may still play the old table; otherwise it goes back with the next
    // message, and with no room it is let go here (this runs off the audio thread).
    (void)synth_retire(s, old);
  }
}

// Returns playing state to a fixed start and leaves parameter values alone. The generator seed and
// chaos values are constants, so runs after a reset begin from the same random state.
void zarv_reset(ZarvSynth& s) {
  for (ZarvVoice& v : s.voices) {
    v.state = VoiceState::Free;
    v.envelopes = {};
    v.amp_gain = 0.0f;
  }
  rack_reset(s.rack);
  s.sustain = false;
  s.sustained = {};
  s.bend_target = s.modwheel_target = s.aftertouch_target = 0.0f;
  s.channel_bend = {};
  s.channel_pressure = {};
  s.channel_slide = {};
  s.bend = s.modwheel = s.aftertouch = s.chaos_out = s.follower = 0.0f;
  s.held_count = 0;
  s.keys_down = 0;
  s.note_counter = 0;
  s.last_note = 60;
  s.rng = 0x2F6E2B1Du;
  s.chaos = {0.1f, 0.0f, 20.0f};
  s.mono_below_state = {};
  s.global_sources = {};
  for (ZarvLfo& l : s.shared_lfos) l = ZarvLfo{};
  s.shared_lfo_out = {};
  s.silent_frames = 0;
  s.idle = true;
  // Comes last, so that bringing effective values and gain up to the current parameters finishes
  // the reset.
  synth_snap(s);
}

// Swapping sends the previous delivered set and the retired handles out with the message, so they
// aren't released here. The message should arrive with empty retired slots, since a handle swapped
// in would be overwritten by a later synth_retire. Call it before zarv_set_params for that map to
// find the new tables.
void zarv_take_tables(ZarvSynth& s, ZarvTableMessage& message) {
  std::swap(s.delivered_index, message.index);
  std::swap(s.delivered, message.tables);
  for (std::size_t i = 0; i < s.retired_count; ++i) std::swap(s.retired[i], message.retired[i]);
  s.retired_count = 0;
}

// Derives routes and usage flags from plain alone, starting from zero each time, so it must run
// after the new values are stored.
void rebuild_mod_routes(ZarvSynth& s) {
  s.voice_route_count = 0;
  s.global_route_count = 0;
  s.source_used = {};
  const auto dests = mod_destinations();
  for (std::size_t n = 0; n < kModSlotCount; ++n) {
    // A slot is a run of rows: source, destination, amount and via, at offsets 0 to 3.
    const std::size_t base = kModSlotFirstRow + n * kModSlotRowCount;
    const std::uint64_t src = synth_whole(s.plain[base]);
    const float d = std::round(s.plain[base + 1]);
    const float amount = s.plain[base + 2];
    const std::uint64_t via = std::min<std::uint64_t>(synth_whole(s.plain[base + 3]), 22);
    // Destinations count from 1, with 0 meaning none, so d = 3 selects dests[2]. Writing the test
    // as !(d > 0) rejects NaN too. A source above 22 drops the slot, whereas via is capped at 22.
    if (!(d > 0.0f) || static_cast<std::size_t>(d) - 1 >= dests.size() || src == 0 || src > 22 ||
        amount == 0.0f) {
      continue;
    }
    s.source_used[src] = true;
    s.source_used[via] = true;
    const std::size_t r = dests[static_cast<std::size_t>(d) - 1];
    const ModRoute route{amount, static_cast<std::uint16_t>(r), static_cast<std::uint8_t>(src),
                         static_cast<std::uint8_t>(via)};
    // Row 0 and rows from kFxFirstRow up go to the global list; the rows between are applied per
    // voice.
    if (r >= 1 && r < kFxFirstRow) {
      s.voice_routes[s.voice_route_count++] = route;
    } else {
      s.global_routes[s.global_route_count++] = route;
    }
  }
  // The first envelope is marked in use even without a route; the others only when a route reads
  // them as source or via.
  s.env_used[0] = true;
  for (std::size_t i = 1; i < 4; ++i) s.env_used[i] = s.source_used[kSrcEnv1 + i];
  for (std::size_t i = 0; i < 4; ++i) s.lfo_used[i] = s.source_used[kSrcLfo1 + i];
  s.warp_modulator = {};
  const SynthRows& rows = synth_rows();
  for (std::size_t o = 0; o < kOscCount; ++o) {
    const std::uint64_t warp = synth_whole(s.plain[rows.warp[o]]);
    if (s.plain[rows.on[o]] > 0.5f && (warp == kWarpFm || warp == kWarpRing)) {
      // Indexes 0 to 2 are oscillators and 3 is the sub. The modulator is marked even if it is
      // itself switched off, because its signal still shapes the warped oscillator.
      s.warp_modulator[std::min<std::uint64_t>(synth_whole(s.plain[rows.warp_src[o]]), 3)] = true;
    }
  }
  // Starts from the modulators, so a switched-off oscillator that feeds a warp still counts.
  s.pitch_heard = s.warp_modulator;
  for (std::size_t o = 0; o < kOscCount; ++o) {
    if (!(s.plain[rows.on[o]] > 0.5f)) continue;
    s.pitch_heard[o] = true;
    // The chosen warp source of an active oscillator is included whatever its warp mode.
    s.pitch_heard[std::min<std::uint64_t>(synth_whole(s.plain[rows.warp_src[o]]), 3)] = true;
  }
  s.pitch_heard[3] = s.pitch_heard[3] || s.plain[rows.sub_on] > 0.5f;
  s.plain_dirty = false;
}

}  // namespace brovane::zarv
