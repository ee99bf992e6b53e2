/*
 * Turns dropped-file lists into local paths. The list function cuts the text into lines and hands
 * each candidate to the single-URI parser, which checks scheme and host, then percent-decodes the
 * rest. A refusal there costs only that one entry, so the other files of a drop still come
 * through.
 */
#include "platform/window/uri_list.hpp"

namespace brovane::platform {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> local_path_from_file_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() || !equals_ignoring_case(uri.substr(0, scheme.size()), scheme)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(scheme.size());
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_case(host, "localhost")) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;

  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    const auto byte = static_cast<unsigned char>(c);
    // These checks see raw bytes only; an escaped "%23" still puts a '#' into the path.
    if (byte < 0x20 || byte == 0x7f || c == '?' || c == '#') return std::nullopt;
    if (c != '%') {
      path.push_back(c);
      continue;
    }
    // Both digits must exist: "/%4" has size 3 and i + 2 is 3, so it is refused.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = hex_value(rest[i + 1]);
    const int lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const int value = hi * 16 + lo;
    // A NUL would cut the path short wherever it is used as a C string.
    if (value == 0) return std::nullopt;
    path.push_back(static_cast<char>(value));
    i += 2;
  }
  return path;
}

std::vector<std::string> local_paths_from_uri_list(std::string_view uri_list, std::size_t max_paths) {
  std::vector<std::string> paths;
  // Only accepted paths count towards the limit; comments and refused lines do not.
  while (!uri_list.empty() && paths.size() < max_paths) {
    const std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = local_path_from_file_uri(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace brovane::platform
