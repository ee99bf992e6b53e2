#pragma once
// Dropped-file lists (text/uri-list) turned into local paths.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brovane::platform {

// The local path of one URI: "file://" with an empty or "localhost" host (either
// case), or "file:/path"; percent-decoded to an absolute path. None for anything
// else: other schemes and hosts, a bad "%" escape, an escaped NUL, raw control
// characters, a query or a fragment.
std::optional<std::string> local_path_from_file_uri(std::string_view uri);

// The local paths of a text/uri-list (lines split at CR LF or LF, "#" lines are
// comments), in order; refused entries are skipped. At most `max_paths` are kept.
std::vector<std::string> local_paths_from_uri_list(std::string_view uri_list,
                                                   std::size_t max_paths = 4096);

}  // namespace brovane::platform
