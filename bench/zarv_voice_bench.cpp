// Zarv's voice parts at 48 kHz in 16-frame chunks: the oscillator pass with eight unison
// copies (ns per copy-frame), the 16-copy layout (ns per call), the sub, noise and filter
// (ns per stereo frame), the eight-voice filter lanes (ns per voice-frame) and the
// envelope and LFO steps (ns per chunk).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/devices/zarv/voice/envelope.hpp"
#include "engine/devices/zarv/voice/filter.hpp"
#include "engine/devices/zarv/voice/lfo.hpp"
#include "engine/devices/zarv/voice/noise.hpp"
#include "engine/devices/zarv/voice/oscillator.hpp"

namespace brovane::zarv::zarv_voice_bench {

constexpr float kRate = 48000.0f;
constexpr std::size_t kChunk = 16;

// Two frames at every band level: a sine and a brighter sum of three partials.
std::vector<float> bench_table(std::size_t frames) {
  std::vector<float> t(kZarvBandLevels * frames * kZarvFrameSamples);
  for (std::size_t l = 0; l < kZarvBandLevels; ++l) {
    for (std::size_t f = 0; f < frames; ++f) {
      float* a = t.data() + (l * frames + f) * kZarvFrameSamples;
      for (std::size_t s = 0; s <= 2048; ++s) {
        const float x = 6.2831855f * static_cast<float>(s % 2048) / 2048.0f;
        a[s] = f == 0 ? std::sin(x) : std::sin(x) + 0.5f * std::sin(2.0f * x) + 0.25f * std::sin(3.0f * x);
      }
    }
  }
  return t;
}

void per_item(benchmark::State& state, double items_per_iteration, const char* name) {
  state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * items_per_iteration,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): 0 one frame, 1 frame mix gliding, 2 fm warp.
void BM_ZarvOscUnison8(benchmark::State& state) {
  const std::vector<float> table = bench_table(2);
  const ZarvTableView view{table.data(), 2};
  ZarvOscSettings s;
  s.unison = 8;
  s.detune = 0.3f;
  s.blend = 0.7f;
  s.width = 1.0f;
  const int variant = static_cast<int>(state.range(0));
  if (variant == 2) {
    s.warp = kWarpFm;
    s.warp_amt = 0.4f;
  }
  std::array<float, kChunk> l{}, r{}, mod{};
  for (std::size_t i = 0; i < kChunk; ++i) mod[i] = std::sin(0.3f * static_cast<float>(i));
  ZarvOscState st;
  std::uint64_t chunk = 0;
  for (auto _ : state) {
    s.pos = variant == 1 ? 0.1f + 0.8f * static_cast<float>(chunk++ % 64) / 64.0f : 0.0f;
    zarv_osc_render(st, s, view, 220.0f, kRate, mod, 110.0f, l, r);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  per_item(state, 8.0 * kChunk, "ns_per_copy_frame");
}
BENCHMARK(BM_ZarvOscUnison8)->Arg(0)->Arg(1)->Arg(2);

// The stack's layout of 16 copies, rebuilt each call as when detune moves every chunk.
void BM_ZarvUnisonLayout16(benchmark::State& state) {
  float detune = 0.0f;
  for (auto _ : state) {
    detune = detune < 1.0f ? detune + 0.001f : 0.0f;
    benchmark::DoNotOptimize(zarv_unison_layout(16, detune, 0.7f, 1.4f));
  }
}
BENCHMARK(BM_ZarvUnisonLayout16);

void BM_ZarvSub(benchmark::State& state) {
  const std::vector<float> table = bench_table(4);
  ZarvSubState st;
  std::array<float, kChunk> l{}, r{};
  for (auto _ : state) {
    zarv_sub_render(st, {table.data(), 4}, 2, 55.0f, kRate, 0.8f, 0.1f, false, l, r);
    benchmark::DoNotOptimize(l.data());
  }
  per_item(state, kChunk, "ns_per_frame");
}
BENCHMARK(BM_ZarvSub);

// range(0): noise type.
void BM_ZarvNoise(benchmark::State& state) {
  ZarvNoiseState st;
  zarv_noise_start(st, 0x1234u, 0x8765u);
  ZarvNoiseSettings s;
  s.type = static_cast<std::uint64_t>(state.range(0));
  s.color = -0.3f;
  std::array<float, kChunk> l{}, r{};
  for (auto _ : state) {
    zarv_noise_render(st, s, 220.0f, kRate, false, l, r);
    benchmark::DoNotOptimize(l.data());
  }
  per_item(state, kChunk, "ns_per_stereo_frame");
}
BENCHMARK(BM_ZarvNoise)->Arg(kNoiseWhite)->Arg(kNoisePink);

std::vector<float> bench_noise(std::size_t n) {
  std::vector<float> x(n);
  std::uint32_t v = 1;
  for (float& s : x) {
    v = v * 1664525u + 1013904223u;
    s = static_cast<float>(v >> 8) * 0x1p-23f - 1.0f;
  }
  return x;
}

// range(0): filter type; cutoff sweeps from chunk to chunk so every call ramps.
void BM_ZarvFilter(benchmark::State& state) {
  ZarvFilterState st;
  zarv_filter_set_sample_rate(st, kRate);
  const std::vector<float> src = bench_noise(kChunk * 2);
  std::array<float, kChunk> l{}, r{};
  std::uint64_t chunk = 0;
  for (auto _ : state) {
    std::copy_n(src.begin(), kChunk, l.begin());
    std::copy_n(src.begin() + kChunk, kChunk, r.begin());
    const float cutoff = 400.0f + 20.0f * static_cast<float>(chunk++ % 100);
    zarv_filter(st, {static_cast<std::uint64_t>(state.range(0)), cutoff, 0.4f, 0.0f, 0.3f, 1.0f}, l, r);
    benchmark::DoNotOptimize(l.data());
  }
  per_item(state, kChunk, "ns_per_stereo_frame");
}
BENCHMARK(BM_ZarvFilter)->Arg(kLp12)->Arg(kLp24)->Arg(kLadder)->Arg(kComb)->Arg(kFormant);

// `count` voices over n frames a call.
void filter_lanes_lp24(benchmark::State& state, std::size_t count, std::size_t n) {
  std::vector<ZarvFilterState> st(count);
  for (ZarvFilterState& s : st) zarv_filter_set_sample_rate(s, kRate);
  const std::vector<float> src = bench_noise(n * 2 * count);
  std::vector<float> buf(n * 2 * count);
  std::uint64_t chunk = 0;
  for (auto _ : state) {
    std::copy(src.begin(), src.end(), buf.begin());
    std::array<ZarvFilterVoice, 8> voices;
    const float cutoff = 400.0f + 20.0f * static_cast<float>(chunk++ % 100);
    for (std::size_t v = 0; v < count; ++v) {
      voices[v] = {&st[v], {kLp24, cutoff * (1.0f + 0.1f * static_cast<float>(v)), 0.4f, 0.0f, 0.0f, 1.0f},
                   buf.data() + 2 * v * n, buf.data() + (2 * v + 1) * n};
    }
    zarv_filter_lanes(std::span(voices.data(), count), n);
    benchmark::DoNotOptimize(buf.data());
  }
  per_item(state, static_cast<double>(count * n), "ns_per_voice_frame");
}

void BM_ZarvFilterLanesLp24(benchmark::State& state) { filter_lanes_lp24(state, 8, kChunk); }
BENCHMARK(BM_ZarvFilterLanesLp24);

// A group short of eight voices, over a chunk that is no whole number of octets.
void BM_ZarvFilterLanesLp24Partial(benchmark::State& state) { filter_lanes_lp24(state, 5, 13); }
BENCHMARK(BM_ZarvFilterLanesLp24Partial);

void BM_ZarvEnvelopeStep(benchmark::State& state) {
  const ZarvEnvelopeSettings s{5.0f, 0.0f, 1e9f, 0.5f, 100.0f, 0.4f, -0.3f, 0.2f};
  ZarvEnvelope e;
  envelope_gate_on(e, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(advance_envelope(e, kChunk * 1000.0f / kRate, s));
  }
}
BENCHMARK(BM_ZarvEnvelopeStep);

void BM_ZarvLfoStep(benchmark::State& state) {
  ZarvLfoSettings s;
  s.shape = kLfoSteps;
  s.smooth = 0.3f;
  s.fade_ms = 200.0f;
  std::array<float, 16> values{};
  for (std::size_t i = 0; i < 16; ++i) values[i] = std::sin(static_cast<float>(i));
  ZarvLfo lfo;
  lfo_restart(lfo, s, 42u);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lfo_step(lfo, s, 3.3f, kChunk * 1000.0f / kRate, values));
  }
}
BENCHMARK(BM_ZarvLfoStep);

}  // namespace brovane::zarv::zarv_voice_bench
