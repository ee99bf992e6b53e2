/*
 * Wraps a capture in a starting rig whose gain, push, sag and target are zeroed or dropped, then
 * levels it: a synthesised performance is scaled to -24 dB and rendered through the finished rig,
 * and the loudness measured there sets level_db.
 */
#include "engine/devices/dolvek/neural/nam_rig.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/devices/dolvek/dolvek_settings.hpp"
#include "engine/devices/dolvek/excitation.hpp"
#include "engine/devices/dolvek/nam/nam_file.hpp"
#include "engine/devices/dolvek/neural/render_rig.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"

namespace brovane::dolvek {

Rig rig_from_nam_capture(Capture capture, RigInstrument instrument, std::optional<bool> with_cab) {
  Rig rig = starting_rig(instrument, "clean");
  rig.name = capture.name;
  rig.voicing = "linear";
  rig.gain_db = 0.0;
  rig.tight_hz = 15.0;
  rig.push_db = 0.0;
  rig.sag = 0.0;
  rig.low_clean = 0.0;
  rig.report.reset();
  rig.target.reset();
  rig.target_rms = 0.0;
  rig.learned.reset();
  const bool cab = with_cab.value_or(!capture_has_cab(capture));
  if (!cab) rig.cab_db.assign(kCabBands, 0.0f);
  // Has to be 0 during the render below, so that the measurement sees the rig without a level
  // correction.
  rig.level_db = 0.0;
  rig.nam = std::move(capture);

  constexpr float kRate = 48000.0f;
  std::vector<float> excitation = synth_excitation(instrument, kRate);
  const float scale = std::pow(10.0f, (-24.0f - gated_level_db(excitation)) / 20.0f);
  for (float& x : excitation) x *= scale;
  const std::vector<float> out = render_rig(rig, dolvek_default_controls(), excitation, kRate);
  const float level = gated_level_db(out);
  // Aims at -20 dB: a render at -14 gives -6. A level that is not finite falls back to 0.
  rig.level_db = std::isfinite(level) ? std::clamp(-20.0 - static_cast<double>(level), -36.0, 36.0) : 0.0;
  return rig;
}

}  // namespace brovane::dolvek
