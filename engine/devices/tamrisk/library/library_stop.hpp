#pragma once
// A library text compiled into the program that does not parse is a defect of the
// build: the process stops and says which text and why.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brovane::tamrisk {

[[noreturn]] inline void stop_on_library_text(std::string_view what, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(message.size()),
               message.data());
  std::abort();
}

}  // namespace brovane::tamrisk
