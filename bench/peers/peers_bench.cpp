// Each device beside its Debian peer, in one process on the same source: 48 kHz, 256-frame
// blocks, ns per stereo frame for ours and the peer (per mono sample where the peer runs
// one channel), then a table of the medians and their ratio, ours / peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_context.hpp"
#include "bench/peers/lv2_peer.hpp"
#include "bench/peers/peer_table.hpp"
#include "bench/stereo_block_bench.hpp"
#include "engine/processor.hpp"

namespace {

using namespace brovane;
using brovane::peers::PeerRow;

constexpr double kRate = 48000.0;

struct Sources {
  std::vector<float> l, r;
};

// Both signals are built on the first call, whichever is asked for, and then reused, so ours and
// the peer start from identical samples.
const Sources& source_of(peers::Source s) {
  static const Sources noise{bench::bench_noise(1, 0.5f), bench::bench_noise(2, 0.5f)};
  static const Sources saw{bench::saw_source(), bench::saw_source()};
  return s == peers::Source::Saw ? saw : noise;
}

void run_ours(benchmark::State& state, const PeerRow& row) {
  std::unique_ptr<Processor> p = create_builtin_processor(row.device);
  if (!p) {
    // The reporter keeps this message and prints it in place of the row's figures.
    state.SkipWithError("no processor of that id");
    return;
  }
  p->prepare(static_cast<float>(kRate), bench::kBlock);
  p->set_params(row.params);
  const Sources& src = source_of(row.source);
  bench::run_source_blocks(state, src.l, src.r, [&p](std::span<float> l, std::span<float> r) {
    p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), ProcessContext{});
  });
}

void run_peer(benchmark::State& state, const PeerRow& row) {
  std::string error;
  std::unique_ptr<peers::Lv2Peer> peer =
      peers::Lv2Peer::open(row.peer_uri, row.controls, kRate, bench::kBlock, error);
  // A peer that opened but has no audio input or output is skipped too; error is then empty, hence
  // the separate text.
  if (!peer || peer->inputs() == 0 || peer->outputs() == 0) {
    state.SkipWithError((row.peer_name + ": " + (peer ? "no audio ports" : error)).c_str());
    return;
  }
  const Sources& src = source_of(row.source);
  // A mono peer gets only the left channel, on its first input.
  const std::size_t ins = row.mono_peer ? 1 : peer->inputs();
  // Inputs past the first pair (a vocoder's modulator) hear the same source.
  bench::run_source_blocks(state, src.l, src.r, [&](std::span<float> l, std::span<float> r) {
    // Even inputs take left and odd ones right, so with four inputs, 2 and 3 repeat the pair.
    for (std::size_t k = 0; k < ins; ++k) {
      std::memcpy(peer->input(k), (k % 2 == 0 ? l : r).data(), l.size() * sizeof(float));
    }
    peer->run(l.size());
    benchmark::DoNotOptimize(peer->output(0));
  });
}

// Keeps each benchmark's median CPU time per frame (or its one run's, without
// repetitions) and prints the pairs after the runs.
class PeerReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      if (run.error_occurred) {
        errors_[name] = run.error_message;
        continue;
      }
      // Aggregates other than the median are dropped. A plain run counts only while the name has
      // no figure yet: the first is kept for the time being, later ones are ignored and the median
      // replaces it.
      const bool median = run.aggregate_name == "median";
      if (!median && (!run.aggregate_name.empty() || medians_.count(name) > 0)) continue;
      const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // From seconds per iteration, one block each, to nanoseconds per frame: 25.6 microseconds
      // for 256 frames gives 100 ns.
      if (median || !seen_median_[name]) medians_[name] = seconds * 1e9 / static_cast<double>(bench::kBlock);
      seen_median_[name] = seen_median_[name] || median;
    }
  }

  // Pairs the figures by row name and suffix, which must match the names main registers. A ratio
  // below 1 means ours takes less time: 50 ns against 100 ns prints 0.50.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-13s %11s %11s %7s  %s\n", "device", "ours ns", "peer ns", "ratio",
                "peer (ns per stereo frame)");
    for (const PeerRow& row : peers::peer_rows()) {
      const auto ours = medians_.find(row.name + "/ours");
      const auto peer = medians_.find(row.name + "/peer");
      const std::string note = row.mono_peer ? " (peer per mono sample)" : "";
      if (ours == medians_.end() || peer == medians_.end()) {
        // Only one missing side is looked up, ours before the peer. Without a message for it the
        // row is left out of the table.
        const auto e = errors_.find(row.name + (ours == medians_.end() ? "/ours" : "/peer"));
        if (e != errors_.end()) std::printf("%-13s %s\n", row.name.c_str(), e->second.c_str());
        continue;  // filtered out, or failed
      }
      std::printf("%-13s %11.1f %11.1f %7.2f  %s%s\n", row.name.c_str(), ours->second, peer->second,
                  ours->second / peer->second, row.peer_name.c_str(), note.c_str());
    }
  }

 private:
  std::map<std::string, double> medians_;
  // Set once a median is stored, so that a plain run cannot overwrite it.
  std::map<std::string, bool> seen_median_;
  std::map<std::string, std::string> errors_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const PeerRow& row : peers::peer_rows()) {
    // The lambda keeps a reference to the row, which holds because the table lasts as long as the
    // program.
    benchmark::RegisterBenchmark((row.name + "/ours").c_str(),
                                 [&row](benchmark::State& s) { run_ours(s, row); });
    benchmark::RegisterBenchmark((row.name + "/peer").c_str(),
                                 [&row](benchmark::State& s) { run_peer(s, row); });
  }
  std::vector<char*> args = bench_context::with_default_repetitions(argc, argv);
  // The last element of args is not counted as an argument.
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  // Initialize has removed the flags it knows; anything left over ends the program with 1 before a
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  bench_context::add_context();
  PeerReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
