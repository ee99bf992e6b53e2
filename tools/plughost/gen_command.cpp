// plughost gen: a short test signal for renders: a drum-like loop (kick on every beat,
// snare on two and four, closed hats on the eighths, a held bass note under it) and,
// optionally, a sidechain key that carries only the kick. Deterministic: the same
// arguments always give the same samples.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>

#include "tools/plughost/audio_file.hpp"
#include "tools/plughost/commands.hpp"
#include "tools/plughost/read_number.hpp"

namespace brovane::plughost {
namespace {

constexpr const char* kUsage =
    "usage: plughost gen --out loop.wav [--sidechain-out key.wav] [--rate 48000] [--seconds 4]"
    " [--bpm 120]\n";

// A small deterministic noise source (xorshift32), values in -1 .. 1.
struct Noise {
  std::uint32_t state = 0x9e3779b9u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

float kick(double t) {
  // A falling sine sweep with a short click.
  const double f0 = 150.0, f1 = 48.0, k = 30.0;
  const double phase = 2.0 * std::numbers::pi * (f1 * t + (f0 - f1) * (1.0 - std::exp(-k * t)) / k);
  return static_cast<float>(0.9 * std::exp(-t * 9.0) * std::sin(phase));
}

}  // namespace

int run_gen(std::span<const std::string> args) {
  std::string out_path, key_path;
  int rate = 48000;
  double seconds = 4.0, bpm = 120.0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) {
      std::cerr << "plughost gen: " << a << " needs a value\n" << kUsage;
      return 2;
    }
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--out") {
      out_path = v;
    } else if (a == "--sidechain-out") {
      key_path = v;
    } else if (a == "--rate") {
      const auto r = read_number<int>(v);
      ok = r && *r >= 8000 && *r <= 384000;
      if (ok) rate = *r;
    } else if (a == "--seconds") {
      const auto s = read_number<double>(v);
      ok = s && *s > 0.0 && *s <= 600.0;
      if (ok) seconds = *s;
    } else if (a == "--bpm") {
      const auto b = read_number<double>(v);
      ok = b && *b >= 20.0 && *b <= 400.0;
      if (ok) bpm = *b;
    } else {
      std::cerr << "plughost gen: unknown option " << a << "\n" << kUsage;
      return 2;
    }
    if (!ok) {
      std::cerr << "plughost gen: " << a << " cannot be " << v << "\n" << kUsage;
      return 2;
    }
  }
  if (out_path.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  const double beat = 60.0 / bpm;
  Audio loop, key;
  loop.rate = key.rate = rate;
  loop.channels.assign(2, std::vector<float>(frames));
  key.channels.assign(2, std::vector<float>(frames));
  Noise noise;
  float hat_state = 0.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double in_beat = std::fmod(t, beat);
    const auto beat_index = static_cast<long>(t / beat);
    const double in_eighth = std::fmod(t, beat / 2.0);
    const float n = noise.next();

    const float k = kick(in_beat);
    float snare = 0.0f;
    if (beat_index % 2 == 1) {
      snare = static_cast<float>(std::exp(-in_beat * 22.0) *
                                 (0.35 * n + 0.25 * std::sin(2.0 * std::numbers::pi * 190.0 * in_beat)));
    }
    // A crude high-pass (difference of the noise) for the hats.
    const float hp = n - hat_state;
    hat_state = n;
    const float hat = static_cast<float>(0.08 * std::exp(-in_eighth * 90.0) * hp);
    const float bass = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 55.0 * t));

    // Scaled so the loop peaks a few dB below full scale.
    loop.channels[0][i] = 0.55f * (k + snare + hat * 1.1f + bass);
    loop.channels[1][i] = 0.55f * (k + snare + hat * 0.9f + bass);
    key.channels[0][i] = key.channels[1][i] = 0.8f * k;
  }
  if (const std::string err = write_wav(out_path, loop); !err.empty()) {
    std::cerr << "plughost: " << err << "\n";
    return 1;
  }
  if (!key_path.empty()) {
    if (const std::string err = write_wav(key_path, key); !err.empty()) {
      std::cerr << "plughost: " << err << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace brovane::plughost
