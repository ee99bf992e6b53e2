/*
 * Small helpers that turn the context, meter tap and parameter rows into plain numbers a panel can
 * draw with. Missing or non-finite input gives a fixed fallback rather than an error.
 * read_row_values and row_value_map both follow the device spec's row order, so an array filled by
 * the first can go to the second or to space_picture_stamp.
 */
#include "panels/devices/space/space_panel_parts.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/tempo/tempo_map.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/frames.hpp"

namespace brovane {

double space_panel_tempo(const FxContext* musical, double position_s) {
  double tempo = 120.0;
  if (musical != nullptr) {
    const TempoMap map = build_tempo_map(musical->tempo, musical->time_signature_num, musical->time_signature_den,
                                         musical->tempo_points, musical->meter_changes);
    tempo = tempo_at(map, position_s);
  }
  if (!std::isfinite(tempo)) tempo = 120.0;
  // The finite check has to come first, since std::max would let a NaN through.
  return std::max(tempo, kSpaceLowestTempo);
}

float space_readout(const MeterTap* tap, bool live, std::size_t slot) {
  if (tap == nullptr || !live || slot >= kLevelSlots) return 0.0f;
  return finite_or_zero(tap->level(slot));
}

// Walks back from the write count. Masking with length - 1 wraps the index only when the ring
// length is a power of two: with count 10 and length 8, the newest value is in slot 9 & 7 = 1.
float newest_peak_db(const MeterTap& tap, std::size_t lane) {
  if (lane >= tap.lane_count()) return -140.0f;
  const MeterRing& ring = tap.lane(lane);
  const std::uint64_t count = ring.write_count();
  const std::uint64_t n = std::min<std::uint64_t>(count, std::min<std::size_t>(4, ring.length()));
  float peak = 0.0f;
  for (std::uint64_t i = 1; i <= n; ++i) {
    const auto slot = static_cast<std::size_t>((count - i) & (ring.length() - 1));
    peak = std::max(peak, std::fabs(finite_or_zero(ring.at(slot))));
  }
  // The 1e-7 floor avoids the log of zero and equals -140 dB, so silence reads the same as a
  // missing lane.
  return 20.0f * std::log10(std::max(peak, 1e-7f));
}

void read_row_values(EditorSurface& editor, std::string_view device, std::span<double> out) {
  const BuiltinSpec* spec = find_builtin_spec(device);
  if (spec == nullptr) return;
  // Stops at the shorter of the two lists; further slots, or all of them for an unknown device,
  // keep what the caller put there.
  for (std::size_t i = 0; i < spec->params.size() && i < out.size(); ++i) out[i] = editor.get_param(spec->params[i].id);
}

ParamMap row_value_map(std::string_view device, std::span<const double> values) {
  ParamMap m;
  const BuiltinSpec* spec = find_builtin_spec(device);
  if (spec == nullptr) return m;
  for (std::size_t i = 0; i < spec->params.size() && i < values.size(); ++i) {
    m.insert_or_assign(std::string(spec->params[i].id), values[i]);
  }
  return m;
}

Ui clipped_ui(Ui& ui, const Rect& clip) { return Ui(ui.context(), ui.id(), ui.rect(), ui.painter().with_clip(clip)); }

std::uint64_t space_picture_stamp(std::span<const double> values, double tempo_bpm, double extra, const Rect& graph,
                                  bool grey) {
  std::vector<std::uint64_t> words;
  words.reserve(values.size() + 2);
  // Bit patterns catch even the smallest change in a value, and their order counts, so callers
  // must pass values in a fixed order.
  for (double v : values) words.push_back(std::bit_cast<std::uint64_t>(v));
  words.push_back(std::bit_cast<std::uint64_t>(tempo_bpm));
  words.push_back(std::bit_cast<std::uint64_t>(extra));
  return hash_panel_id(words, graph, grey ? 1u : 0u);
}

}  // namespace brovane
