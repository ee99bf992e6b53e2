/*
 * Reduces a preset render to a few comparable figures and measures how far two renders lie apart,
 * next to a fixed table of expected presets and two readers of the actual bank. features splits
 * the render into mid and side, sends both through power_spectrum, and derives band levels, stereo
 * balance, a loudness curve and the strongest partial. distance then compares the first three and
 * leaves the other fields to be checked on their own. present and parents_in_text read the
 * embedded bank rather than the table, so the one can be held against the other.
 */
#pragma once
// Shared by the factory bank tests: the listing the bank follows, the presets present and
// their parents in the shipped text, and what the render checks read of one calibration render.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/preset_render.hpp"

namespace brovane::zarv {
namespace factory_bank_test {

struct Listed {
  const char* name;
  const char* category;
  const char* parent;  // "" when it starts from the initial patch
};

// A parent is the name of another row, which stands above its child and may belong to another
// category: Tremolo Keys in funk starts from Electric Piano in keys. Parents can chain, as Phase
// Clav, Dry Clav, Wah Clav. Renaming a row means changing the rows that name it as parent too.
inline constexpr Listed kListing[] = {
    {"Sub Sine", "bass", ""},
    {"808 Long", "bass", ""},
    {"808 Punchy", "bass", "808 Long"},
    {"Reese", "bass", ""},
    {"Reese Wide", "bass", ""},
    {"Growl", "bass", ""},
    {"Wobble", "bass", ""},
    {"Acid Line", "bass", ""},
    {"Pluck Bass", "bass", ""},
    {"Ladder Bass", "bass", ""},
    {"FM Bass", "bass", ""},
    {"Square Sub", "bass", ""},
    {"Rubber Bass", "bass", ""},
    {"Neuro Bass", "bass", ""},
    {"Deep House Bass", "bass", ""},
    {"Distorted Bass", "bass", ""},
    {"Fretless", "bass", ""},
    {"Donk", "bass", ""},
    {"Sync Bass", "bass", ""},
    {"Tube Sub", "bass", ""},
    {"Classic Saw Lead", "lead", ""},
    {"Square Lead", "lead", ""},
    {"Sync Lead", "lead", ""},
    {"Soft Sine Lead", "lead", ""},
    {"Pluck Lead", "lead", ""},
    {"Trance Lead", "lead", ""},
    {"Portamento Lead", "lead", ""},
    {"Vowel Lead", "lead", ""},
    {"FM Lead", "lead", ""},
    {"Distorted Lead", "lead", ""},
    {"Chiptune Lead", "lead", ""},
    {"Laser Lead", "lead", ""},
    {"Detuned Fifths", "lead", ""},
    {"Whistle", "lead", ""},
    {"Wide Supersaw", "supersaw", ""},
    {"Supersaw Lead", "supersaw", ""},
    {"Supersaw Pluck", "supersaw", ""},
    {"Supersaw Pad", "supersaw", ""},
    {"Hoover", "supersaw", ""},
    {"Dark Supersaw", "supersaw", ""},
    {"Supersaw Stab", "supersaw", ""},
    {"Future Chords", "supersaw", ""},
    {"Clean Pluck", "pluck", ""},
    {"Moving Pluck", "pluck", ""},
    {"Glass Pluck", "pluck", ""},
    {"Marimba", "pluck", ""},
    {"Kalimba", "pluck", ""},
    {"Pizzicato", "pluck", ""},
    {"Synth Guitar", "pluck", ""},
    {"Koto", "pluck", ""},
    {"Dream Pluck", "pluck", ""},
    {"Hard Pluck", "pluck", ""},
    {"Bell Pluck", "pluck", ""},
    {"Steel Drum", "pluck", ""},
    {"Electric Piano", "keys", ""},
    {"Reed Piano", "keys", ""},
    {"DX Piano", "keys", ""},
    {"Synth Piano", "keys", ""},
    {"House Organ", "keys", ""},
    {"Rock Organ", "keys", ""},
    {"Pipe Organ", "keys", ""},
    {"Clav", "keys", ""},
    {"Toy Piano", "keys", ""},
    {"Lofi Keys", "keys", ""},
    {"Warm Pad", "pad", ""},
    {"Evolving Pad", "pad", ""},
    {"Choir Pad", "pad", ""},
    {"Glass Pad", "pad", ""},
    {"Dark Pad", "pad", ""},
    {"PWM Pad", "pad", ""},
    {"Sweep Pad", "pad", ""},
    {"Airy Pad", "pad", ""},
    {"Analog Brass Pad", "pad", ""},
    {"Ambient Drone Pad", "pad", ""},
    {"Vowel Pad", "pad", ""},
    {"Tape Pad", "pad", ""},
    {"Shimmer Pad", "pad", ""},
    {"String Machine", "pad", ""},
    {"Lush Strings", "strings", ""},
    {"Staccato Strings", "strings", ""},
    {"Solo Cello", "strings", ""},
    {"Tremolo Strings", "strings", ""},
    {"Synth Strings", "strings", ""},
    {"Low Strings", "strings", ""},
    {"Synth Brass", "brass", ""},
    {"Brass Section", "brass", ""},
    {"Soft Horns", "brass", ""},
    {"Trumpet Lead", "brass", ""},
    {"Rave Stab", "brass", ""},
    {"Fat Poly Brass", "brass", ""},
    {"FM Bell", "bell", ""},
    {"Tubular Bell", "bell", ""},
    {"Music Box", "bell", ""},
    {"Glockenspiel", "bell", ""},
    {"Vibraphone", "bell", ""},
    {"Crystal Bells", "bell", ""},
    {"Gamelan", "bell", ""},
    {"Soft Bell", "bell", ""},
    {"Arp Pluck", "arp", ""},
    {"Trance Gate", "arp", ""},
    {"Sequence Bass", "arp", ""},
    {"Pulse Arp", "arp", ""},
    {"Berlin Sequence", "arp", ""},
    {"Random Arp", "arp", ""},
    {"Stutter Chords", "arp", ""},
    {"Acid Sequence", "arp", ""},
    {"Vox Ahh", "vocal", ""},
    {"Talkbox", "vocal", ""},
    {"Vocal Chop", "vocal", ""},
    {"Robot Voice", "vocal", ""},
    {"Noise Riser", "fx", ""},
    {"Pitch Riser", "fx", ""},
    {"Downlifter", "fx", ""},
    {"Impact", "fx", ""},
    {"Sub Drop", "fx", ""},
    {"Laser Zap", "fx", ""},
    {"Siren", "fx", ""},
    {"Wind", "fx", ""},
    {"Reverse Swell", "fx", ""},
    {"Glitch Burst", "fx", ""},
    {"Vinyl Crackle", "fx", ""},
    {"Tension Drone", "fx", ""},
    {"Granular Cloud", "texture", ""},
    {"Metallic Drone", "texture", ""},
    {"Ocean", "texture", ""},
    {"Bowed Glass", "texture", ""},
    {"Radio Static", "texture", ""},
    {"Deep Space", "texture", ""},
    {"Kick Punch", "drums", ""},
    {"Kick Deep", "drums", "Kick Punch"},
    {"Kick Hard", "drums", "Kick Punch"},
    {"Kick 808", "drums", "Kick Punch"},
    {"Snare Tight", "drums", ""},
    {"Snare Fat", "drums", "Snare Tight"},
    {"Snare 909", "drums", "Snare Tight"},
    {"Rimshot", "drums", ""},
    {"Clap", "drums", ""},
    {"Snap", "drums", ""},
    {"Hat Closed", "drums", ""},
    {"Hat Open", "drums", "Hat Closed"},
    {"Hat Pedal", "drums", "Hat Closed"},
    {"Shaker", "drums", ""},
    {"Ride", "drums", ""},
    {"Crash", "drums", ""},
    {"Tom", "drums", ""},
    {"Conga", "drums", ""},
    {"Cowbell", "drums", ""},
    {"Clave", "drums", ""},
    {"Zap Perc", "drums", ""},
    {"Tambourine", "drums", ""},
    {"Cathedral Saws", "huge", ""},
    {"Horizon Pad", "huge", ""},
    {"Braam", "huge", ""},
    {"Low Braam", "huge", "Braam"},
    {"Titan Impact", "huge", ""},
    {"Rise And Shine", "huge", ""},
    {"Frozen Choir", "huge", ""},
    {"Abyss Drone", "huge", ""},
    {"Glass Cathedral", "huge", ""},
    {"War Drums Hit", "huge", "Tom"},
    {"Hyper Stack", "huge", ""},
    {"Tape Stop Pad", "huge", ""},
    {"Squelch Bass", "funk", ""},
    {"Slap Squelch", "funk", "Squelch Bass"},
    {"Worm Lead", "funk", ""},
    {"Whistle Glide", "funk", ""},
    {"Triangle Whine", "funk", "Worm Lead"},
    {"Talkbox Lead", "funk", ""},
    {"Wow Box", "funk", "Talkbox Lead"},
    {"Wah Clav", "funk", ""},
    {"Dry Clav", "funk", "Wah Clav"},
    {"Phase Clav", "funk", "Dry Clav"},
    {"Stab Organ", "funk", ""},
    {"Gospel Swell", "funk", ""},
    {"Horn Stab", "funk", ""},
    {"Horn Swell", "funk", "Horn Stab"},
    {"Tremolo Keys", "funk", "Electric Piano"},
    {"Chop Pad", "funk", ""},
    {"Slide Sub", "funk", "Sub Sine"},
    {"Boom Sub", "funk", "808 Long"},
    {"Pocket Snare", "funk", "Snare Tight"},
    {"Party Clap", "funk", "Clap"},
    {"Side Stick", "funk", "Rimshot"},
    {"Block Bell", "funk", "Cowbell"},
    {"Sand Shaker", "funk", "Shaker"},
    {"Mouth Perc", "funk", ""},
    {"Donk Organ Bass", "house", ""},
    {"Classic Organ Bass", "house", ""},
    {"Sub And Top", "house", ""},
    {"Chord Stab", "house", ""},
    {"Filter Loop Chords", "house", ""},
    {"Bright House Piano", "house", ""},
    {"Digital House Keys", "house", ""},
    {"Deep Chord Pad", "house", ""},
    {"Dub Chord", "house", ""},
    {"Garage Pluck", "house", ""},
    {"Round Deep Bass", "house", ""},
    {"Tech Stab", "house", ""},
    {"Piano Sub Layer", "house", ""},
    {"Vocal House Stab", "house", ""},
    {"Pumping Pad", "house", "Deep Chord Pad"},
    {"Big Room Lead", "electro", ""},
    {"Pump Chords", "electro", "Wide Supersaw"},
    {"Sync Ripper", "electro", ""},
    {"PWM Lead", "electro", ""},
    {"Dirty Mid Bass", "electro", ""},
    {"Electro Saw Bass", "electro", ""},
    {"Kick Drop Tone", "electro", "808 Punchy"},
    {"White Sweep", "electro", "Noise Riser"},
    {"Dutch Lead", "electro", ""},
    {"Complextro Bass", "electro", ""},
    {"Festival Pluck", "electro", "Supersaw Pluck"},
    {"Square Stack Lead", "electro", ""},
    {"Screech Lead", "electro", ""},
    {"Drop Stab", "electro", "Supersaw Stab"},
    {"Snare Build Tone", "electro", "Snare 909"},
    {"Yoy Bass", "dubstep", ""},
    {"Rate Wobble", "dubstep", ""},
    {"Growl Machine", "dubstep", ""},
    {"Snarl", "dubstep", "Growl Machine"},
    {"Metal Screech", "dubstep", ""},
    {"Sub Dive", "dubstep", "Sub Drop"},
    {"Neuro Comb", "dubstep", ""},
    {"Vowel Bass", "dubstep", ""},
    {"Riddim Stab", "dubstep", ""},
    {"Laser Bass", "dubstep", ""},
    {"Wub Sub", "dubstep", ""},
    {"Shred Lead", "dubstep", ""},
    {"Tear Out", "dubstep", "Growl Machine"},
    {"Chest Sub", "dubstep", ""},
    {"Alarm Lead", "dubstep", ""},
    {"Classic Reese", "dnb", ""},
    {"Stereo Reese", "dnb", ""},
    {"Dark Reese", "dnb", "Classic Reese"},
    {"Neuro Stepper", "dnb", "Neuro Bass"},
    {"Foghorn", "dnb", ""},
    {"Jungle Hoover", "dnb", "Hoover"},
    {"Rolling Sub", "dnb", ""},
    {"Liquid Pad", "dnb", ""},
    {"Night Atmosphere", "dnb", ""},
    {"Tech Step Bass", "dnb", ""},
    {"Wide Stab Reese", "dnb", "Stereo Reese"},
    {"Amen Pad", "dnb", ""},
    {"Growl Roller", "dnb", ""},
    {"Sub Stab", "dnb", "Rolling Sub"},
    {"Minimal Blip Bass", "dnb", ""},
    {"Dark Drone", "drone", ""},
    {"Bright Drone", "drone", ""},
    {"Chaos Field", "drone", ""},
    {"Wind Tunnel", "drone", ""},
    {"Tuned Strings Drone", "drone", ""},
    {"Monolith", "drone", ""},
    {"Metal Sky", "drone", ""},
    {"Warm Bed", "drone", ""},
    {"Frozen Moment", "drone", ""},
    {"Spectral Rain", "drone", ""},
    {"Undertow", "drone", ""},
    {"Radio Ghosts", "drone", ""},
    {"Organ Drone", "drone", ""},
    {"Sub Pressure", "drone", ""},
    {"Dawn Chorus", "drone", ""},
    {"Club Kick Short", "edm", "Kick Punch"},
    {"Club Kick Long", "edm", "Kick Punch"},
    {"Crunch Kick", "edm", "Kick Hard"},
    {"Big Snare", "edm", "Snare Fat"},
    {"Trap Snare", "edm", "Snare 909"},
    {"Stack Clap", "edm", "Clap"},
    {"Tick Hat", "edm", "Hat Closed"},
    {"Sizzle Hat", "edm", "Hat Open"},
    {"Wash Ride", "edm", "Ride"},
    {"Uplift Riser", "edm", "Pitch Riser"},
    {"Fall Away", "edm", "Downlifter"},
    {"Slam", "edm", "Impact"},
    {"Sub Boom", "edm", "Sub Drop"},
    {"Noise Sweep Down", "edm", ""},
    {"Gated Riser", "edm", "Pitch Riser"},
    {"Mainstage Lead", "edm", ""},
    {"Hands Up Lead", "edm", ""},
    {"Sugar Rush Chords", "edm", ""},
    {"Anthem Stab", "edm", ""},
    {"Progressive Pluck", "edm", ""},
    {"Afro House Pluck", "edm", ""},
    {"Tropical Pluck", "edm", ""},
    {"Bounce Lead", "edm", ""},
    {"Hypertechno Lead", "edm", ""},
    {"Rawstyle Lead", "edm", ""},
    {"Slap House Bass", "edm", ""},
    {"Speed Garage Bass", "edm", ""},
    {"Future House Bass", "edm", ""},
    {"OTT Mid Bass", "edm", ""},
    {"Trance Gate Pad", "edm", ""},
    {"Breakdown Pad", "edm", ""},
    {"Phonk Bell", "edm", ""},
    {"Outrun Bass", "synthwave", ""},
    {"Pulse Bass", "synthwave", ""},
    {"Midnight Sub", "synthwave", ""},
    {"Darksynth Bass", "synthwave", ""},
    {"Night Drive Lead", "synthwave", ""},
    {"Sync Sweep Lead", "synthwave", ""},
    {"Arcade Lead", "synthwave", ""},
    {"Drift Lead", "synthwave", ""},
    {"Juno Poly", "synthwave", ""},
    {"Vapor Keys", "synthwave", ""},
    {"Crystal EP", "synthwave", ""},
    {"Chrome Bells", "synthwave", ""},
    {"Neon Pad", "synthwave", ""},
    {"Tape Memory Pad", "synthwave", ""},
    {"Hall Choir", "synthwave", ""},
    {"Horizon Saws", "synthwave", ""},
    {"Strings 84", "synthwave", ""},
    {"Sunset Brass", "synthwave", ""},
    {"Rooftop Stab", "synthwave", ""},
    {"Analog Pluck", "synthwave", ""},
    {"Laser Harp", "synthwave", ""},
    {"Retro Arp", "synthwave", ""},
    {"Cruise Sequence", "synthwave", ""},
    {"Hex Tom", "synthwave", ""},
};

inline std::span<const FactoryPreset> bank() { return factory_presets(); }

// Exact, case-sensitive search that returns the first match, or null when the bank has no such
// preset. The pointer refers into the bank's own storage, so it is not to be freed.
inline const FactoryPreset* present(std::string_view name) {
  for (const FactoryPreset& p : bank()) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// The "@" line under each header of the shipped text, by preset index ("" for none).
inline std::vector<std::string> parents_in_text() {
  // Each line that starts with "=" opens an entry and a later "@ " line fills the newest one, so
  // the index counts headers in text order. A header without such a line keeps "", and a second "@
  // " line under one header replaces the first.
  std::vector<std::string> parents;
  const std::string_view text = embedded_factory_presets_text();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a line break ends at the end of the text; the step to end + 1 then puts
    // at past the size and stops the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.starts_with('=')) parents.emplace_back();
    // The empty check comes first because back() on an empty vector is undefined; an "@ " line
    // ahead of the first header is dropped. Trailing spaces are already cut, so "@ " with no name
    // has become "@" and does not match.
    if (line.starts_with("@ ") && !parents.empty()) parents.back() = std::string(line.substr(2));
  }
  return parents;
}

// What the distinctness and category checks read of one calibration render.
inline constexpr int kBands = 28;               // 1/3 octaves, 31.5 Hz .. 16 kHz
// 960 frames last 20 ms only at 48 kHz, so this length has to follow any change of
// kPresetRenderRate.
inline constexpr std::size_t kEnvelopeFrames = 960;  // 20 ms

struct Features {
  LevelMeasure level;
  // Worth checking before the spectral fields: one NaN within the analysed frames spreads through
  // the transform to the bands.
  bool finite = true;
  std::array<double, kBands> bands{};  // held part, dB under the total, floor -60
  std::array<double, kBands> sides{};  // side against mid per band, dB, floor -40
  std::vector<double> envelope;        // 20 ms RMS against the maximum, dB, floor -60
  double partial_hz = 0.0;             // the strongest partial, 30 Hz .. 5 kHz
};

// Band 15 sits at 1000 Hz and three steps make an octave: band 0 is 1000 / 32 = 31.25 Hz, band 27
// is 1000 * 16 = 16000 Hz.
inline double band_centre(int k) { return 1000.0 * std::exp2((k - 15) / 3.0); }

// Power spectrum (Hann) of frames [from, to) of one signal.
inline std::vector<double> power_spectrum(const std::vector<float>& x, std::size_t from, std::size_t to, std::size_t n) {
  std::vector<double> in(n, 0.0);
  std::vector<fftw_complex> out(n / 2 + 1);
  // A range longer than n is cut to its first n frames, a shorter one is padded with the zeros
  // already in place. Requires to >= from, since the unsigned difference would wrap, and to within
  // x.
  const std::size_t len = std::min(to - from, n);
  for (std::size_t i = 0; i < len; ++i) {
    // The window spans the len real samples, not n, so the signal fades out before the padding
    // begins instead of breaking off. Nothing is scaled by len afterwards, so powers compare
    // directly only between ranges of equal length.
    in[i] = x[from + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(len)));
  }
  // FFTW_ESTIMATE plans without touching the arrays; a measuring flag would overwrite the input
  // filled above. FFTW lets several threads execute at once, but not create or destroy plans.
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  std::vector<double> power(n / 2 + 1);
  for (std::size_t i = 0; i < power.size(); ++i) power[i] = out[i][0] * out[i][0] + out[i][1] * out[i][1];
  return power;
}

inline Features features(const PresetRender& r) {
  Features f;
  f.level = measure_preset_render(r);
  for (std::size_t i = 0; i < r.left.size(); ++i) f.finite = f.finite && std::isfinite(r.left[i]) && std::isfinite(r.right[i]);
  // 262144 points give bins about 0.18 Hz apart at 48 kHz and hold about 5.5 s; anything held
  // longer is cut by power_spectrum.
  const std::size_t n = std::size_t{1} << 18;
  std::vector<float> mid(r.left.size()), side(r.left.size());
  // With these halves a mono render has its own signal as mid and 0 as side, and the two powers
  // add up to the mean of the left and right powers.
  for (std::size_t i = 0; i < r.left.size(); ++i) mid[i] = 0.5f * (r.left[i] + r.right[i]), side[i] = 0.5f * (r.left[i] - r.right[i]);
  // Only the held part up to the note-off counts, so the release does not colour the bands. Both
  // spectra use the same range and window, which makes their powers comparable.
  const std::vector<double> pm = power_spectrum(mid, 0, r.note_off, n), ps = power_spectrum(side, 0, r.note_off, n);
  // Rounds down to a bin, so 1000 Hz falls in bin 5461 at 48 kHz; the limit keeps a high edge from
  // running past the spectrum.
  const auto bin = [&](double hz) { return std::min(pm.size(), static_cast<std::size_t>(hz * static_cast<double>(n) / kPresetRenderRate)); };
  std::array<double, kBands> m{}, s{};
  double total = 0.0;
  for (int k = 0; k < kBands; ++k) {
    // Edges lie 1/6 octave either side of the centre, so neighbours share an edge, and the end bin
    // is left out so that it goes to the next band. Even band 0, about 27.8 to 35.1 Hz, still
    // covers 39 bins at 48 kHz.
    for (std::size_t i = bin(band_centre(k) * std::exp2(-1.0 / 6.0)); i < bin(band_centre(k) * std::exp2(1.0 / 6.0)); ++i) {
      m[k] += pm[i], s[k] += ps[i];
    }
    total += m[k] + s[k];
  }
  for (int k = 0; k < kBands; ++k) {
    // The total covers the 28 bands and both mid and side, so this is a share independent of
    // loudness: a band with half the power reads -3 dB. The 1e-30 keeps an empty band out of
    // log10(0).
    f.bands[k] = std::max(10.0 * std::log10((m[k] + s[k]) / total + 1e-30), -60.0);
    // The same small term above and below makes a band empty in both read 0 dB rather than a false
    // extreme. A mono band ends at -40, a band with sound in one channel only at 0, and an
    // out-of-phase one at +40.
    f.sides[k] = std::clamp(10.0 * std::log10((s[k] + 1e-30) / (m[k] + 1e-30)), -40.0, 40.0);
  }
  // Runs over the whole render, release included, unlike the bands; an incomplete last window is
  // dropped.
  for (std::size_t at = 0; at + kEnvelopeFrames <= r.left.size(); at += kEnvelopeFrames) {
    double sum = 0.0;
    for (std::size_t i = at; i < at + kEnvelopeFrames; ++i) sum += double{r.left[i]} * r.left[i] + double{r.right[i]} * r.right[i];
    f.envelope.push_back(10.0 * std::log10(sum / (2.0 * kEnvelopeFrames) + 1e-30));
  }
  // Needs at least one full window, since the maximum of an empty range cannot be dereferenced.
  // Subtracting it puts the loudest window at 0 dB and removes the overall level.
  const double top = *std::max_element(f.envelope.begin(), f.envelope.end());
  for (double& e : f.envelope) e = std::max(e - top, -60.0);
  // The strongest partial from 0.3 s to the note-off, power-weighted over +/-50 cents.
  const std::size_t from = static_cast<std::size_t>(0.3 * kPresetRenderRate);
  // Starting at 0.3 s leaves the attack out. The from + 1 keeps the range from wrapping when the
  // note ends earlier: the single frame then gets a Hann weight of 0, the spectrum is 0, and
  // partial_hz comes out as 0. The render itself must still reach past 0.3 s.
  const std::vector<double> held = power_spectrum(mid, from, std::max(r.note_off, from + 1), n);
  std::size_t best = bin(30.0);
  for (std::size_t i = bin(30.0); i < bin(5000.0); ++i) best = held[i] > held[best] ? i : best;
  double sum = 0.0, weighted = 0.0;
  // The power-weighted mean of the bins around the peak can land between two bins. The span is a
  // factor of about 1.029 each way, so a peak at 440 Hz gathers about 427 to 453 Hz.
  for (std::size_t i = static_cast<std::size_t>(best * std::exp2(-50.0 / 1200.0)); i <= best * std::exp2(50.0 / 1200.0); ++i) {
    sum += held[i], weighted += held[i] * static_cast<double>(i);
  }
  f.partial_hz = sum > 0.0 ? weighted / sum * kPresetRenderRate / static_cast<double>(n) : 0.0;
  return f;
}

template <std::size_t N>
inline double rms_difference(const std::array<double, N>& a, const std::array<double, N>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < N; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(N));
}

inline double rms_difference(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = std::max(a.size(), b.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // The shorter curve is continued at the -60 dB floor, so an earlier end counts as silence
    // instead of being ignored. For {0, -10} against {0} the second pair differs by 50, giving
    // sqrt(2500 / 2), about 35.4 dB.
    const double x = i < a.size() ? a[i] : -60.0, y = i < b.size() ? b[i] : -60.0;
    sum += (x - y) * (x - y);
  }
  return std::sqrt(sum / static_cast<double>(n));
}

// The largest difference over the three features.
inline double distance(const Features& a, const Features& b) {
  // Taking the largest means that one clearly different feature is enough to set two renders
  // apart, where a mean would dilute it. All three are relative dB figures, so a plain change of
  // gain leaves the distance near 0; loudness has to be compared through level.
  return std::max({rms_difference(a.bands, b.bands), rms_difference(a.sides, b.sides),
                   rms_difference(a.envelope, b.envelope)});
}

}  // namespace factory_bank_test
}  // namespace brovane::zarv
