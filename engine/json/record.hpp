#pragma once
// Declarative readers and writers for JSON records.
//
// A shape knows one JSON form both ways: `bool read(Cursor&, value_type&) const` and
// `void write(Writer&, const value_type&) const`. Scalars, lists, fixed arrays, optional
// values, maps and raw values have built-in shapes, deduced from the C++ type; a record
// lists its fields:
//
//   struct PadDef { std::uint8_t note = 0; std::string name; std::optional<std::int64_t> choke; };
//
//   inline const json::Record<PadDef>& json_shape(std::type_identity<PadDef>) {
//     static const auto shape = json::Record<PadDef>("PadDef")
//                                   .required("note", &PadDef::note)
//                                   .optional("name", &PadDef::name)
//                                   .optional("choke", &PadDef::choke);
//     return shape;
//   }
//
//   json::Result<PadDef> pad = json::read_as<PadDef>(text);
//
// A `json_shape(std::type_identity<T>)` found next to T (by argument-dependent lookup)
// makes T usable everywhere a shape is deduced (std::vector<PadDef>, optional, maps).
//
// Reading rules (the same for every record): an object's keys are compared exactly; an
// unknown key is skipped with its value (which must still be well formed); a known key
// given twice fails with "duplicate field `k`" as soon as the key is read; at the closing
// brace the first missing required field in declaration order fails with "missing field
// `k`". A record may also be written as an array of its values in declaration order:
// values missing at the end keep their defaults, a missing required value fails with
// "invalid length N, expected struct X with M elements" (N the number of values given),
// more values than fields fail with "trailing characters". Any other value fails with
// "invalid type: <found>, expected struct X". Fields not given keep the value the default
// constructor gave them, so defaults are member initializers.
//
// Number rules: integer fields take integers written without fraction or exponent
// ("invalid type: floating point `36.0`, expected u8"); out of range is "invalid value:
// integer `300`, expected u8". Float fields take any number; a value beyond the 32-bit
// range becomes an infinity of its sign in an f32 field (round to nearest).
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/json/cursor.hpp"
#include "engine/json/document.hpp"
#include "engine/json/error.hpp"
#include "engine/json/writer.hpp"

namespace brovane::json {

template <class S>
concept Shape = requires(const S& s, Cursor& c, typename S::value_type& v, const typename S::value_type& cv,
                         Writer& w) {
  { s.read(c, v) } -> std::same_as<bool>;
  s.write(w, cv);
};

namespace detail {

inline bool number_next(int c) { return c == '-' || (c >= '0' && c <= '9'); }

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return "i8";
    else if constexpr (sizeof(T) == 2) return "i16";
    else if constexpr (sizeof(T) == 4) return "i32";
    else return "i64";
  } else {
    if constexpr (sizeof(T) == 1) return "u8";
    else if constexpr (sizeof(T) == 2) return "u16";
    else if constexpr (sizeof(T) == 4) return "u32";
    else return "u64";
  }
}

template <class T>
bool integer_from(Cursor& c, const Number& n, std::string_view name, T& out) {
  switch (n.kind) {
    case Number::Kind::f64: return c.fail_type(describe(n), name);
    case Number::Kind::u64:
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return c.fail_value(describe(n), name);
      out = static_cast<T>(n.u);
      return true;
    case Number::Kind::i64:
      if constexpr (std::is_unsigned_v<T>) {
        return c.fail_value(describe(n), name);
      } else {
        if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return c.fail_value(describe(n), name);
        out = static_cast<T>(n.i);
        return true;
      }
  }
  return false;
}

// A 64-bit float to 32 bits, rounding to nearest; beyond the range gives an infinity.
float to_f32(double v);

std::string decimal(std::size_t v);
// "an array of length N"
std::string array_of_length(std::size_t n);

std::string duplicate_field(std::string_view key);
std::string missing_field(std::string_view key);
// "unknown variant `w`, expected `a` or `b`" (one of `a`, `b`, `c` for three or more).
std::string unknown_variant(std::string_view word, const std::vector<std::string>& words);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class V, class C, class A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};
template <class>
inline constexpr bool dependent_false = false;

template <class M>
bool is_empty_value(const M& v) {
  if constexpr (is_optional<M>::value) {
    return !v.has_value();
  } else if constexpr (std::is_same_v<M, bool>) {
    return !v;
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;
  }
}

}  // namespace detail

// ---------------------------------------------------------------- scalars

template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
struct Integer {
  using value_type = T;
  std::string_view name = detail::integer_name<T>();

  bool read(Cursor& c, T& out) const {
    if (!detail::number_next(c.peek())) return c.fail_invalid_type(name);
    Number n;
    return c.parse_number(n) && detail::integer_from(c, n, name, out);
  }
  void write(Writer& w, const T& v) const {
    if constexpr (std::is_signed_v<T>) {
      w.i64(v);
    } else {
      w.u64(v);
    }
  }
};

// std::size_t read under its own name ("expected usize").
inline constexpr Integer<std::size_t> usize{"usize"};

template <std::floating_point T>
struct Float {
  using value_type = T;
  std::string_view name = sizeof(T) == 4 ? "f32" : "f64";
  // An f32 field: a finite number beyond the 32-bit range fails with "number out of
  // range" instead of becoming an infinity.
  bool within_range = false;

  bool read(Cursor& c, T& out) const {
    if (!detail::number_next(c.peek())) return c.fail_invalid_type(name);
    Number n;
    if (!c.parse_number(n)) return false;
    if constexpr (sizeof(T) == 4) {
      const double d = n.as_double();
      out = detail::to_f32(d);
      if (within_range && std::isinf(out) && !std::isinf(d)) return c.fail("number out of range");
    } else {
      out = static_cast<T>(n.as_double());
    }
    return true;
  }
  void write(Writer& w, const T& v) const {
    if constexpr (sizeof(T) == 4) {
      w.f32(v);
    } else {
      w.f64(static_cast<double>(v));
    }
  }
};

// 32-bit floats that must fit their range (see Float::within_range).
inline constexpr Float<float> f32_within_range{"f32", true};

struct Bool {
  using value_type = bool;
  std::string_view name = "a boolean";

  bool read(Cursor& c, bool& out) const {
    const int ch = c.peek();
    if (ch != 't' && ch != 'f') return c.fail_invalid_type(name);
    return c.parse_bool(out);
  }
  void write(Writer& w, const bool& v) const { w.boolean(v); }
};

struct String {
  using value_type = std::string;
  std::string_view name = "a string";

  bool read(Cursor& c, std::string& out) const {
    if (c.peek() != '"') return c.fail_invalid_type(name);
    return c.parse_string(out);
  }
  void write(Writer& w, const std::string& v) const { w.string(v); }
};

// Any JSON value kept as it is (nlohmann::ordered_json or nlohmann::json).
template <class J>
struct Any {
  using value_type = J;
  DuplicateKeys duplicates = DuplicateKeys::keep_last;

  bool read(Cursor& c, J& out) const { return read_value(c, out, duplicates); }
  void write(Writer& w, const J& v) const { w.value(v); }
};

// A string out of a fixed list of words, kept as a value of E.
template <class E>
struct Words {
  using value_type = E;
  std::string name;  // what a value that is no string is reported against ("enum Kind")
  std::vector<std::string> words;
  std::vector<E> values;

  bool read(Cursor& c, E& out) const {
    if (c.peek() != '"') return c.fail_invalid_type(name);
    std::string s;
    if (!c.parse_string(s)) return false;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] == s) {
        out = values[i];
        return true;
      }
    }
    return c.fail(detail::unknown_variant(s, words));
  }
  void write(Writer& w, const E& v) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] == v) {
        w.string(words[i]);
        return;
      }
    }
    w.null();
  }
};

template <class E>
Words<E> words(std::string_view name, std::initializer_list<std::pair<std::string_view, E>> list) {
  Words<E> s;
  s.name = std::string(name);
  for (const auto& [word, value] : list) {
    s.words.emplace_back(word);
    s.values.push_back(value);
  }
  return s;
}

// ---------------------------------------------------------------- wrappers

// Refers to a shape that lives elsewhere (a record's static shape), without copying it.
template <Shape S>
struct Ref {
  using value_type = typename S::value_type;
  const S* shape;

  bool read(Cursor& c, value_type& out) const { return shape->read(c, out); }
  void write(Writer& w, const value_type& v) const { shape->write(w, v); }
};

template <Shape S>
struct Optional {
  using value_type = std::optional<typename S::value_type>;
  S inner;

  bool read(Cursor& c, value_type& out) const {
    if (c.peek() == 'n') {
      if (!c.parse_null()) return false;
      out.reset();
      return true;
    }
    typename S::value_type v{};
    if (!inner.read(c, v)) return false;
    out = std::move(v);
    return true;
  }
  void write(Writer& w, const value_type& v) const {
    if (v) {
      inner.write(w, *v);
    } else {
      w.null();
    }
  }
};

// null leaves the field at its default; anything else is read by the inner shape.
template <Shape S>
struct OrDefault {
  using value_type = typename S::value_type;
  S inner;

  bool read(Cursor& c, value_type& out) const {
    if (c.peek() == 'n') return c.parse_null();
    return inner.read(c, out);
  }
  void write(Writer& w, const value_type& v) const { inner.write(w, v); }
};

// The inner shape, then a check of the value read: a non-empty message from `check`
// fails the reading there (at the value's last byte).
template <Shape S, class F>
struct Checked {
  using value_type = typename S::value_type;
  S inner;
  F check;  // std::string (const value_type&)

  bool read(Cursor& c, value_type& out) const {
    if (!inner.read(c, out)) return false;
    const std::string message = check(static_cast<const value_type&>(out));
    return message.empty() || c.fail(message);
  }
  void write(Writer& w, const value_type& v) const { inner.write(w, v); }
};

template <Shape S>
struct List {
  using value_type = std::vector<typename S::value_type>;
  S element;

  bool read(Cursor& c, value_type& out) const {
    if (c.peek() != '[') return c.fail_invalid_type("a sequence");
    if (!c.enter()) return false;
    out.clear();
    bool first = true;
    bool more = false;
    for (;;) {
      if (!c.next_element(first, more)) return false;
      if (!more) break;
      // Lists are mostly short: one allocation holds the first four, so short lists of
      // records do not grow (and free) their buffer element by element.
      if (out.capacity() == 0) out.reserve(4);
      if (!element.read(c, out.emplace_back())) return false;
    }
    return c.end_array();
  }
  void write(Writer& w, const value_type& v) const {
    w.begin_array();
    for (const auto& e : v) element.write(w, e);
    w.end_array();
  }
};

// Exactly N values: fewer fail with "invalid length n, expected an array of length N",
// more with "trailing characters".
template <Shape S, std::size_t N>
struct Array {
  using value_type = std::array<typename S::value_type, N>;
  S element;

  bool read(Cursor& c, value_type& out) const {
    if (c.peek() != '[') return c.fail_invalid_type(detail::array_of_length(N));
    if (!c.enter()) return false;
    bool first = true;
    bool more = false;
    for (std::size_t i = 0; i < N; ++i) {
      if (!c.next_element(first, more)) return false;
      if (!more) return c.fail_length(i, detail::array_of_length(N));
      if (!element.read(c, out[i])) return false;
    }
    return c.end_array();
  }
  void write(Writer& w, const value_type& v) const {
    w.begin_array();
    for (const auto& e : v) element.write(w, e);
    w.end_array();
  }
};

// An object of string keys to values of one shape, held in M (a std::map with string
// keys: entries in key order). A key given twice keeps its last value unless the map
// rejects duplicates.
template <Shape S, class M = std::map<std::string, typename S::value_type>>
struct Map {
  using value_type = M;
  S element;
  DuplicateKeys duplicates = DuplicateKeys::keep_last;

  bool read(Cursor& c, M& out) const {
    if (c.peek() != '{') return c.fail_invalid_type("a map");
    if (!c.enter()) return false;
    out.clear();
    bool first = true;
    bool more = false;
    for (;;) {
      if (!c.next_key(first, more)) return false;
      if (!more) break;
      std::string key;
      if (!c.parse_string(key)) return false;
      if (duplicates == DuplicateKeys::reject && out.find(key) != out.end()) {
        return c.fail(detail::duplicate_field(key));
      }
      if (!c.colon()) return false;
      typename S::value_type v{};
      if (!element.read(c, v)) return false;
      out.insert_or_assign(std::move(key), std::move(v));
    }
    return c.end_object();
  }
  void write(Writer& w, const M& v) const {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(k);
      element.write(w, e);
    }
    w.end_object();
  }
};

// ---------------------------------------------------------------- deduction

template <class M>
auto shape_of();

template <Shape S>
List<S> list(S element) {
  return List<S>{std::move(element)};
}
template <Shape S>
Optional<S> optional(S inner) {
  return Optional<S>{std::move(inner)};
}
template <Shape S>
OrDefault<S> or_default(S inner) {
  return OrDefault<S>{std::move(inner)};
}
template <Shape S, class F>
Checked<S, F> checked(S inner, F check) {
  return Checked<S, F>{std::move(inner), std::move(check)};
}
template <std::size_t N, Shape S>
Array<S, N> array(S element) {
  return Array<S, N>{std::move(element)};
}
template <class M = void, Shape S>
auto map(S element, DuplicateKeys duplicates = DuplicateKeys::keep_last) {
  using Target = std::conditional_t<std::is_void_v<M>, std::map<std::string, typename S::value_type>, M>;
  return Map<S, Target>{std::move(element), duplicates};
}
template <Shape S>
Ref<S> ref(const S& shape) {
  return Ref<S>{&shape};
}

// The shape a C++ type reads and writes with: its own json_shape, or the built-in one.
template <class M>
auto shape_of() {
  if constexpr (requires { json_shape(std::type_identity<M>{}); }) {
    using R = decltype(json_shape(std::type_identity<M>{}));
    if constexpr (std::is_lvalue_reference_v<R>) {
      return Ref<std::remove_cvref_t<R>>{&json_shape(std::type_identity<M>{})};
    } else {
      return json_shape(std::type_identity<M>{});
    }
  } else if constexpr (std::is_same_v<M, bool>) {
    return Bool{};
  } else if constexpr (std::is_integral_v<M>) {
    return Integer<M>{};
  } else if constexpr (std::is_floating_point_v<M>) {
    return Float<M>{};
  } else if constexpr (std::is_same_v<M, std::string>) {
    return String{};
  } else if constexpr (detail::is_optional<M>::value) {
    return optional(shape_of<typename M::value_type>());
  } else if constexpr (detail::is_vector<M>::value) {
    return list(shape_of<typename M::value_type>());
  } else if constexpr (detail::is_std_array<M>::value) {
    return array<std::tuple_size_v<M>>(shape_of<typename M::value_type>());
  } else if constexpr (detail::is_string_map<M>::value) {
    return map<M>(shape_of<typename M::mapped_type>());
  } else if constexpr (std::is_same_v<M, nlohmann::ordered_json> || std::is_same_v<M, nlohmann::json>) {
    return Any<M>{};
  } else {
    static_assert(detail::dependent_false<M>, "no JSON shape for this type: pass one");
  }
}

// ---------------------------------------------------------------- records

template <class T>
class Record {
 public:
  using value_type = T;

  // `name` as the messages show it: Record<PadDef>("PadDef") is "struct PadDef".
  explicit Record(std::string_view name) : expected_("struct " + std::string(name)) {}

  template <class M>
  Record& required(std::string_view key, M T::*member) {
    return add(key, member, shape_of<M>(), true);
  }
  template <class M, Shape S>
  Record& required(std::string_view key, M T::*member, S shape) {
    return add(key, member, std::move(shape), true);
  }
  template <class M>
  Record& optional(std::string_view key, M T::*member) {
    return add(key, member, shape_of<M>(), false);
  }
  template <class M, Shape S>
  Record& optional(std::string_view key, M T::*member, S shape) {
    return add(key, member, std::move(shape), false);
  }
  // The field declared last is left out when written while its value is empty (an empty
  // optional, an empty list or map or text, false).
  Record& omit_if_empty() {
    if (!fields_.empty()) fields_.back().omit_if_empty = true;
    return *this;
  }

  const std::string& expected() const { return expected_; }
  std::size_t size() const { return fields_.size(); }

  bool read(Cursor& c, T& out) const {
    const int ch = c.peek();
    if (ch == '{') return read_object(c, out);
    if (ch == '[') return read_array(c, out);
    return c.fail_invalid_type(expected_);
  }

  void write(Writer& w, const T& v) const {
    w.begin_object();
    for (const Field& f : fields_) {
      if (f.omit_if_empty && f.empty(v)) continue;
      w.key(f.key);
      f.write(w, v);
    }
    w.end_object();
  }

 private:
  struct Field {
    std::string key;
    bool required = false;
    bool omit_if_empty = false;
    std::function<bool(Cursor&, T&)> read;
    std::function<void(Writer&, const T&)> write;
    std::function<bool(const T&)> empty;
  };

  template <class M, Shape S>
  Record& add(std::string_view key, M T::*member, S shape, bool required) {
    static_assert(std::is_same_v<M, typename S::value_type>, "the shape must read the member's type");
    // What a reading has seen is one 64-bit mask.
    if (fields_.size() == 64) throw std::length_error("a JSON record has at most 64 fields");
    if (find(key) != fields_.size()) throw std::logic_error("a JSON record names a field twice");
    auto s = std::make_shared<const S>(std::move(shape));
    Field f;
    f.key = std::string(key);
    f.required = required;
    f.read = [member, s](Cursor& c, T& out) { return s->read(c, out.*member); };
    f.write = [member, s](Writer& w, const T& v) { s->write(w, v.*member); };
    f.empty = [member](const T& v) { return detail::is_empty_value(v.*member); };
    fields_.push_back(std::move(f));
    return *this;
  }

  std::size_t find(std::string_view key) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].key == key) return i;
    }
    return fields_.size();
  }
  // Keys mostly come in declaration order: the field after the last one found is tried
  // first (keys are unique, so the answer is find's).
  std::size_t find_from(std::string_view key, std::size_t guess) const {
    if (guess < fields_.size() && fields_[guess].key == key) return guess;
    return find(key);
  }

  bool read_object(Cursor& c, T& out) const {
    if (!c.enter()) return false;
    std::uint64_t seen = 0;  // bit i: field i was given
    std::size_t guess = 0;   // the field after the last one given
    std::string scratch;
    std::string_view key;
    bool first = true;
    bool more = false;
    for (;;) {
      if (!c.next_key(first, more)) return false;
      if (!more) break;
      if (!c.parse_string_view(scratch, key)) return false;
      const std::size_t i = find_from(key, guess);
      if (i == fields_.size()) {
        if (!c.colon() || !c.skip_value()) return false;
        continue;
      }
      if ((seen >> i) & 1u) return c.fail(detail::duplicate_field(key));
      seen |= std::uint64_t{1} << i;
      guess = i + 1;
      if (!c.colon() || !fields_[i].read(c, out)) return false;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].required && !((seen >> i) & 1u)) return c.fail(detail::missing_field(fields_[i].key));
    }
    return c.end_object();
  }

  bool read_array(Cursor& c, T& out) const {
    if (!c.enter()) return false;
    bool first = true;
    bool more = false;
    std::size_t given = 0;
    for (; given < fields_.size(); ++given) {
      if (!c.next_element(first, more)) return false;
      if (!more) break;
      if (!fields_[given].read(c, out)) return false;
    }
    for (std::size_t i = given; i < fields_.size(); ++i) {
      if (fields_[i].required) {
        return c.fail_length(given, expected_ + " with " + detail::decimal(fields_.size()) + " elements");
      }
    }
    return c.end_array();
  }

  std::string expected_;
  std::vector<Field> fields_;
};

// ---------------------------------------------------------------- documents

// One value of the shape with only white space around it, or the first fault. Never
// throws (running out of memory is the fault "out of memory").
template <Shape S>
Result<typename S::value_type> read(std::string_view text, const S& shape, const Options& options = {}) noexcept {
  try {
    Error too_big = size_fault(text.size(), options.max_bytes);
    if (!too_big.message.empty()) return too_big;
    Cursor c(text, options);
    typename S::value_type value{};
    if (!shape.read(c, value) || !c.end_document()) return c.error();
    return value;
  } catch (const std::bad_alloc&) {
    return Error{"out of memory"};
  } catch (...) {
    return Error{"internal error"};
  }
}

template <class T>
Result<T> read_as(std::string_view text, const Options& options = {}) noexcept {
  return read(text, shape_of<T>(), options);
}

// The text of a value in the shape's form (empty only when memory ran out).
template <Shape S>
std::string write(const S& shape, const typename S::value_type& value, Style style = Style::compact) noexcept {
  try {
    Writer w(style);
    shape.write(w, value);
    return w.ok() ? w.take() : std::string();
  } catch (...) {
    return std::string();
  }
}

template <class T>
std::string write_as(const T& value, Style style = Style::compact) noexcept {
  return write(shape_of<T>(), value, style);
}

}  // namespace brovane::json
