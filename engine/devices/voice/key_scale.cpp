/*
 * Turns loose inputs, a parameter map and the project's texts, into a bounded key, scale index and
 * note mask. Both resolvers start from the track's own key and scale and then let the project
 * override them: the engine side reads numbers from the map, the panel side parses names. The
 * result goes to scale_mask, which lays the intervals of a SCALES row onto the root or, for the
 * custom scale, reads one state per note. The alias table, the SCALES rows and the header's index
 * constants share one numbering and must change together.
 */
#include "engine/devices/voice/key_scale.hpp"

#include <algorithm>
#include <cmath>

#include "engine/numeric.hpp"
#include "engine/pitch_class.hpp"

namespace brovane {
namespace {

constexpr std::uint8_t kMajor[] = {0, 2, 4, 5, 7, 9, 11};
constexpr std::uint8_t kMinor[] = {0, 2, 3, 5, 7, 8, 10};
constexpr std::uint8_t kChromatic[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::uint8_t kDorian[] = {0, 2, 3, 5, 7, 9, 10};
constexpr std::uint8_t kPhrygian[] = {0, 1, 3, 5, 7, 8, 10};
constexpr std::uint8_t kLydian[] = {0, 2, 4, 6, 7, 9, 11};
constexpr std::uint8_t kMixolydian[] = {0, 2, 4, 5, 7, 9, 10};
constexpr std::uint8_t kLocrian[] = {0, 1, 3, 5, 6, 8, 10};
constexpr std::uint8_t kMajorPentatonic[] = {0, 2, 4, 7, 9};
constexpr std::uint8_t kMinorPentatonic[] = {0, 3, 5, 7, 10};
constexpr std::uint8_t kBlues[] = {0, 3, 5, 6, 7, 10};
constexpr std::uint8_t kHarmonicMinor[] = {0, 2, 3, 5, 7, 8, 11};
constexpr std::uint8_t kMelodicMinor[] = {0, 2, 3, 5, 7, 9, 11};

struct ScaleAlias {
  std::string_view name;
  int index;
};

// The names must be in folded form, lower case with underscores, because scale_from_name folds its
// input before an exact comparison.
constexpr ScaleAlias kScaleNames[] = {
    {"major", 0},          {"ionian", 0},           {"minor", 1},
    {"aeolian", 1},        {"natural_minor", 1},    {"chromatic", 2},
    {"dorian", 3},         {"phrygian", 4},         {"lydian", 5},
    {"mixolydian", 6},     {"locrian", 7},          {"major_pentatonic", 8},
    {"pentatonic_major", 8}, {"pentatonic", 8},     {"minor_pentatonic", 9},
    {"pentatonic_minor", 9}, {"blues", 10},         {"minor_blues", 10},
    {"harmonic_minor", 11}, {"melodic_minor", 12},  {"custom", 13},
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Clamped to lo..hi after rounding; NaN counts as lo.
int rounded_clamp(double v, int lo, int hi) {
  return std::clamp(saturating_cast<int>(round_half_away(v)), lo, hi);
}

KeyScale track_key_scale(const ParamMap& params) {
  return {read_choice(params, "key", 0, 0, 11), read_choice(params, "scale", 0, 0, kCustomScale)};
}

// A missing key means following. A NaN fails the comparison and so means not following, which the
// negated test in parse_key_scale matches.
bool follows_project(const ParamMap& params) {
  auto it = params.find("follow_project");
  return it == params.end() || it->second > 0.5;
}

}  // namespace

// The "scale" parameter indexes these rows, so reordering them changes what a given setting
// selects.
const std::array<ScaleRow, kScaleCount> SCALES = {{
    {"major", "Major", kMajor},
    {"minor", "Minor", kMinor},
    {"chromatic", "Chromatic", kChromatic},
    {"dorian", "Dorian", kDorian},
    {"phrygian", "Phrygian", kPhrygian},
    {"lydian", "Lydian", kLydian},
    {"mixolydian", "Mixolydian", kMixolydian},
    {"locrian", "Locrian", kLocrian},
    {"major_pentatonic", "Major pentatonic", kMajorPentatonic},
    {"minor_pentatonic", "Minor pentatonic", kMinorPentatonic},
    {"blues", "Blues", kBlues},
    {"harmonic_minor", "Harmonic minor", kHarmonicMinor},
    {"melodic_minor", "Melodic minor", kMelodicMinor},
    {"custom", "Custom", {}},
}};

const std::array<VoiceRange, kVoiceRangeCount> VOICE_RANGES = {{
    {"low", "Bass / Baritone", 60.0f, 440.0f, 20.0f},
    {"mid", "Alto / Tenor", 90.0f, 720.0f, 16.0f},
    {"high", "Soprano", 140.0f, 1200.0f, 10.0f},
    {"instrument", "Instrument", 60.0f, 1200.0f, 20.0f},
}};

const std::array<std::string_view, 12> kNoteParamIds = {
    "note_c", "note_cs", "note_d", "note_ds", "note_e", "note_f",
    "note_fs", "note_g", "note_gs", "note_a", "note_as", "note_b"};

int read_choice(const ParamMap& params, std::string_view id, int fallback, int lo, int hi) {
  auto it = params.find(id);
  // The fallback is clamped too, so callers get a value in lo..hi on both paths.
  if (it == params.end() || std::isnan(it->second)) return std::clamp(fallback, lo, hi);
  return rounded_clamp(it->second, lo, hi);
}

int read_voice_range(const ParamMap& params) {
  return read_choice(params, "voice", kMidVoice, 0, kVoiceRangeCount - 1);
}

std::optional<int> scale_from_name(std::string_view name) {
  while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
  char buffer[32];
  // The limit applies after trimming. The longest alias has 16 characters, so a name over 32
  // cannot match, and the copy below stays within the buffer.
  if (name.size() > sizeof buffer) return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Folds ASCII letters only, whatever the locale: " Natural-Minor " is trimmed, becomes
    // "natural_minor" and gives index 1.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ' || c == '-') c = '_';
    buffer[i] = c;
  }
  const std::string_view folded(buffer, name.size());
  for (const ScaleAlias& alias : kScaleNames) {
    if (alias.name == folded) return alias.index;
  }
  return std::nullopt;
}

KeyScale resolve_key_scale(const ParamMap& params) {
  KeyScale ks = track_key_scale(params);
  if (!follows_project(params)) return ks;
  auto pkey = params.find("_pkey");
  // The negated comparison refuses NaN along with negative numbers; the track's key and scale then
  // both stand.
  if (pkey == params.end() || !(pkey->second >= 0.0)) return ks;
  // Only the top needs a limit, as the test above has excluded negatives: a key of 14 becomes 11.
  ks.key = std::min(saturating_cast<int>(pkey->second), 11);
  // Once the project key is accepted, a missing project scale gives chromatic rather than the
  // track's scale.
  auto pscale = params.find("_pscale");
  // The project's scale is never the custom one; a negative index counts as 0.
  ks.scale = pscale == params.end() ? kChromaticScale
                                    : std::clamp(saturating_cast<int>(pscale->second), 0, 12);
  return ks;
}

NoteMask scale_mask(int key, int scale, const ParamMap& params) {
  NoteMask mask{};
  mask.fill(NoteState::Off);
  if (scale == kCustomScale) {
    for (std::size_t i = 0; i < 12; ++i) {
      // A note without a parameter defaults to On, so a custom scale with no note settings admits
      // all twelve notes.
      mask[i] = static_cast<NoteState>(read_choice(params, kNoteParamIds[i], 1, 0, 2));
    }
    return mask;
  }
  const ScaleRow& row = SCALES[static_cast<std::size_t>(std::clamp(scale, 0, kScaleCount - 1))];
  // In C++ % keeps the sign, so the added 12 and second modulo bring negative keys into 0..11: -1
  // becomes 11. With key 9 and the minor row, the loop below sets 9, 11, 0, 2, 4, 5 and 7.
  const int root = ((key % 12) + 12) % 12;
  for (std::uint8_t interval : row.intervals) mask[(root + interval) % 12] = NoteState::On;
  return mask;
}

KeyScale parse_key_scale(const ParamMap& params, std::string_view project_key,
                         std::string_view project_scale) {
  KeyScale ks = track_key_scale(params);
  auto follow = params.find("follow_project");
  if (follow != params.end() && !(follow->second > 0.5)) return ks;
  // Key and scale fall back differently: a key text that does not parse leaves the track's key,
  // while an unknown scale name gives chromatic.
  if (std::optional<int> key = parse_pitch_class(project_key)) ks.key = *key;
  ks.scale = scale_from_name(project_scale).value_or(kChromaticScale);
  return ks;
}

NoteMask read_note_mask(const ParamMap& params, std::string_view project_key,
                        std::string_view project_scale) {
  const KeyScale ks = parse_key_scale(params, project_key, project_scale);
  return scale_mask(ks.key, ks.scale, params);
}

std::uint64_t lookahead_samples(const ParamMap& params, float sample_rate) {
  if (!(param_or(params, "mode", 0.0) > 0.5)) return 0;
  const VoiceRange& range = VOICE_RANGES[static_cast<std::size_t>(read_voice_range(params))];
  // At 48000 Hz the mid range's 16 ms gives 768 samples and the low range's 20 ms gives 960.
  const double samples = static_cast<double>(sample_rate) *
                         static_cast<double>(range.lookahead_ms) * 0.001;
  return saturating_cast<std::uint64_t>(round_half_away(samples));
}

}  // namespace brovane
