#pragma once
// Instruments built in memory for the player's tests: every sample a cosine whose
// frequency (a multiple of 100 Hz) tells apart the zone, layer, round robin and output
// that sound; measured on the rendered output by projection over whole cycles.
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/devices/sampled/load/loaded_instrument.hpp"
#include "engine/devices/sampled/player/voice.hpp"

namespace brovane::sampled::player_fixtures {

inline constexpr double kRate = 48000.0;

inline std::shared_ptr<const PcmBuffer> cosine_buffer(double freq, std::size_t frames, float level = 0.5f) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    x[i] = level * static_cast<float>(std::cos(2.0 * std::numbers::pi * freq * static_cast<double>(i) / kRate));
  }
  return std::make_shared<const PcmBuffer>(pcm_from_channels({x}, static_cast<float>(kRate)));
}

// A cosine sample on output 0 (and output 1 at `freq2` when it is above 0).
inline LoadedSample cosine_sample(double freq, std::size_t frames = 48000, double freq2 = 0.0) {
  LoadedSample s;
  s.audio[0] = cosine_buffer(freq, frames);
  if (freq2 > 0.0) s.audio[1] = cosine_buffer(freq2, frames);
  s.end_frame = static_cast<double>(frames);
  return s;
}

// Layer of round robins at the given frequencies.
inline LoadedLayer cosine_layer(std::uint8_t lo, std::uint8_t hi, std::vector<double> freqs, std::uint16_t slot) {
  LoadedLayer l;
  l.vel_lo = lo;
  l.vel_hi = hi;
  l.rr_slot = slot;
  for (double f : freqs) l.samples.push_back(cosine_sample(f));
  return l;
}

inline LoadedZone cosine_zone(std::uint8_t root, std::vector<LoadedLayer> layers, std::uint8_t lo = 0, std::uint8_t hi = 0) {
  LoadedZone z;
  z.root = root;
  z.lo = lo ? lo : root;
  z.hi = hi ? hi : root;
  z.layers = std::move(layers);
  return z;
}

inline LoadedArticulation articulation(std::string id, ArticulationKind kind, std::vector<LoadedZone> zones) {
  LoadedArticulation a;
  a.id = id;
  a.name = id;
  a.kind = kind;
  a.zones = std::move(zones);
  return a;
}

// Fills the tables the loader derives (main list, links, keyswitches).
inline std::shared_ptr<LoadedInstrument> finish(LoadedInstrument inst) {
  inst.main_articulations = main_articulation_indices(inst.articulations);
  inst.legato_links = articulation_links(inst.articulations, ArticulationKind::legato);
  inst.release_links = articulation_links(inst.articulations, ArticulationKind::release);
  inst.noise_links = articulation_links(inst.articulations, ArticulationKind::noise);
  inst.keyswitch_map.fill(-1);
  for (std::size_t a = 0; a < inst.articulations.size(); ++a) {
    if (inst.articulations[a].keyswitch) inst.keyswitch_map[*inst.articulations[a].keyswitch] = static_cast<std::int16_t>(a);
  }
  inst.sample_rate = static_cast<float>(kRate);
  return std::make_shared<LoadedInstrument>(std::move(inst));
}

// One sustain articulation of one zone at root 60 holding one layer at `freq`.
inline std::shared_ptr<LoadedInstrument> single_tone(double freq = 1000.0) {
  LoadedInstrument inst;
  inst.articulations.push_back(articulation("a", ArticulationKind::sustain, {cosine_zone(60, {cosine_layer(1, 127, {freq}, 0)})}));
  return finish(std::move(inst));
}

// The amplitude of the cosine at `freq` in x[from, from + n), n frames of whole cycles.
inline double tone_amplitude(const float* x, std::size_t n, double freq) {
  std::complex<double> acc{};
  for (std::size_t i = 0; i < n; ++i) {
    const double ph = 2.0 * std::numbers::pi * freq * static_cast<double>(i) / kRate;
    acc += static_cast<double>(x[i]) * std::complex<double>(std::cos(ph), -std::sin(ph));
  }
  return 2.0 * std::abs(acc) / static_cast<double>(n);
}

// Renders one voice of the bank alone over n frames.
inline std::vector<float> render_voice(VoiceBank& bank, std::size_t index, const LoadedInstrument& inst, std::size_t n,
                                       std::array<float, 2> gains = {1.0f, 0.0f}, std::vector<float>* right = nullptr) {
  std::vector<float> l(n, 0.0f), r(n, 0.0f);
  sampled_voice_render(bank, index, inst, gains, l.data(), r.data(), n);
  if (right) *right = r;
  return l;
}

}  // namespace brovane::sampled::player_fixtures
