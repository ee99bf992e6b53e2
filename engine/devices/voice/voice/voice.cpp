/*
 * Wraps a pitch corrector with drive, a dry/wet mix and output trim. Each block is first copied
 * into dry rings, then corrected in place, and the post stage blends it with dry sound read back
 * by the corrector's latency. Settings are translated into a fixed map of corrector parameters,
 * while drive, mix and trim become glide targets. Preparing sizes the rings and must come before
 * processing; longer blocks are split to fit them.
 */
#include "engine/devices/voice/voice/voice.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "engine/devices/voice/key_scale.hpp"
#include "engine/devices/voice/voice/voice_drive_kernels.hpp"
#include "engine/devices/voice/voice/voice_settings.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// The full set of ids the tune map may hold. voice_put uses the result of find() without a check,
// so an id written there must be listed here.
constexpr std::string_view kTuneKeys[] = {
    "hard_tune", "voice",   "key",     "scale",   "follow_project", "_pkey",  "_pscale",
    "speed_ms",  "humanize", "vibrato", "amount",  "tolerance",      "transpose", "detune",
    "formant",   "mix",     "mode",    "note_c",  "note_cs",        "note_d", "note_ds",
    "note_e",    "note_f",  "note_fs", "note_g",  "note_gs",        "note_a", "note_as",
    "note_b"};
static_assert(std::size(kTuneKeys) == 29);

constexpr std::size_t kRun = 64;  // frames per post-stage pass
constexpr float kQuantizeSpeedMs = 12.0f;
constexpr double kDryRingSeconds = 0.025;  // more than the longest look-ahead
constexpr std::uint64_t kMinDryRing = 4096;

// Rewrites a key the map already holds; the map never grows after construction.
void voice_put(ParamMap& map, std::string_view id, double value) { map.find(id)->second = value; }

// Clamps before rounding, so the cast to int stays within range.
int round_choice(float v, int lo, int hi) {
  return static_cast<int>(std::round(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi))));
}

// With no drive, full wet and unity trim, present and target, the post stage would change
// nothing and is skipped: the output is the correction's, bit for bit. It is asked before
// every frame, not once a block, so that where blocks end never shows in the output.
bool post_stage_idle(const VoiceEffect& v) {
  // Both target and present value are tested, so a glide on its way back to neutral keeps the
  // stage running until it has nearly arrived.
  const bool runs = v.drive_db.target > 0.0f || v.drive_db.value > kernels::kDriveFloorDb ||
                    v.wet.target < 1.0f || v.wet.value < 0.999999f ||
                    std::fabs(v.output_gain.target - 1.0f) > 1e-6f ||
                    std::fabs(v.output_gain.value - 1.0f) > 1e-6f;
  return !runs;
}

// The glides of up to `m` frames, stopping early at a frame that starts idle (which the
// first one never is). `drive_steady` tells whether the drive held one value throughout.
struct GlideRun {
  float drive[kRun];
  float wet[kRun];
  float gain[kRun];
  std::size_t frames;
  bool drive_steady;
};

void glide_run(VoiceEffect& v, std::size_t m, GlideRun& run) {
  // Nothing is moving, so the caller's idle check holds for the whole run and constant arrays will
  // do.
  if (v.drive_db.settled() && v.wet.settled() && v.output_gain.settled()) {
    std::fill(run.drive, run.drive + m, v.drive_db.value);
    std::fill(run.wet, run.wet + m, v.wet.value);
    std::fill(run.gain, run.gain + m, v.output_gain.value);
    run.frames = m;
    run.drive_steady = true;
    return;
  }
  const float drive_before = v.drive_db.value;
  std::size_t j = 0;
  for (; j < m; ++j) {
    // The caller has tested the first frame already; testing it again would only repeat that.
    if (j > 0 && post_stage_idle(v)) break;
    run.drive[j] = v.drive_db.step();
    run.wet[j] = v.wet.step();
    run.gain[j] = v.output_gain.step();
  }
  run.frames = j;
  // Starting on the target and ending settled means that no step changed the drive, so one set of
  // coefficients fits the run.
  run.drive_steady = drive_before == v.drive_db.target && v.drive_db.settled();
}

// out = ((w - d) wet + d) gain, four frames at a time.
void mix_with_dry(float* w, const float* dry, const float* wet, const float* gain,
                  std::size_t n) {
  using namespace simd;
  // The helpers are given i and n because the last group may have fewer than four frames.
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 d = load_at(dry, i, n);
    store_at(w, i, n, ((load_at(w, i, n) - d) * load_at(wet, i, n) + d) * load_at(gain, i, n));
  }
}

void post_stage(VoiceEffect& v, float* left, float* right, std::size_t n) {
  // Works as a modulo only because voice_prepare makes the ring length a power of two.
  const std::size_t mask = v.dry_left.size() - 1;
  // Adding size minus latency steps back without going below zero: with size 4096 and latency 100,
  // position 10 gives 10 + 3996 = 4006, which is 100 frames earlier in the ring.
  const std::size_t back = v.dry_left.size() - static_cast<std::size_t>(v.latency);
  GlideRun run;
  float gain[kRun], makeup[kRun], blend[kRun], dry[kRun];
  std::size_t i = 0;
  // When the stage turns idle part-way, the remaining frames keep the corrector's output as it is.
  while (i < n && !post_stage_idle(v)) {
    glide_run(v, std::min(kRun, n - i), run);
    const std::size_t c = run.frames;
    if (run.drive_steady) {
      // A steady drive needs its coefficients computed once; the first entries are then copied
      // over the run.
      kernels::drive_coefficients_scalar(run.drive, gain, makeup, blend, 1);
      std::fill(gain + 1, gain + c, gain[0]);
      std::fill(makeup + 1, makeup + c, makeup[0]);
      std::fill(blend + 1, blend + c, blend[0]);
    } else {
      kernels::drive_coefficients(run.drive, gain, makeup, blend, c);
    }
    const std::size_t first = static_cast<std::size_t>(v.dry_pos) + i + back;
    for (int ch = 0; ch < 2; ++ch) {
      float* w = (ch == 0 ? left : right) + i;
      const std::vector<float>& ring = ch == 0 ? v.dry_left : v.dry_right;
      // process_block has already written the whole block into the ring, so the read is valid even
      // where the latency is shorter than the block.
      for (std::size_t j = 0; j < c; ++j) dry[j] = ring[(first + j) & mask];
      kernels::drive_block(w, gain, makeup, blend, w, c, ch == 0 ? v.prev_left : v.prev_right);
      // The mix follows the drive, so the dry sound stays undriven, while the gain applies to
      // both.
      mix_with_dry(w, dry, run.wet, run.gain, c);
    }
    i += c;
  }
}

void process_block(VoiceEffect& v, float* left, float* right, std::size_t n,
                   const ProcessContext& context) {
  const std::size_t mask = v.dry_left.size() - 1;
  const std::size_t pos = static_cast<std::size_t>(v.dry_pos);
  // The dry copy must be taken before tune_process, which is handed these same buffers.
  for (std::size_t i = 0; i < n; ++i) {
    v.dry_left[(pos + i) & mask] = left[i];
    v.dry_right[(pos + i) & mask] = right[i];
  }
  tune_process(v.tune, std::span<float>(left, n), std::span<float>(right, n), context);
  if (!post_stage_idle(v)) post_stage(v, left, right, n);
  // Advances even when the post stage was skipped, so the dry history is complete as soon as the
  // mix moves below 1.
  v.dry_pos = (pos + n) & mask;
}

}  // namespace

// The tune map must be filled before voice_set_params, which can only rewrite existing keys. The
// row defaults then give valid settings before any parameters arrive.
VoiceEffect::VoiceEffect() : rows(voice_rows()) {
  for (std::string_view id : kTuneKeys) tune_params.emplace(id, 0.0);
  ParamMap defaults;
  for (const ParamSpec& row : rows) defaults.emplace(row.id, row.default_value);
  voice_set_params(*this, defaults);
}

void voice_prepare(VoiceEffect& v, float sample_rate, std::uint32_t max_block) {
  v.sample_rate = sample_rate;
  tune_prepare(v.tune, sample_rate);
  tune_set_params(v.tune, v.tune_params);
  v.latency = tune_latency(v.tune);
  const std::uint64_t reach =
      saturating_cast<std::uint64_t>(std::trunc(kDryRingSeconds * static_cast<double>(sample_rate)));
  const std::uint64_t block = std::max<std::uint64_t>(max_block, 1);
  // At 48000 Hz the reach is 1200 frames. A block of 512 needs 1712, rounded up to 2048 and raised
  // to the 4096 minimum; a block of 4096 needs 5296, which gives 8192.
  const std::uint64_t length = std::max(std::bit_ceil(reach + block), kMinDryRing);
  v.dry_left.assign(length, 0.0f);
  v.dry_right.assign(length, 0.0f);
  // A block of this size still leaves `reach` older frames in the ring that its own writes do not
  // cover: 4096 - 1200 = 2896.
  v.block_limit = length - reach;
  // A glide with a 20 ms time constant, stepped once per frame; the limit of 1 prevents division
  // by zero at very low rates.
  const float coeff = 1.0f - std::exp(-1.0f / std::max(0.02f * sample_rate, 1.0f));
  v.drive_db.coeff = v.wet.coeff = v.output_gain.coeff = coeff;
  // Comes last, so that the resized rings, the corrector and the glides start from a cleared state
  // together.
  voice_reset(v);
}

void voice_set_params(VoiceEffect& v, const ParamMap& params) {
  const VoiceSettings s = read_voice_settings(params, v.rows);
  ParamMap& t = v.tune_params;
  const float pitch = std::clamp(s.pitch, -12.0f, 12.0f);
  const bool quantize = s.quantize > 0.5f;
  const bool robot = s.robot > 0.5f;
  const bool corrects = quantize || robot;
  // A map without a project key keeps the last one received, so a partial update does not lose it.
  if (auto it = params.find("_pkey"); it != params.end()) {
    v.project_key = it->second;
    v.project_scale = param_or(params, "_pscale", 2.0);
  }
  voice_put(t, "_pkey", v.project_key);
  voice_put(t, "_pscale", v.project_scale);
  voice_put(t, "voice", s.voice);
  voice_put(t, "mode", s.mode);
  voice_put(t, "transpose", pitch);
  voice_put(t, "formant", std::clamp(s.formant, -12.0f, 12.0f));
  // The corrector runs fully wet because dry and wet are blended in post_stage, where the drive
  // sits between them.
  voice_put(t, "mix", 1.0);
  voice_put(t, "tolerance", 0.0);
  voice_put(t, "humanize", 0.0);
  // With correction on, detune is the negated transposition in cents: a pitch of 3 gives transpose
  // 3 and detune -300.
  voice_put(t, "detune", corrects ? -100.0 * pitch : 0.0);
  voice_put(t, "amount", corrects ? 1.0 : 0.0);
  voice_put(t, "hard_tune", robot ? 1.0 : 0.0);
  // Only quantize without robot takes time to reach the note; the other cases use speed 0.
  voice_put(t, "speed_ms", robot || !quantize ? 0.0 : kQuantizeSpeedMs);
  voice_put(t, "vibrato", robot ? 0.0 : 1.0);
  if (robot) {
    // One note of the custom scale; the key stays as it was.
    voice_put(t, "follow_project", 0.0);
    voice_put(t, "scale", kCustomScale);
    const int note = round_choice(s.robot_note, 0, 11);
    for (int k = 0; k < 12; ++k) voice_put(t, kNoteParamIds[static_cast<std::size_t>(k)], k == note ? 1.0 : 0.0);
  } else {
    voice_put(t, "follow_project", s.follow_project);
    voice_put(t, "key", s.key);
    // Stops one below the custom scale, which is used only by the robot branch.
    voice_put(t, "scale", round_choice(s.scale, 0, kCustomScale - 1));
  }
  // Applied once the map is complete. The latency is read again afterwards because post_stage uses
  // it to line up the dry sound.
  tune_set_params(v.tune, t);
  v.latency = tune_latency(v.tune);
  v.drive_db.target = std::clamp(s.drive_db, 0.0f, 36.0f);
  v.wet.target = std::clamp(s.mix, 0.0f, 1.0f);
  v.output_gain.target = std::pow(10.0f, s.output_db / 20.0f);
}

void voice_reset(VoiceEffect& v) {
  tune_reset(v.tune);
  std::fill(v.dry_left.begin(), v.dry_left.end(), 0.0f);
  std::fill(v.dry_right.begin(), v.dry_right.end(), 0.0f);
  v.dry_pos = 0;
  v.prev_left = v.prev_right = 0.0f;
  // Glides jump to their targets, so playback after a reset does not begin with a fade from old
  // values.
  for (VoiceGlide* g : {&v.drive_db, &v.wet, &v.output_gain}) g->value = g->target;
}

void voice_process(VoiceEffect& v, std::span<float> left, std::span<float> right,
                   const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  const std::size_t limit = static_cast<std::size_t>(v.block_limit);
  // A block longer than the rings allow goes through in parts; the events with the first.
  ProcessContext rest = context;
  rest.events = {};
  std::size_t start = 0;
  // Runs at least once, so an empty block still passes its events to the corrector.
  do {
    const std::size_t m = std::min(limit, n - start);
    // Later parts carry their own start position but no events, since repeating the events would
    // trigger them twice.
    rest.position = context.position + start;
    process_block(v, left.data() + start, right.data() + start, m, start == 0 ? context : rest);
    start += m;
  } while (start < n);
}

}  // namespace brovane
