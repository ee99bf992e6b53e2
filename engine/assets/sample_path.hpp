#pragma once
// File texts of sample libraries (kits, instruments) as paths inside their folder.
#include <filesystem>
#include <string_view>

#include "engine/or_message.hpp"

namespace brovane {

// `file` with "\" read as "/" (texts made on Windows): an absolute text as it is, a
// relative one normalised lexically and joined to `folder`; "{file}: outside the {what}"
// when the relative text is empty or leaves the folder.
OrMessage<std::filesystem::path> resolve_sample_file(const std::filesystem::path& folder, std::string_view file,
                                                     std::string_view what);

}  // namespace brovane
