/*
 * Turns tone descriptions into audio files and pad descriptions into kit.json text.
 * tone_channels() computes the samples and write_tone() encodes them as FLAC or WAV, while
 * kit_json() nests pads, layers and hits in the order given and returns the text without touching
 * the disk. The two sides meet only in the file names, so the names in HitFiles must match the
 * paths given to write_tone().
 */
#pragma once
// Playable kits written by the tests: short sine or constant hits as float WAV or 24-bit
// FLAC files, and the kit.json naming them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/assets/flac_writer.hpp"
#include "engine/assets/wav_writer.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel::sample_fixtures {

// An aggregate that tests fill with designated initialisers, which must follow the order of the
// fields here.
struct Tone {
  double hz = 1000.0;      // 0 gives a constant
  double amplitude = 0.5;
  double seconds = 0.25;
  double rate = 48000.0;
  unsigned channels = 1;
  bool flac = false;
  double right_hz = -1.0;  // when not negative, the second channel's, at 0.6 times the amplitude
  double decay = 0.0;      // per second: the amplitude falls as exp(-decay t)
};

inline std::vector<std::vector<float>> tone_channels(const Tone& t) {
  // Rounded, since a product such as 0.002 * 48000 may fall just below the whole 96 and lose a
  // frame if truncated.
  const auto frames = static_cast<std::size_t>(std::llround(t.seconds * t.rate));
  std::vector<std::vector<float>> ch(t.channels, std::vector<float>(frames));
  auto value = [&](double hz, double amplitude, std::size_t i) {
    // With a decay of 8, a tone has fallen to exp(-2.4), about 0.09 of its amplitude, after 0.3 s.
    const double a = amplitude * std::exp(-t.decay * static_cast<double>(i) / t.rate);
    // A sine at 0 Hz would be silence, so 0 is handled apart and gives the bare amplitude.
    return static_cast<float>(hz == 0.0 ? a : a * std::sin(2.0 * std::numbers::pi * hz * i / t.rate));
  };
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < ch.size(); ++c) {
      // Just the second channel can differ; with right_hz negative it is a copy of the first.
      const bool own = c == 1 && t.right_hz >= 0.0;
      ch[c][i] = value(own ? t.right_hz : t.hz, own ? 0.6 * t.amplitude : t.amplitude, i);
    }
  }
  return ch;
}

// Returns void because gtest's fatal assertions need it; a failure leaves this function but not
// the caller.
inline void write_tone(const std::filesystem::path& file, const Tone& t) {
  std::filesystem::create_directories(file.parent_path());
  const auto ch = tone_channels(t);
  if (t.flac) {
    // The encoder's result tests false on success, the opposite of the WAV writer's.
    ASSERT_FALSE(encode_flac(file.string(), ch, static_cast<std::uint32_t>(t.rate)));
  } else {
    ASSERT_TRUE(write_wav_file(file.string(), ch, t.channels, t.rate, 32));
  }
}

// One hit of a kit.json pad: microphone name to file.
struct HitFiles {
  std::vector<std::pair<std::string, std::string>> files;
  double gain_db = 0.0;
};

struct LayerFiles {
  int lo = 1, hi = 127;
  std::vector<HitFiles> hits;
};

struct PadFiles {
  int note = 36;
  std::string name = "Kick";
  std::string group;
  // Unset leaves the key out of the JSON, which is not the same as writing group 0.
  std::optional<int> choke;
  std::vector<LayerFiles> layers;
};

// Adds the quotes and escapes nothing, so the text must hold no quotes, backslashes or control
// characters.
inline std::string json_text(std::string_view s) { return "\"" + std::string(s) + "\""; }

// kit.json text for the pads with microphones `mics`.
inline std::string kit_json(const std::string& name, const std::vector<std::string>& mics,
                            const std::vector<PadFiles>& pads, double level_db = 0.0) {
  std::string j = "{\"format\": 1, \"id\": " + json_text(name) + ", \"name\": " + json_text(name) + ", \"mics\": [";
  for (std::size_t i = 0; i < mics.size(); ++i) j += (i ? ", " : "") + json_text(mics[i]);
  // std::to_string prints six decimals, so -3 becomes -3.000000, still a valid JSON number.
  j += "], \"level_db\": " + std::to_string(level_db) + ", \"pads\": [";
  for (std::size_t p = 0; p < pads.size(); ++p) {
    const PadFiles& pad = pads[p];
    // The std::string is needed because two character pointers cannot be added.
    j += (p ? ", " : "") + std::string("{\"note\": ") + std::to_string(pad.note) + ", \"name\": " + json_text(pad.name);
    if (!pad.group.empty()) j += ", \"group\": " + json_text(pad.group);
    if (pad.choke) j += ", \"choke\": " + std::to_string(*pad.choke);
    j += ", \"layers\": [";
    for (std::size_t l = 0; l < pad.layers.size(); ++l) {
      const LayerFiles& layer = pad.layers[l];
      j += (l ? ", " : "") + std::string("{\"vel\": [") + std::to_string(layer.lo) + ", " + std::to_string(layer.hi) +
           "], \"rr\": [";
      for (std::size_t h = 0; h < layer.hits.size(); ++h) {
        j += (h ? ", " : "") + std::string("{\"gain_db\": ") + std::to_string(layer.hits[h].gain_db) + ", \"files\": {";
        for (std::size_t f = 0; f < layer.hits[h].files.size(); ++f) {
          j += (f ? ", " : "") + json_text(layer.hits[h].files[f].first) + ": " + json_text(layer.hits[h].files[f].second);
        }
        j += "}}";
      }
      j += "]}";
    }
    j += "]}";
  }
  return j + "]}";
}

}  // namespace brovane::thrumel::sample_fixtures
