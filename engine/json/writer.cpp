/*
 * Formats numbers and strings as JSON text and writes whole nlohmann trees token by token. Writer
 * checks the place of a token against its stack of open containers and the pending-key flag before
 * writing it, and value() walks a tree through the same public calls. A misplaced call or an
 * exception sets broken_, after which further tokens write nothing, so a caller can test ok() once
 * at the end, as dump does. The free append functions share the formatting helpers but keep no
 * such state, so commas and keys are their caller's business.
 */
#include "engine/json/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/json/cursor.hpp"

namespace brovane::json {

namespace {

// Shortest round-trip digits placed as the usual JSON writers do: plain decimal while the
// point falls within `max_int_digits` digits or the value is above 10^min_exp, otherwise
// d.ddde±x.
template <class F>
void append_shortest(std::string& out, F v, int max_int_digits, int min_exp) {
  // Must come before the digit handling: to_chars gives "inf" or "nan" here, with no exponent to
  // find, and JSON has no number for either.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  // The sign is already out, so negative zero reads "-0.0".
  if (v == 0) {
    out += "0.0";
    return;
  }
  const std::size_t e = sci.find('e');
  // A double needs at most 17 significant digits to round-trip, so 32 leave room.
  char digits[32];
  int n = 0;
  for (std::size_t k = i; k < e; ++k) {
    if (sci[k] != '.') digits[n++] = sci[k];
  }
  int exp10 = 0;
  {
    std::size_t k = e + 1;
    // from_chars takes a leading minus but not a plus, so the plus of "e+03" is skipped.
    if (sci[k] == '+') ++k;
    std::from_chars(sci.data() + k, sci.data() + sci.size(), exp10);
  }
  // 1234.5 arrives as "1.2345e+03": n is 5, kk is 4 and k is -1, so the point falls inside the
  // digits, after the fourth.
  const int kk = exp10 + 1;  // 10^(kk-1) <= |v| < 10^kk
  const int k = kk - n;      // exponent of the last digit
  const std::string_view d(digits, static_cast<std::size_t>(n));
  // Whole numbers, padded with k zeros. With a limit of 16, 1e15 (kk 16) is written out in full
  // with ".0", while 1e16 (kk 17) falls through to "1e16".
  if (k >= 0 && kk <= max_int_digits) {
    out += d;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_int_digits) {
    out += d.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += d.substr(static_cast<std::size_t>(kk));
  } else if (kk > min_exp && kk <= 0) {
    // 0.00123 has digits 123 and kk -2, hence two zeros after the point. With min_exp -5, 1e-5 (kk
    // -4) still gives "0.00001", but 1e-6 (kk -5) becomes "1e-6".
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d;
  } else {
    out += d[0];
    if (n > 1) {
      out += '.';
      out += d.substr(1);
    }
    out += 'e';
    char eb[8];
    const auto er = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, er.ptr);
  }
}

template <class I>
void put_integer(std::string& out, I v) {
  // The longest 64-bit texts, the lowest signed and the highest unsigned value, take 20
  // characters.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Copies unescaped bytes in runs instead of one by one. For a"b the quote at index 1 flushes "a",
// writes its escape and sets run to 2; the append after the loop flushes "b".
void put_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
      ++i;
      continue;
    }
    // A well-formed sequence stays in the current run. Length 0 means none starts here: only this
    // byte is replaced and the scan resumes at the next one.
    if (b >= 0x80) {
      const std::size_t len = utf8_sequence_length(s.substr(i));
      if (len != 0) {
        i += len;
        continue;
      }
    }
    out.append(s, run, i - run);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b >= 0x80) {
          out += "\xEF\xBF\xBD";
        } else {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
        }
    }
    ++i;
    run = i;
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

}  // namespace

// Uses the limits of Writer::f64, so a number reads the same either way. If memory runs out, out
// keeps whatever was appended before, and the caller gets no signal.
void append_f64(std::string& out, double v) noexcept {
  try {
    append_shortest(out, v, 16, -5);
  } catch (...) {
  }
}

void append_f32(std::string& out, float v) noexcept {
  try {
    // v must stay a float: widened to double, 0.1f would print as 0.10000000149011612.
    append_shortest(out, v, 13, -6);
  } catch (...) {
  }
}

void append_i64(std::string& out, std::int64_t v) noexcept {
  try {
    put_integer(out, v);
  } catch (...) {
  }
}

void append_u64(std::string& out, std::uint64_t v) noexcept {
  try {
    put_integer(out, v);
  } catch (...) {
  }
}

void append_string(std::string& out, std::string_view s) noexcept {
  try {
    put_string(out, s);
  } catch (...) {
  }
}

std::string f64_text(double v) noexcept {
  std::string s;
  append_f64(s, v);
  return s;
}

std::string f32_text(float v) noexcept {
  std::string s;
  append_f32(s, v);
  return s;
}

void Writer::newline_indent(std::size_t depth) {
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

// Admits one value at the current place and writes what separates it from the one before. In an
// object key() has already written the comma and indentation, so only the pending flag is cleared;
// in an array both happen here.
bool Writer::before_value() {
  if (broken_) return false;
  if (stack_.empty()) {
    if (wrote_top_) {
      broken_ = true;
      return false;
    }
    wrote_top_ = true;
    return true;
  }
  Frame& top = stack_.back();
  if (top.object) {
    if (!key_pending_) {
      broken_ = true;
      return false;
    }
    key_pending_ = false;
    return true;
  }
  if (!top.empty) out_ += ',';
  if (style_ == Style::pretty) newline_indent(stack_.size());
  top.empty = false;
  return true;
}

void Writer::open(bool object) {
  try {
    if (!before_value()) return;
    out_ += object ? '{' : '[';
    // Pushed after before_value has counted the container as a value of its parent; the new frame
    // starts empty, so its first child gets no comma.
    stack_.push_back(Frame{object, true});
  } catch (...) {
    broken_ = true;
  }
}

void Writer::close(bool object) {
  try {
    if (broken_) return;
    // Refuses the wrong kind of bracket, and also an object whose last key still waits for its
    // value.
    if (stack_.empty() || stack_.back().object != object || key_pending_) {
      broken_ = true;
      return;
    }
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    // The frame is popped first, so the bracket is indented at the parent's depth. An empty
    // container stays on one line as {} or [].
    if (!empty && style_ == Style::pretty) newline_indent(stack_.size());
    out_ += object ? '}' : ']';
  } catch (...) {
    broken_ = true;
  }
}

void Writer::begin_object() noexcept { open(true); }
void Writer::end_object() noexcept { close(true); }
void Writer::begin_array() noexcept { open(false); }
void Writer::end_array() noexcept { close(false); }

void Writer::key(std::string_view k) noexcept {
  try {
    if (broken_) return;
    if (stack_.empty() || !stack_.back().object || key_pending_) {
      broken_ = true;
      return;
    }
    Frame& top = stack_.back();
    if (!top.empty) out_ += ',';
    if (style_ == Style::pretty) newline_indent(stack_.size());
    top.empty = false;
    put_string(out_, k);
    out_ += style_ == Style::pretty ? ": " : ":";
    key_pending_ = true;
  } catch (...) {
    broken_ = true;
  }
}

void Writer::null() noexcept {
  try {
    if (before_value()) out_ += "null";
  } catch (...) {
    broken_ = true;
  }
}

void Writer::boolean(bool v) noexcept {
  try {
    if (before_value()) out_ += v ? "true" : "false";
  } catch (...) {
    broken_ = true;
  }
}

void Writer::i64(std::int64_t v) noexcept {
  try {
    if (before_value()) put_integer(out_, v);
  } catch (...) {
    broken_ = true;
  }
}

void Writer::u64(std::uint64_t v) noexcept {
  try {
    if (before_value()) put_integer(out_, v);
  } catch (...) {
    broken_ = true;
  }
}

void Writer::f64(double v) noexcept {
  try {
    if (before_value()) append_shortest(out_, v, 16, -5);
  } catch (...) {
    broken_ = true;
  }
}

void Writer::f32(float v) noexcept {
  try {
    if (before_value()) append_shortest(out_, v, 13, -6);
  } catch (...) {
    broken_ = true;
  }
}

void Writer::string(std::string_view v) noexcept {
  try {
    if (before_value()) put_string(out_, v);
  } catch (...) {
    broken_ = true;
  }
}

template <class J>
void Writer::write_dom(const J& v, bool sort_keys) {
  using T = nlohmann::detail::value_t;
  switch (v.type()) {
    case T::null:
    // A discarded value becomes null, so a key already written still gets its value.
    case T::discarded: null(); return;
    case T::boolean: boolean(v.template get_ref<const typename J::boolean_t&>()); return;
    case T::number_integer: i64(v.template get_ref<const typename J::number_integer_t&>()); return;
    case T::number_unsigned: u64(v.template get_ref<const typename J::number_unsigned_t&>()); return;
    case T::number_float: f64(v.template get_ref<const typename J::number_float_t&>()); return;
    case T::string: string(v.template get_ref<const typename J::string_t&>()); return;
    case T::binary:
      // JSON has no binary type, so bytes 1 and 255 become the array [1,255].
      begin_array();
      for (const auto byte : v.template get_ref<const typename J::binary_t&>()) u64(byte);
      end_array();
      return;
    case T::array:
      begin_array();
      for (const auto& e : v) write_dom(e, sort_keys);
      end_array();
      return;
    case T::object: {
      const auto& members = v.template get_ref<const typename J::object_t&>();
      begin_object();
      if (sort_keys) {
        // Sorts pointers, leaving the tree untouched; the flag is passed down, so nested objects
        // are sorted too.
        std::vector<const typename J::object_t::value_type*> order;
        order.reserve(members.size());
        for (const auto& m : members) order.push_back(&m);
        std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (const auto* m : order) {
          key(m->first);
          write_dom(m->second, sort_keys);
        }
      } else {
        for (const auto& m : members) {
          key(m.first);
          write_dom(m.second, sort_keys);
        }
      }
      end_object();
      return;
    }
  }
  null();
}

void Writer::value(const nlohmann::ordered_json& v, bool sort_keys) noexcept {
  try {
    write_dom(v, sort_keys);
  } catch (...) {
    broken_ = true;
  }
}

void Writer::value(const nlohmann::json& v) noexcept {
  try {
    // Plain nlohmann::json keeps its objects in a std::map, so members already come in key order.
    write_dom(v, false);
  } catch (...) {
    broken_ = true;
  }
}

std::string Writer::take() noexcept {
  // Only the text is handed over. wrote_top_ stays set, so the writer refuses another top value
  // afterwards.
  std::string s = std::move(out_);
  out_.clear();
  return s;
}

std::string dump(const nlohmann::ordered_json& v, Style style, bool sort_keys) noexcept {
  Writer w(style);
  w.value(v, sort_keys);
  return w.ok() ? w.take() : std::string();
}

std::string dump(const nlohmann::json& v, Style style) noexcept {
  Writer w(style);
  w.value(v);
  return w.ok() ? w.take() : std::string();
}

}  // namespace brovane::json
