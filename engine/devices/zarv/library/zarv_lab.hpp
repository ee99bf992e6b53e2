#pragma once
// The sound library's lab: named functions of Zarv's engine called with JSON arguments,
// one request line in and one answer line out, for `zarv-lab eval` and the sound design
// that builds on it.
//
// A request is {"fn": name, "args": [...]} ("args" may be left out when empty); the answer
// is {"ok": value} or {"error": message}. A function that returns samples takes a file
// name as its last argument, writes the samples there as little-endian 32-bit floats (a
// spectrum as (re, im) pairs) and answers with its own value.
#include <string>
#include <string_view>

namespace brovane::zarv {

// The answer line (no line feed) to one request line. Never throws.
std::string zarv_lab_eval(std::string_view line) noexcept;

}  // namespace brovane::zarv
