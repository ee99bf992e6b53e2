/*
 * Converts text to parameter values and writes checked values into a map. Choice text is reduced
 * to a bare key, swapped through aliases and compared with the row's option names, the position in
 * that list becoming the value; switches and plain numbers take shorter paths. Parsing does not
 * clamp, so a parsed value gets its limits and rounding only when it goes through
 * glorn_apply_changes. The parameter table is read here but never changed.
 */
#include "engine/devices/glorn/glorn_param_text.hpp"

#include <cmath>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/devices/glorn/glorn_steps.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/decimal_range.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

// Underscores are dropped with the blanks, so "Two Thirds" and "two_thirds" both become
// "twothirds"; the slash stays because 1/4 and 1/16 need it, the minus for sub_octave.
bool glorn_text_key_char(char c) {
  return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-' || c == '/';
}

// Lower case, keeping only ASCII letters, digits, "-" and "/".
std::string glorn_text_key(std::string_view text) {
  std::string out;
  for (char c : text) {
    c = ascii_lower(c);
    if (glorn_text_key_char(c)) out += c;
  }
  return out;
}

// With b left at '\0' only a is removed.
std::string glorn_without(std::string_view text, char a, char b = '\0') {
  std::string out;
  for (char c : text) {
    if (c != a && (b == '\0' || c != b)) out += c;
  }
  return out;
}

// key is compared with text that has been through glorn_text_key, so it is written in lower case
// without blanks or underscores; option is spelled as in the option list.
struct GlornAlias {
  std::string_view key;
  std::string_view option;
};

// Aliases that hold on every choice row.
constexpr GlornAlias kGlornAliases[] = {
    {"rampdown", "saw_down"},      {"tri", "triangle"},          {"shark", "sharktooth"},
    {"trisaw", "sharktooth"},      {"sharktoothwave", "sharktooth"}, {"wide", "wide_pulse"},
    {"pulse", "wide_pulse"},       {"narrow", "narrow_pulse"},   {"smooth", "smooth_random"},
    {"shape", "wave"},             {"waveform", "wave"},         {"mw", "modwheel"},
    {"mod", "modwheel"},           {"wheel", "modwheel"},        {"at", "aftertouch"},
    {"pressure", "aftertouch"},    {"pw", "pwm"},                {"pulsewidth", "pwm"},
    {"vel", "velocity"},           {"cut", "cutoff"},            {"filter", "cutoff"},
    {"res", "resonance"},          {"emphasis", "resonance"},    {"vca", "amp"},
    {"level", "amp"},              {"volume", "amp"},            {"fenv", "filter_env"},
    {"contour", "filter_env"},     {"filterenvelope", "filter_env"}, {"aenv", "amp_env"},
    {"loudness", "amp_env"},       {"ampenvelope", "amp_env"},   {"osc2", "osc2_pitch"},
    {"13", "third"},               {"1/3", "third"},             {"onethird", "third"},
    {"23", "two_thirds"},          {"2/3", "two_thirds"},        {"twothirds", "two_thirds"},
    {"6db", "6"},                  {"1pole", "6"},               {"12db", "12"},
    {"2pole", "12"},               {"18db", "18"},               {"3pole", "18"},
    {"24db", "24"},                {"4pole", "24"},              {"exp", "exponential"},
    {"lin", "linear"},             {"para", "duo"},              {"duophonic", "duo"},
    {"paraphonic", "duo"},         {"pingpong", "up_down"},      {"played", "order"},
    {"asplayed", "order"},         {"lowest", "low"},            {"highest", "high"},
};

// The key after the aliases, given the row's name.
std::string glorn_alias(std::string key, std::string_view row) {
  // Rules tied to a row come before the shared table because one word can mean different things:
  // "key" is full on the keytrack row but the keytrack source on a mod row, and "pwm" is the
  // variable wave on an oscillator but a destination in the matrix.
  const bool keytrack = row == "keytrack";
  if (keytrack && (key == "1" || key == "on" || key == "100")) return "full";
  if (keytrack && key == "0") return "off";
  if (key == "key" || key == "kbd") return keytrack ? "full" : "keytrack";
  if (row.ends_with("_sync") && (key == "free" || key == "none")) return "off";
  const bool lfo = row.starts_with("lfo");
  if (lfo && (key == "sh" || key == "random" || key == "samplehold" || key == "sampleandhold")) return "sample_hold";
  // LFO saws have a direction, so "ramp" picks the rising saw_up there and plain saw elsewhere.
  if (key == "ramp" || key == "sawtooth") return lfo ? "saw_up" : "saw";
  if (row.ends_with("_wave") && (key == "var" || key == "pwm" || key == "morph")) return "variable";
  for (const GlornAlias& alias : kGlornAliases) {
    if (alias.key == key) return std::string(alias.option);
  }
  return key;
}

OrMessage<std::monostate> glorn_ok() { return OrMessage<std::monostate>::success({}); }

std::string glorn_unknown_parameter(std::string_view key) {
  // The search key has no "_", and row names lose theirs below, so "attack" or "env_attack" finds
  // the attack rows of both envelopes.
  const std::string search = glorn_text_key(key);
  std::vector<std::string_view> close;
  if (!search.empty()) {
    for (const ParamSpec& row : GLORN_PARAMS) {
      if (glorn_without(row.id, '_').find(search) != std::string::npos) close.push_back(row.id);
    }
  }
  // When no name contains the key, fall back to its section: "lfo1_speed" lists the lfo1 rows.
  // Step rows are skipped so that an unknown "seq_" name shows the general sequencer settings
  // instead of sixteen steps.
  if (close.empty()) {
    const std::string_view prefix = key.substr(0, key.find('_'));
    if (!prefix.empty()) {
      for (std::size_t row = 0; row < kGlornParamCount; ++row) {
        const bool step_row = row >= kGlornFirstStepRow && row < kGlornFirstStepRow + 5 * kGlornSteps;
        if (GLORN_PARAMS[row].id.starts_with(prefix) && !step_row) close.push_back(GLORN_PARAMS[row].id);
      }
    }
  }
  std::string message = "Glorn has no parameter '" + std::string(key) + "'. ";
  if (close.empty()) {
    return message +
           "Sections: osc1-3_*, osc2_sync, osc3_lfo, sub_*, noise_type, mix_*, feedback, cutoff, resonance, "
           "slope, drive, keytrack, env_amount, fenv_*, aenv_*, lfo1-2_*, mod1-6_*, glide_*, voicing, arp_*, "
           "seq_*, out_drive, delay_*, spring_*";
  }
  message += "Close: ";
  // Cut at 16 names, since a word like "seq" matches over eighty rows.
  for (std::size_t i = 0; i < close.size() && i < 16; ++i) {
    if (i > 0) message += ", ";
    message += close[i];
  }
  return message;
}

}  // namespace

OrMessage<double> glorn_enum_value(std::size_t row, std::string_view text) {
  const std::string_view name = GLORN_PARAMS[row].id;
  const std::optional<std::span<const std::string_view>> options = glorn_enum_names(row);
  if (!options) return OrMessage<double>::failure("'" + std::string(name) + "' is a number, not a named choice");
  std::string key = glorn_text_key(text);
  // The options are -1 and -2, so a plain "1" or "2" gets its minus here; on other rows a dash is
  // only punctuation, as in "4-pole".
  if (name == "sub_octave") {
    if (key.empty() || key.front() != '-') key.insert(key.begin(), '-');
  } else {
    key = glorn_without(key, '-');
  }
  key = glorn_alias(std::move(key), name);
  const std::string bare = glorn_without(key, '_');
  for (std::size_t i = 0; i < options->size(); ++i) {
    const std::string lowered = ascii_lowered((*options)[i]);
    // Either form may match: "up-down" meets up_down once the marks are gone, while "-1" on
    // sub_octave matches only through the whole key, as its stripped option is "1".
    if (glorn_without(lowered, '-', '_') == bare || lowered == key) return OrMessage<double>::success(double(i));
  }
  std::string message = "'" + std::string(text) + "' is not a choice for " + std::string(name) + ". Use one of: ";
  for (std::size_t i = 0; i < options->size(); ++i) {
    if (i > 0) message += ", ";
    message += (*options)[i];
  }
  return OrMessage<double>::failure(std::move(message));
}

std::optional<OrMessage<double>> glorn_parse_value(std::string_view name, std::string_view text) {
  const std::optional<std::size_t> row = glorn_param_row(name);
  if (!row) return std::nullopt;
  switch (glorn_param_kind(*row)) {
    case ParamKind::Switch: {
      const std::string key = glorn_text_key(text);
      if (key == "1" || key == "on" || key == "yes" || key == "true") return OrMessage<double>::success(1.0);
      if (key == "0" || key == "no" || key == "off" || key == "false") return OrMessage<double>::success(0.0);
      return OrMessage<double>::failure(std::string(name) + " is on/off");
    }
    case ParamKind::Choice:
      return glorn_enum_value(*row, text);
    default: {
      // "320 ms" loses the s, the m and the blank in turn, and the loop stops at the digit 0.
      std::string_view number = trim_unicode_whitespace(text);
      while (!number.empty()) {
        const char c = number.back();
        const bool alphabetic = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alphabetic || c == ' ') {
          number.remove_suffix(1);
        } else if (number.ends_with("\xC2\xB5")) {  // the micro sign
          // Neither byte of the sign counts as a letter above, so both go at once; the letters
          // after it are already gone.
          number.remove_suffix(2);
        } else {
          break;
        }
      }
      if (const std::optional<double> value = parse_decimal(number)) return OrMessage<double>::success(*value);
      return OrMessage<double>::failure(std::string(name) + " needs a number");
    }
  }
}

OrMessage<std::monostate> glorn_apply_changes(ParamMap& target, const ParamMap& changes) {
  for (const auto& [key, value] : changes) {
    const std::optional<std::size_t> row = glorn_param_row(key);
    if (!row) return OrMessage<std::monostate>::failure(glorn_unknown_parameter(key));
    // Tested before clamping, which would let NaN through and quietly turn infinity into the row's
    // limit.
    if (!std::isfinite(value)) return OrMessage<std::monostate>::failure(key + " must be a finite number");
    const ParamSpec& spec = GLORN_PARAMS[*row];
    double stored = std::clamp(value, spec.min, spec.max);
    // Rounding after the clamp cannot leave the range, because the limits of whole-number rows are
    // whole themselves; 7.6 on osc1_semi becomes 8, and 30 becomes 12.
    if (glorn_param_is_stepped(*row)) stored = std::round(stored);
    target.insert_or_assign(std::string(spec.id), stored);
  }
  return glorn_ok();
}

double glorn_param_default(const ParamMap& params, std::size_t row) {
  const ParamSpec& spec = GLORN_PARAMS[row];
  return param_or(params, spec.id, spec.default_value);
}

}  // namespace brovane
