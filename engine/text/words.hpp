#pragma once
// Words of an id-like text.
#include <string>
#include <string_view>
#include <vector>

namespace brovane {

// The pieces between "-" and "_" separators (empty pieces dropped), each with its first
// character upper-cased by the full mapping and the rest kept: "boom-room" gives Boom, Room.
std::vector<std::string> capitalized_words(std::string_view text);

// At most `max_bytes` of a user's text for a message, cut on a character boundary and
// followed by "…" when cut.
std::string quoted_excerpt(std::string_view text, std::size_t max_bytes = 120);

}  // namespace brovane
