#pragma once
// Reading faults as values: a message plus the place of the fault in the text.
#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace brovane::json {

struct Error {
  std::string message;
  // 1-based line; 0 when the fault has no place in the text (size cap, out of memory).
  std::size_t line = 0;
  // Bytes since the last line feed up to and including the byte at fault; 0 right after a
  // line feed or before the first byte.
  std::size_t column = 0;

  // The user-facing text: message + " at line L column C" (the bare message when line is 0).
  std::string text() const;

  bool operator==(const Error&) const = default;
};

// A value or the Error that stopped its reading.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(v_); }
  // error().text(), or "" for a value.
  std::string error_text() const { return ok() ? std::string() : error().text(); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace brovane::json
