/*
 * Turns one sung pitch per call into a shift and a formant factor. A median of three pitches
 * chooses the note, while slower followers of the unfiltered pitch judge the tolerance and split
 * off the vibrato; the desired correction built from them is approached by a one-pole glide. All
 * of this is state carried from call to call, so calls have to come in time order, with dt the
 * real spacing. A restart drops the note and the glide but lets the added vibrato's phase run on,
 * which clear sets to zero.
 */
#include "engine/devices/voice/tune/correction_law.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/devices/voice/smoothstep.hpp"
#include "engine/numeric.hpp"
#include "engine/pitch_class.hpp"

namespace brovane {
namespace {

constexpr float kCorrectionLawTwoPi = 2.0f * std::numbers::pi_v<float>;

float correction_law_unit_clamp(float x) { return std::clamp(x, 0.0f, 1.0f); }

float median3(float a, float b, float c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}


}  // namespace

void CorrectionLaw::clear() {
  has_target = false;
  target = 0;
  shift = 0.0f;
  note_time = 0.0f;
  slow_pitch = trend = vibrato_part = vib_phase = 0.0f;
  pitch_history.fill(std::numeric_limits<float>::quiet_NaN());
  sung = target_pitch = total_shift = 0.0f;
  within_tolerance = false;
}

void CorrectionLaw::restart() {
  has_target = false;
  shift = 0.0f;
  note_time = 0.0f;
  within_tolerance = false;
  pitch_history.fill(std::numeric_limits<float>::quiet_NaN());
}

ShiftAnswer CorrectionLaw::correct(float p, float dt) {
  const CorrectionSettings& s = settings;
  // 1. The sung pitch on the grid, and the median of the last three.
  const float q = p - s.grid_offset;
  // NaN in the first slot marks an empty history; filling all three slots makes the first median
  // equal the first pitch. Later a single stray value is outvoted: 60, 60, 72 still gives 60.
  if (std::isnan(pitch_history[0])) {
    pitch_history.fill(q);
  } else {
    pitch_history = {pitch_history[1], pitch_history[2], q};
  }
  const float med = median3(pitch_history[0], pitch_history[1], pitch_history[2]);

  // 2. Candidate pitch classes.
  const bool midi = s.midi_target && held != nullptr && held->any();
  auto candidate = [&](std::int32_t n) {
    const int c = pitch_class_of(n);
    return midi ? held->per_class[static_cast<std::size_t>(c)] > 0
                : s.note_mask[static_cast<std::size_t>(c)] != NoteState::Off;
  };

  // 3. The nearest candidate within 11 semitones (the lower one on a tie).
  const std::int32_t z = saturating_cast<std::int32_t>(round_half_away(med));
  bool has_best = false;
  std::int32_t best = 0;
  // The 23 notes tried cover each pitch class, so no best note means that no class is allowed at
  // all.
  for (std::int32_t n = z - 11; n <= z + 11; ++n) {
    if (!candidate(n)) continue;
    if (!has_best || std::fabs(med - static_cast<float>(n)) < std::fabs(med - static_cast<float>(best))) {
      best = n;
      has_best = true;
    }
  }

  // 4. Keep the held target unless the best note is clearly nearer.
  bool new_note = false;
  if (has_best) {
    // The 0.15 margin stops flicker between neighbours: with 60 held and 61 free, a median of
    // 60.55 keeps 60 (0.55 against 0.45 + 0.15), while 60.6 moves to 61.
    const bool keep = has_target && candidate(target) &&
                      std::fabs(med - static_cast<float>(target)) <=
                          std::fabs(med - static_cast<float>(best)) + 0.15f;
    new_note = !keep;
  } else {
    new_note = has_target;
  }
  if (new_note) {
    has_target = has_best;
    if (has_best) target = best;
    note_time = 0.0f;
    // The followers restart at the present pitch. The trend is measured from the target, so
    // without this the jump between two notes would leak into the vibrato part.
    slow_pitch = q;
    trend = q - static_cast<float>(has_best ? best : z);
    vibrato_part = 0.0f;
    within_tolerance = false;
  }
  const std::int32_t T = has_target ? target : z;
  const float Tf = static_cast<float>(T);

  // 5.
  note_time += dt;
  slow_pitch += (1.0f - std::exp(-dt / 0.15f)) * (q - slow_pitch);

  // 6. Left as sung.
  const bool as_sung =
      !has_target ||
      (!midi && s.note_mask[static_cast<std::size_t>(pitch_class_of(T))] == NoteState::Bypass) ||
      p < s.range_low - 0.5f || p > s.range_high + 0.5f;

  // 7. Tolerance, with hysteresis.
  const float tol = within_tolerance ? 1.5f * s.tolerance + 0.03f : s.tolerance;
  within_tolerance = s.tolerance > 0.0f && std::fabs(Tf - slow_pitch) <= tol;

  // 8. The singer's vibrato: the part between about 2.5 and 10 Hz.
  trend += (1.0f - std::exp(-kCorrectionLawTwoPi * 2.5f * dt)) * ((q - Tf) - trend);
  vibrato_part += (1.0f - std::exp(-kCorrectionLawTwoPi * 10.0f * dt)) * ((q - Tf - trend) - vibrato_part);

  // 9. Desired correction.
  float desired = 0.0f;
  if (!within_tolerance && !as_sung) {
    // The vibrato counts for nothing in a note's first 60 ms and fully from 210 ms, so the slide
    // into a note is not kept as vibrato.
    const float fade = smoothstep(correction_law_unit_clamp((note_time - 0.06f) / 0.15f));
    const float kept = s.vibrato_keep * std::clamp(fade * vibrato_part, -1.0f, 1.0f);
    desired = (Tf + kept - q) * s.amount;
  }

  // 10. Retune speed: held notes are corrected more slowly with humanize.
  const float sp = s.speed_ms + 300.0f * s.humanize * smoothstep(correction_law_unit_clamp((note_time - 0.12f) / 0.4f));
  // Below half a millisecond the shift jumps, which also keeps a speed of 0 out of the division.
  if (sp >= 0.5f) {
    shift += (1.0f - std::exp(-1000.0f * dt / sp)) * (desired - shift);
  } else {
    shift = desired;
  }
  // The glide only approaches zero, so a tiny remainder is cut to reach exactly no shift.
  if (desired == 0.0f && std::fabs(shift) < 0.0002f) shift = 0.0f;

  // 11. Added vibrato.
  const float phase = vib_phase + dt * s.vib_rate_hz;
  vib_phase = phase - std::floor(phase);
  float added = 0.0f;
  if (s.vib_depth > 0.0f) {
    added = std::sin(kCorrectionLawTwoPi * vib_phase) *
            smoothstep(correction_law_unit_clamp((1000.0f * note_time - s.vib_delay_ms) / 300.0f)) *
            s.vib_depth / 100.0f;
  }

  // 12. Meter values.
  sung = p;
  target_pitch = as_sung ? 0.0f : s.grid_offset + Tf;
  total_shift = shift + added + s.transpose;

  // 13.
  const float follow = s.formant_follow ? std::clamp(std::exp2(total_shift / 12.0f), 0.45f, 2.3f) : 1.0f;
  return {total_shift, std::clamp(s.formant_ratio * follow, 0.5f, 2.0f)};
}

}  // namespace brovane
