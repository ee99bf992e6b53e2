// Zarv's synthesizer at 48 kHz in 256-frame blocks with held notes (ns per stereo frame):
// a plain voice (one saw, lp12) and a full voice (two oscillators at unison 4 with moving
// positions, lp24 with drive and key tracking, two envelopes, a poly and a shared LFO,
// three routes), 8 and 32 notes; the idle synthesizer; a whole map with one change (ns per
// call).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/devices/zarv/zarv_synth.hpp"

namespace brovane::zarv::zarv_synth_bench {

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 256;

ParamMap plain_patch() {
  return {{"osc1_table", 1.0}, {"osc1_pos", 0.67}, {"filter1_on", 1.0}, {"filter1_type", 0.0},
          {"filter1_cutoff", 2000.0}, {"voices", 32.0}};
}

ParamMap full_patch() {
  ParamMap p = plain_patch();
  p.insert_or_assign("osc1_unison", 4.0);
  p.insert_or_assign("osc2_on", 1.0);
  p.insert_or_assign("osc2_unison", 4.0);
  p.insert_or_assign("osc2_semi", 7.0);
  p.insert_or_assign("filter1_type", 1.0);
  p.insert_or_assign("filter1_drive", 0.4);
  p.insert_or_assign("filter1_keytrack", 0.5);
  p.insert_or_assign("lfo1_poly", 1.0);
  // lfo1 to osc1 position, lfo2 to osc2 position, env2 to the cutoff
  const auto dests = mod_destinations();
  const auto dst = [&](std::string_view n) {
    const std::size_t r = *param_index(n);
    return static_cast<double>(std::find(dests.begin(), dests.end(), r) - dests.begin() + 1);
  };
  p.insert_or_assign("mod1_src", 5.0);
  p.insert_or_assign("mod1_dst", dst("osc1_pos"));
  p.insert_or_assign("mod1_amt", 0.3);
  p.insert_or_assign("mod2_src", 6.0);
  p.insert_or_assign("mod2_dst", dst("osc2_pos"));
  p.insert_or_assign("mod2_amt", 0.3);
  p.insert_or_assign("mod3_src", 2.0);
  p.insert_or_assign("mod3_dst", dst("filter1_cutoff"));
  p.insert_or_assign("mod3_amt", 0.4);
  return p;
}

std::unique_ptr<ZarvSynth> playing(const ParamMap& patch, std::size_t notes) {
  auto s = std::make_unique<ZarvSynth>(new_zarv_synth());
  zarv_prepare(*s, kRate, 1024);
  ZarvTableMessage m;
  zarv_fill_table_message(m, patch);
  zarv_take_tables(*s, m);
  zarv_set_params(*s, patch);
  for (std::size_t k = 0; k < notes; ++k) {
    zarv_midi_event(*s, MidiEvent{0, 0x90, static_cast<std::uint8_t>(36 + k), 100, 3});
  }
  return s;
}

void run_blocks(benchmark::State& state, ZarvSynth& s) {
  std::vector<float> l(kBlock), r(kBlock);
  ProcessContext c;
  c.sample_rate = kRate;
  for (auto _ : state) {
    zarv_process(s, l.data(), r.data(), kBlock, c);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ZarvPlainVoices(benchmark::State& state) {
  auto s = playing(plain_patch(), static_cast<std::size_t>(state.range(0)));
  run_blocks(state, *s);
}
BENCHMARK(BM_ZarvPlainVoices)->Arg(8)->Arg(32);

void BM_ZarvFullVoices(benchmark::State& state) {
  auto s = playing(full_patch(), static_cast<std::size_t>(state.range(0)));
  run_blocks(state, *s);
}
BENCHMARK(BM_ZarvFullVoices)->Arg(8)->Arg(32);

void BM_ZarvIdle(benchmark::State& state) {
  auto s = playing({}, 0);
  run_blocks(state, *s);
}
BENCHMARK(BM_ZarvIdle);

void BM_ZarvWholeMapOneChange(benchmark::State& state) {
  auto s = playing({}, 0);
  ParamMap map;
  for (const ParamSpec& p : param_rows()) map.emplace(std::string(p.id), p.default_value);
  auto& cutoff = map.at("filter1_cutoff");
  bool flip = false;
  for (auto _ : state) {
    cutoff = flip ? 1000.0 : 1200.0;
    flip = !flip;
    zarv_set_params(*s, map);
  }
}
BENCHMARK(BM_ZarvWholeMapOneChange);

}  // namespace brovane::zarv::zarv_synth_bench
