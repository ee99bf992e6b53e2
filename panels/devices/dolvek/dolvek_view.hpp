#pragma once
// What the amp matcher's panel knows between frames: the playing rig as read from the
// plug-in's state text (re-read only when that text changed), the rig list rows of the
// last "dolvek_rigs" reply, and the texts that explain a match.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/dolvek/rig/rig_record.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/own_panel.hpp"
#include "panels/ui/geometry.hpp"

namespace brovane {

// The panel's palette.
namespace dv {
inline constexpr Rgba kBackground = Rgba::hex(0x08090B);
inline constexpr Rgba kText = Rgba::hex(0xE4E9EE);
inline constexpr Rgba kMuted = Rgba::hex(0x8B939D);
inline constexpr Rgba kCaption = Rgba::hex(0x585F69);
inline constexpr Rgba kDimCaption = Rgba::hex(0x343941);
inline constexpr Rgba kDivider = Rgba::hex(0x1A1D22);
inline constexpr Rgba kButtonBorder = Rgba::hex(0x2A2F37);
inline constexpr Rgba kAccent = Rgba::hex(0x9CE6EE);
inline constexpr Rgba kWarning = Rgba::hex(0xD9A08A);
}  // namespace dv

enum class RigLearned : std::uint8_t { none, from_di, by_model };

// The playing rig as the panel shows it.
struct RigView {
  std::string key;
  std::string name;
  std::string voicing_name;
  std::vector<float> cab_curve;
  std::string capture_name;
  std::optional<dolvek::Report> report;
  std::optional<std::string> nam_summary;
  std::uint64_t generation = 0;
  std::uint64_t state_hash = 0;
  bool valid = false;
  bool has_target = false;
  bool cab_added = false;
  dolvek::RigInstrument instrument = dolvek::RigInstrument::guitar;
  RigLearned learned = RigLearned::none;
  // How often the state text was read into a rig (for tests and benchmarks).
  std::uint64_t parses = 0;
};

// Brings the view up to date with the snapshot's key and state text: nothing happens
// while the key and the generation stay, a changed generation with the same text costs
// one hash, and only a changed text is read. A text that does not read as a usable rig
// (one object, nothing after it but white space, 60 cabinet values) shows the guitar
// "crunch" starting rig.
void describe_playing_rig(RigView& view, const PanelSnapshot& snapshot, std::uint64_t generation);

// "guitar" or "bass".
std::string_view rig_instrument_word(const RigView& view);

// The title and body that say how the playing amp was obtained.
std::pair<std::string, std::string> explain_rig_match(const RigView& view, std::string_view instrument_word);

// The lines with every " (di)" removed.
std::vector<std::string> format_rig_limits(const std::vector<std::string>& lines);

// "high" from 0.7, "fair" from 0.45, else (a value that is not a number too) "low".
std::string_view confidence_label(double confidence);

// One row of the rig lists.
struct RigRow {
  std::optional<double> score;
  std::string name;
  std::string instrument;
  std::string about;
  bool user = false;
};

// The rows of a "dolvek_rigs" reply: "user_rigs", then "starting_rigs".
std::vector<RigRow> rig_rows_from_reply(const nlohmann::ordered_json& reply);

// One per open editor of the amp matcher.
struct DolvekPanelState final : OwnPanelState {
  std::string track_key;
  std::string save_as;
  RigView rig;
  std::string picker_instrument;
  std::optional<std::vector<RigRow>> rigs;
  float rig_scroll = 0.0f;
  bool rigs_requested = false;
};

}  // namespace brovane
