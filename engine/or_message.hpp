#pragma once
// A result or the message, written for the user, that says why there is none.
#include <string>
#include <utility>
#include <variant>

namespace brovane {

template <class T>
class OrMessage {
 public:
  static OrMessage success(T value) { return OrMessage(std::in_place_index<0>, std::move(value)); }
  static OrMessage failure(std::string message) { return OrMessage(std::in_place_index<1>, std::move(message)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const std::string& message() const { return std::get<1>(v_); }

 private:
  template <std::size_t I, class V>
  OrMessage(std::in_place_index_t<I> i, V&& v) : v_(i, std::forward<V>(v)) {}
  std::variant<T, std::string> v_;
};

}  // namespace brovane
