/*
 * Converts step patterns between text, GlornStep lists and a parameter map. Reading splits the
 * text into words, and parse_word peels the marks off each word's end before reading the rest as a
 * rest or a number. Writing text goes through the map readers of the steps code, while
 * apply_glorn_pattern stores a list under the same row names.
 */
#include "engine/devices/glorn/glorn_step_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "engine/text/unicode.hpp"

namespace brovane {
namespace glorn_step_text {

bool is_mark(char c) { return c == '!' || c == '/' || c == '~'; }

bool is_rest(std::string_view body) {
  return body == "r" || body == "R" || body == "_" || body == "-" || body == "." || body == "rest";
}

// Leading "+" signs, an optional "-", decimal digits within 32 bits.
std::optional<std::int32_t> step_number(std::string_view body) {
  while (!body.empty() && body.front() == '+') body.remove_prefix(1);
  // The sign is set aside only for the digit check; from_chars below reads the body with its
  // minus.
  const std::string_view digits = body.starts_with('-') ? body.substr(1) : body;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Digits too large for 32 bits fail here, so such a word is refused rather than clamped.
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return value;
}

std::optional<GlornStep> parse_word(std::string_view word) {
  // Marks count only at the end: "15/!" leaves the body "15", while "1!5" keeps its mark inside
  // and is refused. A word of marks alone has an empty body and is refused too.
  std::size_t body_end = word.size();
  while (body_end > 0 && is_mark(word[body_end - 1])) --body_end;
  const std::string_view body = word.substr(0, body_end);
  GlornStep step;
  if (is_rest(body)) {
    step.on = false;
  } else if (const std::optional<std::int32_t> n = step_number(body)) {
    step.note = static_cast<std::int8_t>(std::clamp<std::int32_t>(*n, -24, 24));
  } else {
    return std::nullopt;
  }
  for (char c : word.substr(body_end)) {
    // Or-ing lets marks come in any order and makes a repeated mark harmless.
    step.accent |= c == '!';
    step.glide |= c == '/';
    step.tie |= c == '~';
  }
  return step;
}

}  // namespace glorn_step_text

OrMessage<std::vector<GlornStep>> parse_step_pattern(std::string_view text) {
  using Result = OrMessage<std::vector<GlornStep>>;
  std::vector<GlornStep> steps;
  for (std::string_view word : unicode_words(text)) {
    // Checked before the word is read, so a seventeenth word gives this message even if it is no
    // step.
    if (steps.size() == kGlornSteps) return Result::failure("a pattern has at most 16 steps");
    const std::optional<GlornStep> step = glorn_step_text::parse_word(word);
    if (!step) {
      return Result::failure("'" + std::string(word) +
                             "' is not a step: a semitone number (0, 12, -5) or r for a rest, with ! accent, / "
                             "glide, ~ tie");
    }
    steps.push_back(*step);
  }
  if (steps.empty()) return Result::failure("the pattern is empty");
  return Result::success(std::move(steps));
}

std::string format_step_pattern(const ParamMap& params) {
  std::vector<GlornStep> steps;
  glorn_step_names(params, 0, glorn_pattern_length(params), steps);
  std::string out;
  for (const GlornStep& s : steps) {
    if (!out.empty()) out += ' ';
    if (s.on) {
      // Eight characters are ample: the longest int8 value, -128, takes four.
      char digits[8];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<int>(s.note)).ptr);
    } else {
      out += 'r';
    }
    if (s.accent) out += '!';
    if (s.glide) out += '/';
    if (s.tie) out += '~';
  }
  return out;
}

void apply_glorn_pattern(ParamMap& params, std::span<const GlornStep> steps) {
  const std::size_t n = std::min(steps.size(), kGlornSteps);
  for (std::size_t i = 0; i < kGlornSteps; ++i) {
    const GlornStep s = i < n ? steps[i] : GlornStep{};
    const double values[5] = {static_cast<double>(s.note), s.on ? 1.0 : 0.0, s.tie ? 1.0 : 0.0,
                              s.accent ? 1.0 : 0.0, s.glide ? 1.0 : 0.0};
    for (std::size_t k = 0; k < 5; ++k) params[std::string(glorn_step_row_name(i, k))] = values[k];
  }
  // An empty list still stores length 1, the lowest that glorn_pattern_length returns.
  params["seq_length"] = static_cast<double>(std::max<std::size_t>(n, 1));
}

}  // namespace brovane
