/*
 * Renders factory presets offline as one held note, measures the result and fits output levels to
 * a loudness goal. A render builds a new synth, loads tables and parameters, then processes
 * fixed-size blocks into two channel buffers. The fit repeats that render for each level it tries,
 * and the file calibration runs one fit per preset and rewrites the header lines. Failures travel
 * back as messages, and the file is replaced only after all fits have succeeded.
 */
#include "engine/devices/zarv/library/preset_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "engine/devices/dynamics/limiter/integrated_loudness.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"
#include "engine/text/unicode.hpp"
#include "platform/files.hpp"

namespace brovane::zarv {
namespace {

// Both the size passed to `zarv_prepare` and the loop step, so no block is larger than the synth
// was prepared for.
constexpr std::uint32_t kPresetRenderBlock = 256;
constexpr std::uint8_t kPresetRenderVelocity = 100;
constexpr double kPresetTailSeconds = 2.5;

std::size_t preset_render_frames(double seconds) { return static_cast<std::size_t>(seconds * kPresetRenderRate); }

}  // namespace

// Matches the exact, lower-case category. It decides whether the note is held for 4 seconds or
// 1.5.
bool preset_holds_long(std::string_view category) {
  for (std::string_view c : {"pad", "strings", "drone", "texture", "huge", "fx"}) {
    if (category == c) return true;
  }
  return false;
}

// Presets tagged "bass" play MIDI note 36, two octaves below the middle C (60) used for the
// others.
std::uint8_t preset_render_note(const FactoryPreset& preset) {
  return std::find(preset.tags.begin(), preset.tags.end(), "bass") != preset.tags.end() ? 36 : 60;
}

// Starts from a new synth on each call, so no voice or effect tail from an earlier render leaks
// into the measurement.
PresetRender render_preset_patch(const ParamMap& patch, const FactoryPreset& preset) {
  ZarvSynth synth = new_zarv_synth();
  zarv_prepare(synth, kPresetRenderRate, kPresetRenderBlock);
  // The patch's tables arrive before its map, as the host bridge delivers them.
  ZarvTableMessage tables;
  zarv_fill_table_message(tables, patch);
  zarv_take_tables(synth, tables);
  zarv_set_params(synth, patch);

  PresetRender out;
  out.note = preset_render_note(preset);
  out.note_off = preset_render_frames(preset_holds_long(preset.category) ? 4.0 : 1.5);
  // 1.5 s held plus the tail makes 4 s in all; long categories come to 6.5 s.
  const std::size_t frames = out.note_off + preset_render_frames(kPresetTailSeconds);
  out.left.assign(frames, 0.0f);
  out.right.assign(frames, 0.0f);
  for (std::size_t at = 0; at < frames; at += kPresetRenderBlock) {
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(kPresetRenderBlock, frames - at));
    MidiEvent event{};
    ProcessContext context;
    if (at == 0) event = MidiEvent{0, 0x90, out.note, kPresetRenderVelocity, 3};
    // With `note_off` at 1000, the block starting at 768 sends it at offset 232. There is room for
    // one event per block, so the hold must outlast the first block or the note-off would replace
    // the note-on.
    if (out.note_off >= at && out.note_off < at + n) {
      event = MidiEvent{static_cast<std::uint32_t>(out.note_off - at), 0x80, out.note, 0, 3};
    }
    // A zero status means that no event was set. The span points at a local, so it is valid for
    // this block's call only.
    if (event.status != 0) context.events = std::span<const MidiEvent>(&event, 1);
    context.sample_rate = kPresetRenderRate;
    context.tempo_bpm = 120.0;
    context.playing = false;
    zarv_process(synth, out.left.data() + at, out.right.data() + at, n, context);
  }
  return out;
}

OrMessage<PresetRender> render_factory_preset(const FactoryBank& bank, const FactoryPreset& preset) {
  ParamMap patch;
  const OrMessage<const FactoryPreset*> base = read_json_patch(bank, patch, nlohmann::ordered_json{{"preset", preset.name}});
  if (!base) return OrMessage<PresetRender>::failure(base.message());
  return OrMessage<PresetRender>::success(render_preset_patch(patch, preset));
}

LevelMeasure measure_preset_render(const PresetRender& render) {
  float peak = 0.0f;
  // Sample peak over both channels; the right one must be as long as the left.
  for (std::size_t i = 0; i < render.left.size(); ++i) peak = std::max({peak, std::fabs(render.left[i]), std::fabs(render.right[i])});
  return LevelMeasure{integrated_loudness(render.left, render.right, kPresetRenderRate),
                      20.0 * std::log10(std::max(double{peak}, 1e-12))};
}

// The patch is read once, then each trial overwrites its "level_db" and renders the whole preset
// again, so the cost grows with the number of trials.
OrMessage<LevelFitResult> fit_preset_level(const FactoryBank& bank, const FactoryPreset& preset, double start_db) {
  ParamMap patch;
  const OrMessage<const FactoryPreset*> base = read_json_patch(bank, patch, nlohmann::ordered_json{{"preset", preset.name}});
  if (!base) return OrMessage<LevelFitResult>::failure(base.message());
  return OrMessage<LevelFitResult>::success(fit_output_level(
      [&](double level_db) {
        patch.insert_or_assign("level_db", level_db);
        return measure_preset_render(render_preset_patch(patch, preset));
      },
      LevelGoal{kPresetLufs, -36.0, 24.0, kPresetPeakCeilingDb, 0.1}, start_db));
}

OrMessage<CalibrationSummary> calibrate_preset_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return OrMessage<CalibrationSummary>::failure("cannot read " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Parsed before any rendering, so a malformed file fails early and stays untouched.
  OrMessage<std::vector<FactoryPreset>> parsed = parse_factory_presets(text);
  if (!parsed) return OrMessage<CalibrationSummary>::failure(parsed.message());
  FactoryBank bank{std::move(parsed.value()), {}};

  std::string out;
  CalibrationSummary summary;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + at, end - at);
    at = end;
    const bool lf = line.ends_with('\n');
    if (lf) line.remove_suffix(1);
    // Lines that do not begin with '=' are copied unchanged, including a last line without a
    // newline.
    if (!trim_unicode_whitespace(line).starts_with('=')) {
      out.append(line);
      if (lf) out += '\n';
      continue;
    }
    // The nth '=' line is paired with the nth parsed preset, so parser and loop must agree on what
    // a header is; with too few presets `at` throws.
    const FactoryPreset& p = bank.presets.at(summary.presets++);
    const auto level = p.params.find("level_db");
    // Starts from the preset's own level, or from -6 dB if it sets none.
    const OrMessage<LevelFitResult> fit = fit_preset_level(bank, p, level != p.params.end() ? level->second : -6.0);
    if (!fit) return OrMessage<CalibrationSummary>::failure(p.name + ": " + fit.message());
    // A missed goal is only counted; the level found is still written.
    if (!fit.value().within) ++summary.missed;
    const std::string rewritten = header_with_level(line, fit.value().level_db);
    if (rewritten != line) ++summary.changed;
    out += rewritten;
    if (lf) out += '\n';
  }
  // With no changed header the file is not written at all.
  if (summary.changed > 0) {
    if (const auto failure = platform::replace_file(path, out)) {
      return OrMessage<CalibrationSummary>::failure("could not write " + failure->path.string() + ": " + failure->reason);
    }
  }
  return OrMessage<CalibrationSummary>::success(summary);
}

}  // namespace brovane::zarv
