#pragma once
// A whole command-line argument read as a number, or nothing.
#include <charconv>
#include <optional>
#include <string>

namespace brovane::plughost {

template <class T>
std::optional<T> read_number(const std::string& s) {
  T v{};
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace brovane::plughost
