// Zarv's shipped factory bank: the listing it follows (names, categories, order, parents),
// each preset's header and settings against the bank's rules, one calibration render per
// preset (level, what its category promises, how it differs from its neighbours), and the
// lookups that name shipped presets. The bank ships whole categories in listing order, so
// every check covers the presets present.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/library/preset_render.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/dsp/spectrum.hpp"

namespace brovane::zarv {
namespace factory_bank_test {

struct Listed {
  const char* name;
  const char* category;
  const char* parent;  // "" when it starts from the initial patch
};

constexpr Listed kListing[] = {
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

std::span<const FactoryPreset> bank() { return factory_presets(); }

const FactoryPreset* present(std::string_view name) {
  for (const FactoryPreset& p : bank()) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// The "@" line under each header of the shipped text, by preset index ("" for none).
std::vector<std::string> parents_in_text() {
  std::vector<std::string> parents;
  const std::string_view text = embedded_factory_presets_text();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.starts_with('=')) parents.emplace_back();
    if (line.starts_with("@ ") && !parents.empty()) parents.back() = std::string(line.substr(2));
  }
  return parents;
}

ParamMap without_level(ParamMap m) {
  m.erase("level_db");
  return m;
}

std::size_t changed_values(const ParamMap& a, const ParamMap& b) {
  std::set<std::string> keys;
  for (const auto& [k, v] : a) keys.insert(k);
  for (const auto& [k, v] : b) keys.insert(k);
  std::size_t n = 0;
  for (const std::string& k : keys) {
    const auto x = a.find(k), y = b.find(k);
    if (x == a.end() || y == b.end() || x->second != y->second) ++n;
  }
  return n;
}

TEST(ZarvBank, FollowsTheListingInWholeCategories) {
  ASSERT_EQ(factory_bank().message, "");
  ASSERT_FALSE(bank().empty());
  const std::vector<std::string> parents = parents_in_text();
  ASSERT_EQ(parents.size(), bank().size());
  for (std::size_t i = 0; i < bank().size(); ++i) {
    ASSERT_LT(i, std::size(kListing));
    SCOPED_TRACE(kListing[i].name);
    EXPECT_EQ(bank()[i].name, kListing[i].name);
    EXPECT_EQ(bank()[i].category, kListing[i].category);
    EXPECT_EQ(parents[i], kListing[i].parent);
  }
  // The bank ends where a category ends.
  if (bank().size() < std::size(kListing)) {
    EXPECT_NE(std::string_view(kListing[bank().size()].category), bank().back().category);
  }
  const std::string_view text = embedded_factory_presets_text();
  EXPECT_TRUE(text.ends_with("\r\n"));
  EXPECT_EQ(text.find("\n\n"), std::string_view::npos) << "a line ends without CR LF";
  // The worked example keeps its lines; only the measured level is the calibration's.
  EXPECT_NE(text.find("= Sub Sine | bass | Pure sine sub with a soft click; sits under anything | "
                      "sub,clean,deep,808,simple | "),
            std::string_view::npos);
  EXPECT_NE(text.find("mod: env2>pitch=0.08 macro1>filter1_drive=0.6 macro1>filter1_cutoff=0.25 "
                      "macro2>osc1_pos=0.34 macro4>glide_ms=0.4\r\n"),
            std::string_view::npos);
}

bool uses_source(const ParamMap& m, std::string_view source) {
  const double want = std::get<double>(parse_choice(*param_index("mod1_src"), source));
  for (std::size_t slot = 0; slot < 32; ++slot) {
    const std::optional<ActiveModRow> row = active_mod_row(m, slot);
    if (row && row->source == want) return true;
  }
  return false;
}

bool is_on(const ParamMap& m, const std::string& key) {
  const auto it = m.find(key);
  return it != m.end() && it->second == 1.0;
}

TEST(ZarvBank, HeadersAndSettingsKeepTheBankRules) {
  const std::vector<std::string> parents = parents_in_text();
  std::set<std::string> descriptions;
  std::map<ParamMap, std::string> maps;
  for (std::size_t i = 0; i < bank().size(); ++i) {
    const FactoryPreset& p = bank()[i];
    SCOPED_TRACE(p.name);
    EXPECT_LE(p.description.size(), 90u);
    EXPECT_GT(p.description.size(), 20u);
    EXPECT_TRUE(descriptions.insert(p.description).second) << "description shared";
    EXPECT_GE(p.tags.size(), 3u);
    EXPECT_LE(p.tags.size(), 6u);
    for (const std::string& tag : p.tags) {
      EXPECT_TRUE(std::none_of(tag.begin(), tag.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << tag;
    }
    ASSERT_TRUE(p.params.contains("level_db"));
    EXPECT_GE(p.params.at("level_db"), -36.0);
    EXPECT_LE(p.params.at("level_db"), 24.0);
    for (const char* macro : {"macro1", "macro2", "macro4"}) EXPECT_TRUE(uses_source(p.params, macro)) << macro;
    if (is_on(p.params, "fx_delay_on") || is_on(p.params, "fx_reverb_on") || is_on(p.params, "fx_shimmer_on")) {
      EXPECT_TRUE(uses_source(p.params, "macro3"));
    }
    const ParamMap own = without_level(p.params);
    if (parents[i].empty()) {
      EXPECT_GE(own.size(), 15u);
    } else {
      EXPECT_GE(changed_values(own, without_level(present(parents[i])->params)), 3u);
    }
    const auto [at, fresh] = maps.emplace(own, p.name);
    EXPECT_TRUE(fresh) << "the settings of " << at->second;
  }
}

// What the distinctness and category checks read of one calibration render.
constexpr int kBands = 28;               // 1/3 octaves, 31.5 Hz .. 16 kHz
constexpr std::size_t kEnvelopeFrames = 960;  // 20 ms

struct Features {
  LevelMeasure level;
  bool finite = true;
  std::array<double, kBands> bands{};  // held part, dB under the total, floor -60
  std::array<double, kBands> sides{};  // side against mid per band, dB, floor -40
  std::vector<double> envelope;        // 20 ms RMS against the maximum, dB, floor -60
  double partial_hz = 0.0;             // the strongest partial, 30 Hz .. 5 kHz
};

double band_centre(int k) { return 1000.0 * std::exp2((k - 15) / 3.0); }

// Power spectrum (Hann) of frames [from, to) of one signal.
std::vector<double> power_spectrum(const std::vector<float>& x, std::size_t from, std::size_t to, std::size_t n) {
  std::vector<double> in(n, 0.0);
  std::vector<fftw_complex> out(n / 2 + 1);
  const std::size_t len = std::min(to - from, n);
  for (std::size_t i = 0; i < len; ++i) {
    in[i] = x[from + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(len)));
  }
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  std::vector<double> power(n / 2 + 1);
  for (std::size_t i = 0; i < power.size(); ++i) power[i] = out[i][0] * out[i][0] + out[i][1] * out[i][1];
  return power;
}

Features features(const PresetRender& r) {
  Features f;
  f.level = measure_preset_render(r);
  for (std::size_t i = 0; i < r.left.size(); ++i) f.finite = f.finite && std::isfinite(r.left[i]) && std::isfinite(r.right[i]);
  const std::size_t n = std::size_t{1} << 18;
  std::vector<float> mid(r.left.size()), side(r.left.size());
  for (std::size_t i = 0; i < r.left.size(); ++i) mid[i] = 0.5f * (r.left[i] + r.right[i]), side[i] = 0.5f * (r.left[i] - r.right[i]);
  const std::vector<double> pm = power_spectrum(mid, 0, r.note_off, n), ps = power_spectrum(side, 0, r.note_off, n);
  const auto bin = [&](double hz) { return std::min(pm.size(), static_cast<std::size_t>(hz * static_cast<double>(n) / kPresetRenderRate)); };
  std::array<double, kBands> m{}, s{};
  double total = 0.0;
  for (int k = 0; k < kBands; ++k) {
    for (std::size_t i = bin(band_centre(k) * std::exp2(-1.0 / 6.0)); i < bin(band_centre(k) * std::exp2(1.0 / 6.0)); ++i) {
      m[k] += pm[i], s[k] += ps[i];
    }
    total += m[k] + s[k];
  }
  for (int k = 0; k < kBands; ++k) {
    f.bands[k] = std::max(10.0 * std::log10((m[k] + s[k]) / total + 1e-30), -60.0);
    f.sides[k] = std::clamp(10.0 * std::log10((s[k] + 1e-30) / (m[k] + 1e-30)), -40.0, 40.0);
  }
  for (std::size_t at = 0; at + kEnvelopeFrames <= r.left.size(); at += kEnvelopeFrames) {
    double sum = 0.0;
    for (std::size_t i = at; i < at + kEnvelopeFrames; ++i) sum += double{r.left[i]} * r.left[i] + double{r.right[i]} * r.right[i];
    f.envelope.push_back(10.0 * std::log10(sum / (2.0 * kEnvelopeFrames) + 1e-30));
  }
  const double top = *std::max_element(f.envelope.begin(), f.envelope.end());
  for (double& e : f.envelope) e = std::max(e - top, -60.0);
  // The strongest partial from 0.3 s to the note-off, power-weighted over +/-50 cents.
  const std::size_t from = static_cast<std::size_t>(0.3 * kPresetRenderRate);
  const std::vector<double> held = power_spectrum(mid, from, std::max(r.note_off, from + 1), n);
  std::size_t best = bin(30.0);
  for (std::size_t i = bin(30.0); i < bin(5000.0); ++i) best = held[i] > held[best] ? i : best;
  double sum = 0.0, weighted = 0.0;
  for (std::size_t i = static_cast<std::size_t>(best * std::exp2(-50.0 / 1200.0)); i <= best * std::exp2(50.0 / 1200.0); ++i) {
    sum += held[i], weighted += held[i] * static_cast<double>(i);
  }
  f.partial_hz = sum > 0.0 ? weighted / sum * kPresetRenderRate / static_cast<double>(n) : 0.0;
  return f;
}

template <std::size_t N>
double rms_difference(const std::array<double, N>& a, const std::array<double, N>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < N; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(N));
}

double rms_difference(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = std::max(a.size(), b.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = i < a.size() ? a[i] : -60.0, y = i < b.size() ? b[i] : -60.0;
    sum += (x - y) * (x - y);
  }
  return std::sqrt(sum / static_cast<double>(n));
}

// The largest difference over the three features.
double distance(const Features& a, const Features& b) {
  return std::max({rms_difference(a.bands, b.bands), rms_difference(a.sides, b.sides),
                   rms_difference(a.envelope, b.envelope)});
}

bool tonal(const FactoryPreset& p) {
  static const std::set<std::string> kTonal = {"bass", "lead", "supersaw", "pluck", "keys",
                                               "pad",  "strings", "brass", "vocal", "synthwave"};
  return kTonal.contains(p.category) && p.name != "Hex Tom";
}

double note_hz(std::uint8_t note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// Whether `hz` lies within 25 cents of a half-multiple (1/2 .. 16) of the note.
bool on_a_partial(double hz, std::uint8_t note) {
  for (int j = 1; j <= 32; ++j) {
    if (std::abs(1200.0 * std::log2(hz / (note_hz(note) * j / 2.0))) <= 25.0) return true;
  }
  return false;
}

struct Rendered {
  Features at_rest, macro1_up;
};

Rendered render_both(const FactoryPreset& p) {
  ParamMap patch;
  EXPECT_TRUE(read_json_patch(factory_bank(), patch, nlohmann::ordered_json{{"preset", p.name}}).ok());
  Rendered out{features(render_preset_patch(patch, p)), {}};
  patch.insert_or_assign("macro1", 1.0);
  out.macro1_up = features(render_preset_patch(patch, p));
  return out;
}

// One render of every preset (and one with macro1 up), every rule checked on it; the
// failure lists each preset that breaks one.
TEST(ZarvBank, EveryPresetIsLevelledSoundsItsCategoryAndDiffers) {
  fftw_planner_thread_safe_once();
  std::vector<std::future<Rendered>> jobs;
  for (const FactoryPreset& p : bank()) jobs.push_back(std::async(std::launch::async, render_both, std::cref(p)));
  std::vector<Rendered> r;
  for (auto& j : jobs) r.push_back(j.get());
  FactoryPreset initial{"initial patch", "bass", "", {}, {}};
  const Features blank_low = features(render_preset_patch({}, FactoryPreset{"", "lead", "", {"bass"}, {}}));
  const Features blank = features(render_preset_patch({}, initial));

  std::vector<std::string> broken;
  const auto fault = [&broken](const FactoryPreset& p, const std::string& what) { broken.push_back(p.name + ": " + what); };
  for (std::size_t i = 0; i < bank().size(); ++i) {
    const FactoryPreset& p = bank()[i];
    const Features& f = r[i].at_rest;
    if (!f.finite || f.level.lufs < -70.0) fault(p, "silent or not finite");
    const bool loudness_set = std::abs(f.level.lufs - kPresetLufs) <= 0.5 && f.level.peak_db <= -0.8;
    const bool peak_set = std::abs(f.level.peak_db - kPresetPeakCeilingDb) <= 0.2 && f.level.lufs >= -30.0 &&
                          f.level.lufs <= kPresetLufs + 0.5;
    if (!loudness_set && !peak_set) {
      fault(p, "level " + std::to_string(f.level.lufs) + " LUFS, peak " + std::to_string(f.level.peak_db) + " dBFS");
    }
    if (distance(r[i].at_rest, r[i].macro1_up) < 1.0) fault(p, "macro1 changes nothing");
    const Features& initial_render = preset_render_note(p) == 36 ? blank_low : blank;
    if (distance(f, initial_render) < 3.0) fault(p, "sounds like the initial patch");
    if (tonal(p) && !on_a_partial(f.partial_hz, preset_render_note(p))) {
      fault(p, "strongest partial " + std::to_string(f.partial_hz) + " Hz is off the note");
    }
    const std::size_t onset = static_cast<std::size_t>(std::max_element(f.envelope.begin(), f.envelope.end()) - f.envelope.begin());
    const auto decayed = [&](double seconds, double db) {
      const std::size_t at = static_cast<std::size_t>(seconds / 0.02);
      return at >= f.envelope.size() || f.envelope[at] <= -db;
    };
    if (p.category == "drums" && !decayed(1.4, 20.0)) fault(p, "drum still sounding 1.4 s in");
    if ((p.category == "pluck" || p.category == "bell") && !decayed(1.4, 12.0)) fault(p, "still sounding 1.4 s in");
    if (p.category == "pad" || p.category == "drone") {
      const std::size_t end = static_cast<std::size_t>(4.0 / 0.02);
      for (std::size_t k = end - 25; k < end; ++k) {
        if (f.envelope[k] < -10.0) {
          fault(p, "falls away during the hold");
          break;
        }
      }
      if (p.category == "pad") {
        std::size_t k = 0;
        while (k < f.envelope.size() && f.envelope[k] < -6.0) ++k;
        if (k * 20 < 30) fault(p, "reaches full level within 30 ms");
      }
    }
    (void)onset;
    for (std::size_t j = 0; j < i; ++j) {
      const bool related = bank()[j].category == p.category || parents_in_text()[i] == bank()[j].name;
      if (related && distance(f, r[j].at_rest) < 3.0) fault(p, "sounds like " + bank()[j].name);
    }
  }
  std::string list;
  for (const std::string& b : broken) list += "\n  " + b;
  EXPECT_TRUE(broken.empty()) << broken.size() << " rule breaks:" << list;
}

// The calibration's search lands on the goal from far off and keeps a shipped level.
TEST(ZarvBank, LevelFitKeepsShippedLevels) {
  for (const FactoryPreset* p : {&bank().front(), &bank().back()}) {
    SCOPED_TRACE(p->name);
    const double shipped = p->params.at("level_db");
    const LevelFitResult again = fit_preset_level(factory_bank(), *p, shipped).value();
    EXPECT_TRUE(again.within);
    EXPECT_EQ(again.level_db, shipped);
    const LevelFitResult far = fit_preset_level(factory_bank(), *p, -36.0).value();
    EXPECT_TRUE(far.within);
    EXPECT_NEAR(far.level_db, shipped, 0.25);
  }
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The calibration writes measured levels into the headers, keeps comments and line ends,
// changes nothing the second time, and leaves a text it cannot read as it was.
TEST(ZarvBank, CalibrationRewritesHeaderLevelsOnly) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zarv_calibration_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "presets.txt";
  const std::string text =
      "# levels below\r\n= Low | bass | A test sine | sub,bass | 9 | extra\r\nosc1: level=0.5\r\n"
      "= High | lead | A test saw | saw,test\r\n@ Low\r\nosc1: table=Saw\r\n";
  { std::ofstream(path, std::ios::binary) << text; }
  const OrMessage<CalibrationSummary> first = calibrate_preset_file(path.string());
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first.value().presets, 2u);
  EXPECT_EQ(first.value().changed, 2u);
  EXPECT_EQ(first.value().missed, 0u);
  const std::string levelled = read_text(path);
  const auto bank = parse_factory_presets(levelled);
  ASSERT_TRUE(bank.ok()) << bank.message();
  EXPECT_TRUE(levelled.starts_with("# levels below\r\n= Low | bass | A test sine | sub,bass | "));
  EXPECT_NE(levelled.find("\r\n@ Low\r\nosc1: table=Saw\r\n"), std::string::npos);
  EXPECT_EQ(levelled.find("extra"), std::string::npos);
  const FactoryBank levelled_bank{bank.value(), {}};
  for (const FactoryPreset& p : levelled_bank.presets) {
    SCOPED_TRACE(p.name);
    const LevelMeasure m = measure_preset_render(render_factory_preset(levelled_bank, p).value());
    EXPECT_NEAR(m.lufs, kPresetLufs, 0.1);
  }
  const OrMessage<CalibrationSummary> second = calibrate_preset_file(path.string());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value().changed, 0u);
  EXPECT_EQ(read_text(path), levelled);

  const std::string faulty = levelled + "osc9: level=1\r\n";
  { std::ofstream(path, std::ios::binary) << faulty; }
  const OrMessage<CalibrationSummary> failed = calibrate_preset_file(path.string());
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(read_text(path), faulty);
  std::filesystem::remove_all(dir);
}

// The lookups of shipped names. A listed answer is narrowed to the presets present; a case
// whose answers are all still to come is skipped.
TEST(ZarvBank, LookupsFindShippedPresets) {
  enum Kind { kName, kSeveral, kClosest };
  struct Case {
    const char* query;
    Kind kind;
    std::vector<std::string> names;
  } cases[] = {
      {"phaser reese", kName, {"Reese Wide"}},
      {"detuned reese", kClosest, {"Reese", "Classic Reese", "Reese Wide", "Stereo Reese"}},
      {"wobble bass", kClosest, {"Wobble", "Yoy Bass", "Rate Wobble", "Growl", "Wub Sub"}},
      {"reese", kName, {"Reese"}},
      {"REESE-WIDE", kName, {"Reese Wide"}},
      {"  sub sine ", kName, {"Sub Sine"}},
      {"supersaw", kSeveral, {"Wide Supersaw", "Supersaw Lead", "Supersaw Pluck", "Supersaw Pad", "Dark Supersaw",
                              "Supersaw Stab"}},
      {"808", kSeveral, {"808 Long", "808 Punchy", "Kick 808"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> names;
    for (const std::string& n : c.names) {
      if (present(n)) names.push_back(n);
    }
    if (names.empty()) continue;
    const OrMessage<const FactoryPreset*> found = find_preset_by_name(c.query);
    std::string want = names.front();
    if (c.kind != kName && names.size() > 1) {
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
      want = c.kind == kSeveral ? "'" + std::string(c.query) + "' matches several presets: " + list
                                : "no preset named '" + std::string(c.query) + "'. Closest: " + list;
    }
    EXPECT_EQ(found ? found.value()->name : found.message(), want);
  }
  struct Base {
    nlohmann::ordered_json args;
    const char* name;
  } bases[] = {
      {{{"category", "Bass"}}, "Sub Sine"},
      {{{"preset", "Warm Pad"}, {"category", "pad"}}, "Warm Pad"},
  };
  for (const Base& b : bases) {
    if (!present(b.name)) continue;
    const OrMessage<const FactoryPreset*> base = choose_patch_base(factory_bank(), b.args);
    ASSERT_TRUE(base.ok()) << base.message();
    ASSERT_NE(base.value(), nullptr);
    EXPECT_EQ(base.value()->name, b.name);
  }
}

}  // namespace factory_bank_test
}  // namespace brovane::zarv
