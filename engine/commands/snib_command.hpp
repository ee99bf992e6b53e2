#pragma once
// The sample slicer's commands: "snib" cuts a file (or the slicer's own recording again)
// into slices, "snib_slice" edits slices, and the audition note the editor plays for
// "snib_audition".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "engine/or_message.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "snib" and "snib_slice" when the snapshot's plug-in id is "snib".
CommandOutcome run_snib_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// {"cuts": number of slices}.
nlohmann::ordered_json snib_cuts_reply(const snib::State& state);

struct LoadedRange {
  std::vector<std::vector<float>> channels;
  double sample_rate = 0.0;
  std::string name;  // display name: the file name's stem
};

// The file decoded (regular files only), then its range from "start" to "end" (seconds),
// at most 120 s long.
OrMessage<LoadedRange> load_audio_range(const std::string& path, const nlohmann::ordered_json& args);

// The first channel, or the mean of the first two over the shorter one's length.
std::vector<float> mix_to_mono(const std::vector<std::vector<float>>& channels);

// The file name's stem as it is shown: up to the last dot (unless that dot starts the
// name); "Audio" without a file name or for a stem that is not valid UTF-8.
std::string recording_display_name(std::string_view path);

// Edits the slices "slice" lists; on success the snapshot holds the new state text (and
// maybe a new "slice" value). A failure changes nothing.
OrMessage<snib::State> edit_snib_slices(const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

struct SnibAudition {
  int note = 0;
  double seconds = 0.0;
};

// The note and length "snib_audition" plays: "note" (the selected slice's length) or
// "slice" (pad note 36 + slice); none without slices or either key.
std::optional<SnibAudition> snib_audition_note(const PanelSnapshot& snapshot, const nlohmann::ordered_json& args);

}  // namespace brovane
