// The chord tool's player per 256-frame block at 48 kHz: idle, one strummed chord struck,
// an arpeggio running; and its plans, built on the main thread and copied in.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/devices/tamrisk/proc/tamrisk_processor.hpp"

namespace {

using namespace brovane;
using namespace brovane::tamrisk;

constexpr std::uint32_t kTamriskPlayerBenchBlock = 256;

struct Player {
  TamriskProcessor tool;
  std::vector<MidiEvent> storage = std::vector<MidiEvent>(1024);
  ProcessContext ctx;

  explicit Player(const ParamMap& params) {
    tool.prepare(48000.0f, 1024);
    tool.set_params(params);
  }
  void block(std::span<const MidiEvent> in) {
    MidiEventSink sink(storage.data(), storage.size());
    tool.process_notes(kTamriskPlayerBenchBlock, ctx, in, false, sink);
    benchmark::DoNotOptimize(sink.size());
  }
};

void BM_TamriskIdleBlock(benchmark::State& state) {
  Player p({});
  for (auto _ : state) p.block({});
}
BENCHMARK(BM_TamriskIdleBlock);

// Struck, then let go in the same block, so each iteration strikes afresh.
void BM_TamriskStrumChord(benchmark::State& state) {
  Player p({{"strum_ms", 20}, {"accent", 0.5}});
  const MidiEvent keys[] = {{0, 0x90, 48, 100, 3}, {200, 0x80, 48, 0, 3}};
  for (auto _ : state) p.block(keys);
}
BENCHMARK(BM_TamriskStrumChord);

void BM_TamriskArpBlock(benchmark::State& state) {
  Player p({{"arp", 1}, {"arp_rate", 0.0625}});
  const MidiEvent key{0, 0x90, 48, 100, 3};
  p.block({&key, 1});
  for (auto _ : state) p.block({});
}
BENCHMARK(BM_TamriskArpBlock);

void BM_TamriskApplyPlan(benchmark::State& state) {
  TamriskProcessor tool;
  ChordPlan plans[2] = {build_chord_plan({}, parse_tamrisk_state(std::nullopt)),
                        build_chord_plan({{"key", 2}}, parse_tamrisk_state(R"({"set":"pop"})"))};
  int i = 0;
  for (auto _ : state) {
    apply_chord_plan(tool, plans[i]);
    benchmark::DoNotOptimize(tool.plan.count);
    i ^= 1;
  }
}
BENCHMARK(BM_TamriskApplyPlan);

void BM_TamriskBuildPlan(benchmark::State& state) {
  const TamriskState s = parse_tamrisk_state(R"({"set":"pop","custom":["IVmaj9",null,"vi11"]})");
  const ParamMap params = {{"key", 7}, {"scale", 0}, {"complexity", 4}};
  for (auto _ : state) benchmark::DoNotOptimize(build_chord_plan(params, s));
}
BENCHMARK(BM_TamriskBuildPlan);

}  // namespace
