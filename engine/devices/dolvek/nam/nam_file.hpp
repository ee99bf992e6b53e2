#pragma once
// A ".nam" file's text read into a Capture the model builder accepts, or the message for
// the user; a capture's one-line summary and whether it already holds a cabinet.
#include <filesystem>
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

// A ".nam" file from the disk: a regular file of at most kMaxCaptureFileBytes (its size is
// checked before it is read), then read_nam_capture. `shown` is the path as the user gave
// it, for the messages, the default name and "file".
OrMessage<Capture> load_nam_file(const std::filesystem::path& path, std::string_view shown);

bool capture_has_cab(const Capture& capture);

std::string describe_nam_model(const Capture& capture);

}  // namespace brovane::dolvek
