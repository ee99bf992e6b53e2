#pragma once
// The render a factory preset is levelled and checked on: a fresh synthesizer at 48 kHz in
// 256-frame blocks, 120 BPM with the transport stopped, the map that loading the preset by
// name gives; one note at velocity 100 (36 for a preset tagged "bass", else 60), held 4 s
// in the sustained categories and 1.5 s in the rest, then 2.5 s past the note-off. Its
// BS.1770 integrated loudness is levelled to -18 LUFS, or its sample peak to -1 dBFS when
// that peak would pass -1 dBFS at -18 LUFS.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/dynamics/limiter/level_fit.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane::zarv {

inline constexpr float kPresetRenderRate = 48000.0f;
inline constexpr double kPresetLufs = -18.0;
inline constexpr double kPresetPeakCeilingDb = -1.0;

struct PresetRender {
  std::vector<float> left, right;
  std::uint8_t note = 60;
  std::size_t note_off = 0;  // frame of the note-off
};

// Whether the preset's note is held 4 s (pad, strings, drone, texture, huge, fx).
bool preset_holds_long(std::string_view category);
// The note the preset is played on.
std::uint8_t preset_render_note(const FactoryPreset& preset);

// Renders `patch` (a whole patch map) with the preset's note and hold.
PresetRender render_preset_patch(const ParamMap& patch, const FactoryPreset& preset);
// Loads the preset by name from `bank` as the patch command does, then renders it.
OrMessage<PresetRender> render_factory_preset(const FactoryBank& bank, const FactoryPreset& preset);

LevelMeasure measure_preset_render(const PresetRender& render);

// The level that puts the preset on the loudness or the peak ceiling, searched from `start_db`.
OrMessage<LevelFitResult> fit_preset_level(const FactoryBank& bank, const FactoryPreset& preset, double start_db);

struct CalibrationSummary {
  std::size_t presets = 0, changed = 0, missed = 0;  // missed: not within 0.1 of the goal
};
// Rewrites the level field of every header of the preset text at `path`, through a
// temporary file renamed into place; on any failure the old text stays.
OrMessage<CalibrationSummary> calibrate_preset_file(const std::string& path);

}  // namespace brovane::zarv
