/*
 * Turns key presses into voice requests: it picks a zone, shapes the velocity and starts or
 * releases voices, and it holds the whole of the generic profile. A note-on goes through
 * pick_zone, shape_velocity and shaped_note to sampled_voice_start. A note-off releases the key's
 * voices and may add a release sound through trigger_zones. State lives in the caller's
 * ProfileContext, including the random state that each humanized note advances.
 */
#include "engine/devices/sampled/player/profile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/numeric.hpp"

namespace brovane::sampled {

std::optional<std::size_t> pick_zone(const LoadedInstrument& inst, std::size_t articulation, std::uint8_t key,
                                     std::optional<std::uint8_t> string, std::optional<std::uint8_t> from_note) {
  if (articulation >= inst.articulations.size()) return std::nullopt;
  const auto& zones = inst.articulations[articulation].zones;
  std::optional<std::size_t> best;
  int best_cost = 0;
  for (std::size_t z = 0; z < zones.size(); ++z) {
    const LoadedZone& zone = zones[z];
    const bool in_range = zone.lo <= key && key <= zone.hi;
    const int d = std::abs(static_cast<int>(zone.root) - static_cast<int>(key));
    if (!in_range && d > 12) continue;
    // The lowest cost wins, and the first zone on a tie. In range the cost is the distance to the
    // root, so 5 semitones cost 5, while one semitone outside costs 1011. With notes 0 to 127 even
    // a wrong string and a far start note add up to at most 935, so a zone in range always wins.
    int cost = in_range ? d : 11 * d + 1000;
    if (string && zone.string != kNoString && zone.string != *string) cost += 300;
    if (from_note && zone.from != kNoFromNote) cost += 4 * std::abs(static_cast<int>(zone.from) - *from_note);
    if (!best || cost < best_cost) {
      best = z;
      best_cost = cost;
    }
  }
  return best;
}

// Key and trigger key are the same here, which marks a voice started by a key, unlike those of
// trigger_zones. String -1 means none.
NoteRequest shaped_note(std::size_t articulation, std::size_t zone, const ShapedVelocity& sv, std::uint8_t key,
                        std::int8_t string) {
  NoteRequest r;
  r.articulation = articulation;
  r.zone = zone;
  r.velocity = sv.velocity;
  r.gain = sv.gain;
  r.delay = sv.delay;
  r.cents = sv.cents;
  r.key = key;
  r.trigger_key = key;
  r.string = string;
  return r;
}

// A xorshift generator. A state of 0 would stay 0 for good, so the seed must not be 0. The upper
// 24 bits fit a float exactly and give 0 up to just below 1.
float humanize_draw(std::uint32_t& state) {
  std::uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return static_cast<float>(x >> 8) / 16777216.0f;
}

ShapedVelocity shape_velocity(ProfileContext& ctx, std::uint8_t velocity, bool with_timing) {
  const PlayerSettings& s = ctx.settings;
  const float c = std::max(s.vel_curve, -1.0f);
  // A curve of 0 leaves the velocity alone, 1 gives exponent 0.5 and lifts 64 to about 90, and -1
  // gives exponent 2 and lowers it to about 32.
  const float exponent = c > 1.0f ? 0.5f : std::exp2(-c);
  float v = std::pow(static_cast<float>(velocity) / 127.0f, exponent) * 127.0f;
  const float h = s.humanize;
  // Full humanize moves the velocity by up to 10 either way. At 0 no number is drawn, so the
  // random state stays put.
  if (h > 0.0f) v += (2.0f * humanize_draw(ctx.random) - 1.0f) * 10.0f * h;
  ShapedVelocity out;
  out.velocity = std::clamp(v, 1.0f, 127.0f);
  out.gain = out.velocity / 127.0f * 0.45f + 0.55f;
  if (with_timing && h > 0.0f) {
    const float u = humanize_draw(ctx.random);
    // At most 6 ms late, never early: below 288 frames at 48 kHz with full humanize.
    out.delay = saturating_cast<std::uint32_t>(std::trunc(u * 0.006f * h * ctx.voices.sample_rate));
    out.cents = (2.0f * humanize_draw(ctx.random) - 1.0f) * 3.0f * h;
  }
  return out;
}

std::size_t trigger_zones(ProfileContext& ctx, bool release, TriggerOn on, std::uint8_t note,
                          std::optional<std::uint8_t> string, float velocity, float gain) {
  if (gain <= 0.0005f) return 0;
  const LoadedInstrument& inst = ctx.instrument;
  const auto& links = release ? inst.release_links : inst.noise_links;
  if (ctx.articulation >= links.size()) return 0;
  std::size_t started = 0;
  for (const std::size_t a : links[ctx.articulation]) {
    if (a >= inst.articulations.size()) continue;
    const LoadedArticulation& art = inst.articulations[a];
    if (art.zones.empty()) continue;
    // Release links are all used; noise links only when they answer to the asked trigger.
    if (!release && art.on != on) continue;
    std::size_t best = 0;
    int best_cost = 0;
    for (std::size_t z = 0; z < art.zones.size(); ++z) {
      const LoadedZone& zone = art.zones[z];
      int cost = std::abs(static_cast<int>(zone.root) - static_cast<int>(note));
      if (string && zone.string != kNoString && zone.string != *string) cost += 200;
      if (z == 0 || cost < best_cost) {
        best = z;
        best_cost = cost;
      }
    }
    const LoadedZone& zone = art.zones[best];
    NoteRequest r;
    r.articulation = a;
    r.zone = best;
    r.velocity = velocity;
    r.gain = gain;
    // There is no distance limit on the zone, so a note outside its range is played at the zone's
    // root instead.
    r.key = zone.lo <= note && note <= zone.hi ? note : zone.root;
    r.trigger_key = kNoKey;
    r.string = string ? static_cast<std::int8_t>(*string) : std::int8_t{-1};
    if (sampled_voice_start(ctx.voices, inst, r)) ++started;
  }
  return started;
}

void generic_note_on(ProfileContext& ctx, std::uint8_t, std::uint8_t key, std::uint8_t velocity) {
  const auto zone = pick_zone(ctx.instrument, ctx.articulation, key, std::nullopt, std::nullopt);
  // Without a zone, the voices already sounding on this key are left alone.
  if (!zone) return;
  VoiceBank& bank = ctx.voices;
  // Must run before the start below, or the new voice would be faded as well.
  for (SampledVoice& v : bank.voices) {
    if (voice_belongs_to(v, key)) voice_fade(v, kRetriggerFade, bank.sample_rate);
  }
  const ShapedVelocity sv = shape_velocity(ctx, velocity, true);
  (void)sampled_voice_start(bank, ctx.instrument, shaped_note(ctx.articulation, *zone, sv, key, -1));
}

void generic_note_off(ProfileContext& ctx, std::uint8_t, std::uint8_t key) {
  VoiceBank& bank = ctx.voices;
  bool first = true;
  for (SampledVoice& v : bank.voices) {
    if (!voice_belongs_to(v, key) || !v.held) continue;
    v.held = false;
    // One-shot voices are marked as let go but play to their end, with no release sound.
    if (one_shot_like(v)) continue;
    voice_release(v, ctx.settings.release_ms, bank.sample_rate);
    // Several voices may share the key, but one note-off gives a single release sound.
    if (!first) continue;
    first = false;
    const std::size_t kept = ctx.articulation;
    const auto& links = ctx.instrument.release_links;
    // The release sound should suit the articulation the voice was started with, which a key
    // switch may have changed since. The current one is put back afterwards.
    if (v.articulation < links.size() && !links[v.articulation].empty()) ctx.articulation = v.articulation;
    (void)trigger_zones(ctx, true, TriggerOn::none, v.note, std::nullopt, 64.0f, ctx.settings.release_noise);
    ctx.articulation = kept;
  }
}

}  // namespace brovane::sampled
