/*
 * Builds the add request, sends it without waiting, and collects the answer when a later call
 * finds one. Sending and collecting share the key kEqBandAdd, which is how a reply finds its way
 * back to this code.
 */
#include "panels/devices/eq/eq_add_band.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "panels/devices/eq/eq_graph_map.hpp"

namespace brovane {
namespace {
// Indexed by the same number that is cast to EqBandType, so the order must follow the enum.
constexpr std::array<const char*, 8> kTypeNames = {"bell",     "low_shelf", "high_shelf", "low_cut",
                                                   "high_cut", "notch",     "band_pass",  "tilt"};
}  // namespace

nlohmann::json eq_add_band_args(std::string_view target, const PanelSnapshot& snapshot, std::uint8_t type,
                                double freq, double gain) {
  // Types above 7 become 7, which keeps the name lookup in range.
  const std::uint8_t t = std::min<std::uint8_t>(type, 7);
  const auto kind = static_cast<EqBandType>(t);
  nlohmann::json args = nlohmann::json::object();
  args["freq"] = std::isfinite(freq) ? nlohmann::json(eq_snap_freq(freq)) : nlohmann::json(nullptr);
  if (eq_type_takes_gain(kind)) {
    // Held first, then rounded to tenths: 3.27 becomes 3.3 and 42 becomes 30.
    args["gain"] = std::isfinite(gain) ? nlohmann::json(std::round(std::clamp(gain, -30.0, 30.0) * 10.0) / 10.0)
                                       : nlohmann::json(nullptr);
  }
  args["plugin"] = snapshot.scope;
  if (eq_type_is_cut(kind)) args["slope"] = 24;
  args["target"] = std::string(target);
  args["type"] = kTypeNames[t];
  return args;
}

void eq_add_band(EditorSurface& editor, std::string_view target, const PanelSnapshot& snapshot, std::uint8_t type,
                 double freq, double gain) {
  editor.run_command_async(kEqBandAdd, kEqBandAdd, eq_add_band_args(target, snapshot, type, freq, gain));
}

void eq_take_add_reply(EditorSurface& editor, EqPanelState& state) {
  std::optional<CommandReply> reply = editor.take_reply(kEqBandAdd);
  if (!reply) return;
  if (!reply->ok()) {
    editor.set_status(reply->message(), true);
    return;
  }
  const nlohmann::ordered_json& v = reply->value();
  // Cleared before the value is examined, so an unusable reply leaves nothing selected, while a
  // failed request returned earlier and keeps the old selection.
  state.selected.reset();
  if (!v.is_object()) return;
  const auto it = v.find("band");
  if (it == v.end() || !it->is_number()) return;
  const double n = it->get<double>();
  // Band numbers start at 1 and the selection at 0: 5 selects index 4, and 2.5 is ignored.
  if (n >= 1.0 && n <= 24.0 && std::floor(n) == n) state.selected = static_cast<std::size_t>(n) - 1;
}

}  // namespace brovane
