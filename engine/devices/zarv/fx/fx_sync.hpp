#pragma once
// Tempo divisions in quarter-note beats, as the sync rows name them (off, 4/1 ... 1/32),
// and the beat clock of the tempo-synced units: the song's beat while the transport plays,
// the unit's own counter while it is stopped.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/numeric.hpp"
#include "engine/tempo/tempo_map.hpp"

namespace brovane::zarv {

// Index: off, 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, 1/16t, 1/32.
inline constexpr std::array<float, 16> kFxSyncBeats = {
    0.0f, 16.0f, 8.0f, 4.0f, 2.0f, 4.0f / 3.0f, 1.5f, 1.0f, 2.0f / 3.0f, 0.75f, 0.5f, 1.0f / 3.0f, 0.375f, 0.25f,
    1.0f / 6.0f, 0.125f};

// The integer part of a setting, at most `top` (below 0 or NaN: 0), by comparison.
inline std::size_t fx_whole_index(float setting, std::size_t top) {
  if (!(setting > 0.0f)) return 0;
  return setting < static_cast<float>(top) ? static_cast<std::size_t>(setting) : top;
}

// The entry a setting selects by its integer part (above 15: 15; below 0 or NaN: 0).
inline std::size_t fx_sync_index(float setting) { return fx_whole_index(setting, 15); }
// The beats of a rate setting of the gate and pump, where 0 counts as 1.
inline float fx_rate_beats(float setting) { return kFxSyncBeats[std::max<std::size_t>(fx_sync_index(setting), 1)]; }

// Beats per second of the context's tempo, at least 20 BPM (NaN counts as 20).
inline double fx_beats_per_second(const FxContext& context) {
  const double tempo = context.process.tempo_bpm;
  return (tempo > 20.0 ? tempo : 20.0) / 60.0;  // by comparison: no call into the maths library
}

// The song's beat at a frame (by its tempo map when given).
inline double fx_song_beat(const FxContext& context, std::uint64_t frame) {
  const ProcessContext& p = context.process;
  const double fs = context.sample_rate;
  const double position = static_cast<double>(frame);
  if (p.tempo_map != nullptr) return seconds_to_beat(*p.tempo_map, position / fs);
  return position * (fx_beats_per_second(context) / fs);
}

// The beat at the call's first frame: the song's while the transport plays, else `own`
// (the unit's free-running count).
inline double fx_beat_at_start(const FxContext& context, double own) {
  return context.process.playing ? fx_song_beat(context, context.process.position) : own;
}

// The beat the next call starts at if it follows this one of n frames straight on:
// fx_beat_at_start of that call, with `advanced` the unit's count after this one.
inline double fx_beat_after(const FxContext& context, double advanced, std::size_t n) {
  return context.process.playing ? fx_song_beat(context, context.process.position + n) : advanced;
}

// What the unit keeps after a call that ended at beat `advanced`: 0 while the transport
// plays, so the free count starts from beat 0 when it stops.
inline double fx_beat_kept(const FxContext& context, double advanced) { return context.process.playing ? 0.0 : advanced; }

}  // namespace brovane::zarv
