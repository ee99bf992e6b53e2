#pragma once
// A ".nam" file's text read into a Capture the model builder accepts, or the message for
// the user; a capture's one-line summary and whether it already holds a cabinet.
#include <string>
#include <string_view>

#include "engine/devices/dolvek/nam/nam_capture.hpp"
#include "engine/or_message.hpp"

namespace brovane::dolvek {

// Largest ".nam" file read, and the deepest nesting inside one.
inline constexpr std::size_t kMaxCaptureFileBytes = 67108864;
inline constexpr int kMaxCaptureDepth = 64;

// text is the whole file; path gives the default name and "file".
OrMessage<Capture> read_nam_capture(std::string_view text, std::string_view path);

bool capture_has_cab(const Capture& capture);

std::string describe_nam_model(const Capture& capture);

}  // namespace brovane::dolvek
