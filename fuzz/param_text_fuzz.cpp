// Fuzz target: a parameter text as a host's text entry hands it over. The first two
// bytes choose the device (plug-in table row) and the parameter; the rest, up to a NUL,
// is the text. Eight more bytes after a NUL are read as a value for the text of a value.
//
// Beyond not crashing: a value read from a text lies in the parameter's range (whole
// when stepped), its text reads back, and text to value to text to value is stable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "clap-plugins/params.hpp"
#include "engine/text/unicode.hpp"

namespace {

void check_value(const brovane::ClapParamList& list, std::size_t index, double v) {
  const brovane::ClapParam& p = list.params[index];
  if (!std::isfinite(v) || v < p.min || v > p.max) std::abort();
  if (p.stepped() && v != std::round(v)) std::abort();
}

void check_round_trip(const brovane::ClapParamList& list, std::size_t index, double v) {
  const std::string t1 = brovane::param_value_text(list, index, v);
  if (t1.empty() || !brovane::is_valid_utf8(t1)) std::abort();
  const auto v1 = brovane::parse_param_text(list, index, t1);
  if (!v1) std::abort();
  check_value(list, index, *v1);
  const auto v2 = brovane::parse_param_text(list, index, brovane::param_value_text(list, index, *v1));
  if (!v2 || *v2 != *v1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto lists = brovane::build_all_param_lists();
  if (size < 2) return 0;
  const brovane::ClapParamList& list = lists[data[0] % lists.size()];
  if (list.params.empty()) return 0;
  const std::size_t index = data[1] % list.params.size();
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t nul = rest.find('\0');
  const std::string_view text = rest.substr(0, nul);

  // The host's text reaches the parser only when it is UTF-8 (the extension refuses the rest).
  if (brovane::is_valid_utf8(text)) {
    if (const auto v = brovane::parse_param_text(list, index, text)) {
      check_value(list, index, *v);
      check_round_trip(list, index, *v);
    }
  }
  if (nul != std::string_view::npos && rest.size() - nul - 1 >= sizeof(double)) {
    double v = 0.0;
    std::memcpy(&v, rest.data() + nul + 1, sizeof v);
    check_round_trip(list, index, v);
  }
  return 0;
}
