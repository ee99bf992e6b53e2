#pragma once
// Parameter id to value, ordered by id. Looked up by string_view so that the audio
// thread never builds a std::string to find a key.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace brovane {

using ParamMap = std::map<std::string, double, std::less<>>;

// The value of `id`, or `fallback` when the map lacks it.
inline double param_or(const ParamMap& params, std::string_view id, double fallback) {
  auto it = params.find(id);
  return it == params.end() ? fallback : it->second;
}

}  // namespace brovane
