#pragma once
// Replacing every occurrence of a text, left to right, without rescanning what was put in.
#include <string>
#include <string_view>

namespace brovane::tamrisk {

inline void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace brovane::tamrisk
