#pragma once
// The slicer's recordings folder: every cut from a file keeps a 24-bit WAV copy of the
// range it cut there, named after the file with a random tag, and the state plays that
// copy. Nothing here deletes a recording.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/or_message.hpp"

namespace brovane::snib {

// The 31 characters of a tag: no i, l, o, 0 or 1.
inline constexpr std::string_view kTagAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";

// $BROVANE_SNIBS_DIR as it is (set but empty counts as unset), else the Music folder
// (the working directory without one) / "Brovane" / "Snibs"; none when neither folder
// is known. Creates nothing.
std::optional<std::filesystem::path> snib_recordings_dir();

// Appends `count` characters of kTagAlphabet drawn uniformly from the thread's generator.
void random_letters(std::size_t count, std::string& out);

// `prefix`, "_" and six random characters.
std::string recording_file_tag(std::string_view prefix);

// Every character that is not a letter, not a digit (in the Unicode sense) and not "-"
// becomes "_"; an ill-formed byte sequence counts as one such character.
std::string sanitize_recording_stem(std::string_view text);

// Writes the channels, scaled so their peak is 0.89, as a new 24-bit WAV file in the
// recordings folder named stem + "_snib_" + tag + ".wav" (a taken name draws another
// tag; an existing file is never replaced) and loads it into the recording cache.
// Answers the file's path as text, or the message.
OrMessage<std::string> save_snib_recording(const std::vector<std::vector<float>>& channels, double rate,
                                           std::string_view display_name);

// Whether `path` names a file directly inside the recordings folder (compared after
// resolving links and dots, so no "..", link or separator leads out of it).
bool inside_snib_recordings(std::string_view path);

}  // namespace brovane::snib
