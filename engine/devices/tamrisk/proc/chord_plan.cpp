/*
 * Flattens the chord map and the playing parameters into a fixed-size plan, and boxes it with its
 * state as a message for the processor. Every number is clamped on the way in, so the plan holds
 * bounded values whatever the parameter map contains.
 */
#include "engine/devices/tamrisk/proc/chord_plan.hpp"

#include <algorithm>

#include "engine/devices/tamrisk/library/chord_map.hpp"
#include "engine/devices/tamrisk/tamrisk_rows.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"

namespace brovane::tamrisk {
namespace {

// Clamps while still 64 bits wide; the bounds passed must lie within 0 to 255 for the narrowing to
// keep the value.
std::uint8_t whole_in(const ParamMap& params, std::string_view id, std::int64_t lo, std::int64_t hi) {
  return static_cast<std::uint8_t>(std::clamp(whole_param(params, id), lo, hi));
}

double real_in(const ParamMap& params, std::string_view id, double lo, double hi) {
  return std::clamp(real_param(params, id), lo, hi);
}

// A switch is stored as a number and is on strictly above 0.5; exactly 0.5 is off.
bool switched(const ParamMap& params, std::string_view id) { return real_param(params, id) > 0.5; }

}  // namespace

ChordPlan build_chord_plan(const ParamMap& params, const TamriskState& state) {
  const ChordMap map = build_chord_map(params, state);
  ChordPlan plan;
  // Caps the copy at the plan's 24 places; places past count keep their default values.
  plan.count = std::min(map.entries.size(), ChordPlan::kChords);
  for (std::size_t i = 0; i < plan.count; ++i) {
    plan.chords[i] = chord_tones(map.entries[i].chord);
    plan.kinds[i] = map.entries[i].kind;
  }
  plan.scale_mask = key_pitch_set(map.key);
  plan.voicing_settings = map.settings;
  plan.base_note = whole_in(params, "base_note", 0, 104);
  plan.layout = switched(params, "layout");
  plan.outside = whole_in(params, "outside", 0, 2);
  plan.mode = switched(params, "mode");
  plan.velocity = whole_in(params, "velocity", 0, 127);
  plan.accent = static_cast<float>(real_in(params, "accent", 0, 1));
  plan.strum_ms = static_cast<float>(real_in(params, "strum_ms", 0, 250));
  plan.strum_dir = whole_in(params, "strum_dir", 0, 2);
  plan.humanize_ms = static_cast<float>(real_in(params, "humanize_ms", 0, 30));
  plan.humanize_vel = static_cast<float>(real_in(params, "humanize_vel", 0, 1));
  plan.latch = switched(params, "latch");
  plan.arp = whole_in(params, "arp", 0, 6);
  plan.arp_rate = real_in(params, "arp_rate", 0.0625, 2);
  plan.arp_octaves = whole_in(params, "arp_octaves", 1, 4);
  plan.arp_gate = real_in(params, "arp_gate", 0.05, 1);
  plan.arp_pattern = whole_in(params, "arp_pattern", 0, 19);
  return plan;
}

}  // namespace brovane::tamrisk

namespace brovane {

std::unique_ptr<ProcessorMessage> build_tamrisk_model(std::string_view id, const ParamMap& params,
                                                      std::optional<std::string_view> state_text) {
  // Checked before anything is parsed or allocated, so other plug-ins cost nothing here.
  if (id != "tamrisk") return nullptr;
  auto message = std::make_unique<tamrisk::ChordPlanMessage>();
  message->state = tamrisk::parse_tamrisk_state(state_text);
  // The state has to be in the message first: the plan is built from that very copy, so the two
  // always agree when they reach the processor.
  message->plan = tamrisk::build_chord_plan(params, *message->state);
  return message;
}

}  // namespace brovane
