/*
 * Turns loose input into the values the chord tool works with: a key, a rhythm row, a step length
 * in beats or a slug. Parameters are clamped to an index before they pick a scale or a spelling.
 * Rhythm lookup puts the query and the labels through the same name_slug, so case, spacing and
 * punctuation do not affect a match. Step lengths are read by one strict decimal reader, and text
 * it rejects comes back as a failure message.
 */
#include "engine/devices/tamrisk/readers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/devices/tamrisk/tamrisk_rows.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {

namespace {

// A pitch class or scale index from its row: rounded, clamped to 0..11.
int index_param(const ParamMap& params, std::string_view id) {
  // The clamp works on the 64-bit value before the narrowing to int, so a huge parameter ends at
  // 11 and cannot wrap. active_key relies on this range when it indexes SCALES.
  return static_cast<int>(std::clamp<std::int64_t>(whole_param(params, id), 0, 11));
}

// Each hit is {beat, length, velocity}, with beats counted from 0. In all these tables the hits
// stand in beat order, and each ends before the next begins and by beat 4 at the latest: the
// second half note ends at 2 + 1.95 = 3.95.
constexpr RhythmHit kWhole[] = {{0, 4, 1}};
constexpr RhythmHit kHalf[] = {{0, 1.95f, 1}, {2, 1.95f, 0.9f}};
constexpr RhythmHit kQuarters[] = {{0, 0.9f, 1}, {1, 0.9f, 0.8f}, {2, 0.9f, 0.92f}, {3, 0.9f, 0.8f}};
constexpr RhythmHit kEighths[] = {{0, 0.45f, 1},      {0.5f, 0.45f, 0.78f}, {1, 0.45f, 0.9f},  {1.5f, 0.45f, 0.78f},
                                  {2, 0.45f, 0.95f},  {2.5f, 0.45f, 0.78f}, {3, 0.45f, 0.9f},  {3.5f, 0.45f, 0.78f}};
constexpr RhythmHit kPulse[] = {{0, 0.32f, 1},     {0.5f, 0.32f, 0.8f}, {1, 0.32f, 0.92f}, {1.5f, 0.32f, 0.8f},
                                {2, 0.32f, 0.96f}, {2.5f, 0.32f, 0.8f}, {3, 0.32f, 0.92f}, {3.5f, 0.32f, 0.8f}};
constexpr RhythmHit kOffbeat[] = {{0.5f, 0.3f, 1}, {1.5f, 0.3f, 0.9f}, {2.5f, 0.3f, 1}, {3.5f, 0.3f, 0.9f}};
constexpr RhythmHit kStab[] = {{0, 0.3f, 1}, {0.75f, 0.22f, 0.82f}, {1.5f, 0.3f, 0.9f}, {2.5f, 0.22f, 0.85f}, {3.25f, 0.3f, 0.92f}};
constexpr RhythmHit kGarage[] = {{0, 0.4f, 1}, {0.75f, 0.22f, 0.8f}, {1.75f, 0.22f, 0.85f}, {2.5f, 0.4f, 0.95f}, {3.25f, 0.22f, 0.8f}};
constexpr RhythmHit kGospel[] = {{0, 1.4f, 1}, {1.5f, 0.45f, 0.8f}, {2, 1.9f, 0.95f}};
constexpr RhythmHit kLazy[] = {{0.06f, 3.8f, 0.9f}};
constexpr RhythmHit kComp[] = {{0, 0.9f, 1}, {1.5f, 0.9f, 0.85f}, {3, 0.6f, 0.75f}};
constexpr RhythmHit kAfro[] = {{0, 1.2f, 1}, {1.5f, 1.2f, 0.85f}, {3, 0.9f, 0.9f}};
constexpr RhythmHit kPiano[] = {{0, 0.5f, 1}, {0.75f, 0.45f, 0.8f}, {1.5f, 0.7f, 0.9f}, {2.5f, 0.45f, 0.85f}, {3.25f, 0.6f, 0.85f}};
constexpr RhythmHit kFunk[] = {{0, 0.18f, 1},      {0.75f, 0.18f, 0.8f}, {1.5f, 0.18f, 0.9f},
                               {2, 0.18f, 0.85f},  {2.75f, 0.18f, 0.8f}, {3.5f, 0.18f, 0.9f}};
constexpr RhythmHit kTwoFour[] = {{1, 0.45f, 1}, {3, 0.45f, 0.95f}};
constexpr RhythmHit kBossa[] = {{0, 1, 1}, {1.5f, 1, 0.85f}, {3, 0.9f, 0.9f}};
// The accents (0.93 and up) fall on 0, 1.5 and 3, which are 3, 3 and 2 eighths apart; the other
// hits stay at 0.72 or below.
constexpr RhythmHit kAnthem[] = {{0, 0.45f, 1},     {0.5f, 0.4f, 0.62f}, {1, 0.4f, 0.7f},   {1.5f, 0.45f, 0.95f},
                                 {2, 0.4f, 0.66f},  {2.5f, 0.4f, 0.72f}, {3, 0.45f, 0.93f}, {3.5f, 0.4f, 0.66f}};
constexpr RhythmHit kNeo[] = {{0, 0.7f, 1},      {0.75f, 0.2f, 0.55f}, {1.5f, 0.4f, 0.8f},
                              {2, 0.7f, 0.95f},  {2.75f, 0.2f, 0.55f}, {3.5f, 0.4f, 0.8f}};
constexpr RhythmHit kPush[] = {{0.5f, 0.28f, 1}, {1.5f, 0.28f, 0.85f}, {2.25f, 0.18f, 0.7f}, {2.5f, 0.28f, 0.95f}, {3.5f, 0.28f, 0.85f}};
// The pickups sit two thirds into each beat, on the last triplet.
constexpr RhythmHit kChurch[] = {{0, 0.62f, 1},     {0.667f, 0.3f, 0.55f}, {1, 0.62f, 0.82f}, {1.667f, 0.3f, 0.6f},
                                 {2, 0.62f, 0.95f}, {2.667f, 0.3f, 0.55f}, {3, 0.62f, 0.82f}, {3.667f, 0.3f, 0.6f}};

// A whole text read as a finite decimal.
std::optional<double> read_decimal(std::string_view text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use, so the end check is what rejects "1/16"
  // or "2x". It also accepts "inf" and "nan", hence the finite check.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// Ids must already be in slug form, because find_rhythm compares them with a slug as they stand.
// Keep the array size equal to the number of rows: a spare row would have an empty id, which an
// empty query would match.
const std::array<Rhythm, 20> RHYTHMS = {{
    {"whole", "Held", "each chord held for its full length: pads, ballads, trap, cinematic", kWhole},
    {"half", "Half notes", "struck on beats 1 and 3", kHalf},
    {"quarters", "Quarters", "struck on every beat", kQuarters},
    {"eighths", "Driving eighths", "eighth notes, rock and synth drive", kEighths},
    {"pulse", "Pulse", "tight eighths for supersaws and plucks", kPulse},
    {"offbeat", "Offbeat", "on the 'and' of every beat: classic house piano", kOffbeat},
    {"stab", "Deep stab", "syncopated short stabs: deep house, techno", kStab},
    {"garage", "Two-step", "skippy 2-step garage chords", kGarage},
    {"gospel", "Gospel push", "long-short-long with a push into beat 3", kGospel},
    {"lazy", "Lazy hold", "held, played a touch behind the beat: lo-fi", kLazy},
    {"comp", "Jazz comp", "Charleston-style comping on 1 and the 'and' of 2", kComp},
    {"afro", "Afro 3-3-2", "the 3-3-2 bounce of afrobeats", kAfro},
    {"piano", "Log-drum keys", "amapiano piano groove around the log drum", kPiano},
    {"funk", "Funk 16ths", "short 16th-note stabs", kFunk},
    {"twofour", "Two and four", "chords on the backbeat: country, reggae", kTwoFour},
    {"bossa", "Bossa", "bossa nova comping", kBossa},
    {"anthem", "Anthem eighths", "driving eighths accented 3-3-2: pop and rock choruses", kAnthem},
    {"neo", "Neo-soul comp",
     "a long chord, a ghosted sixteenth and a push on every half bar: neo-soul and R&B keys", kNeo},
    {"push", "Offbeat push",
     "short stabs on the offbeats with a sixteenth push into the 'and' of three: deep house", kPush},
    {"church", "Church triplets",
     "12/8 ballad: each beat struck with a triplet pickup into the next: gospel and soul ballads", kChurch},
}};

Key active_key(const ParamMap& params, std::optional<std::string_view> tonic) {
  const int p = index_param(params, "key");
  const auto scale = static_cast<std::uint64_t>(index_param(params, "scale"));
  // The saved spelling counts only if the whole trimmed text is one note name on pitch class p.
  // With key 1, "Db" stays D flat, while a stale "D" is ignored.
  if (tonic) {
    const std::string_view text = trim_unicode_whitespace(*tonic);
    const auto name = read_note_name(text);
    if (name && name->length == text.size() && name->name.pitch_class() == p) return Key{scale, name->name};
  }
  // A scale with a minor third is judged by its relative major, three semitones up: p = 9 gives r
  // = 0, so A minor is spelled like C major.
  const int r = SCALES[scale].has_step(3) ? mod12(p + 3) : p;
  return Key{scale, is_flat_key_pitch_class(r) ? flat_spelling(p) : sharp_spelling(p)};
}

const Rhythm* find_rhythm(std::string_view text) {
  const std::string slug = name_slug(text);
  for (const Rhythm& r : RHYTHMS) {
    if (r.id == slug || name_slug(r.label) == slug) return &r;
  }
  return nullptr;
}

OrMessage<double> parse_note_value(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  // A plain number is already in beats, so "0.5" is half a beat. Zero and negative numbers fall
  // through and fail for want of a slash.
  if (const auto v = read_decimal(trimmed); v && *v > 0) return OrMessage<double>::success(*v);
  const auto bad = [&] {
    return OrMessage<double>::failure("bad grid '" + std::string(trimmed) + "' \u2014 use e.g. 1/16, 1/8T");
  };
  std::string_view body = trimmed;
  double factor = 1.0;
  if (!body.empty()) {
    const char last = body.back();
    if (last == 't' || last == 'T') {
      factor = 2.0 / 3.0;
      body.remove_suffix(1);
    } else if (last == '.' || last == 'd' || last == 'D') {
      factor = 1.5;
      body.remove_suffix(1);
    }
  }
  // The split is at the first slash; in "1/2/4" the denominator "2/4" is no decimal, so the text
  // is refused.
  const auto slash = body.find('/');
  if (slash == std::string_view::npos) return bad();
  const auto num = read_decimal(trim_unicode_whitespace(body.substr(0, slash)));
  const auto den = read_decimal(trim_unicode_whitespace(body.substr(slash + 1)));
  if (!num || !den || *num <= 0 || *den <= 0) return bad();
  // A whole note is 4 beats: "1/16" gives 4 / 16 = 0.25, "1/8." gives 1.5 * 4 / 8 = 0.75 and
  // "1/8T" gives a third of a beat.
  const double beats = factor * *num * 4.0 / *den;
  // Finite operands can still overflow to infinity or underflow to 0 here.
  if (!std::isfinite(beats) || beats <= 0) return bad();
  return OrMessage<double>::success(beats);
}

std::string name_slug(std::string_view text) {
  // Offsets below index the lowered copy, since lowering can change byte lengths.
  const std::string lower = to_lower_full(text);
  std::string out;
  bool pending_dash = false;
  const Utf8CodePoints points(lower);
  for (auto it = points.begin(); it != points.end(); ++it) {
    // Invalid UTF-8 counts as a separator, like punctuation.
    const bool keep = it->valid && is_unicode_alphanumeric(it->code_point);
    if (!keep) {
      // The dash waits until another kept character arrives, so the slug has no dash at either
      // end: " Deep -- House!" becomes "deep-house".
      pending_dash = !out.empty();
      continue;
    }
    if (pending_dash) out += '-';
    pending_dash = false;
    out += std::string_view(lower).substr(it.offset(), it->length);
  }
  return out;
}

}  // namespace brovane::tamrisk
