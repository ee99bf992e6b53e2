#pragma once
// What every benchmark program prints before its figures: the processor's model and the
// vector path the kernels ran (BROVANE_SIMD forces one), and, unless the command line
// asks for other repetitions, five repetitions with only their aggregates (the median
// among them) reported.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::bench_context {

// The "model name" line of /proc/cpuinfo, or "unknown".
inline std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    const std::size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string("unknown") : line.substr(start);
  }
  return "unknown";
}

// The arguments with the default repetitions added where none are given.
inline std::vector<char*> with_default_repetitions(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) {
    given = given || std::string_view(argv[i]).starts_with("--benchmark_repetitions");
  }
  if (!given) {
    args.push_back(repetitions);
    args.push_back(aggregates);
  }
  args.push_back(nullptr);
  return args;
}

// Adds the processor and the vector path to the report's context.
inline void add_context() {
  benchmark::AddCustomContext("cpu_model", cpu_model());
  benchmark::AddCustomContext("simd_path", simd_path_report());
}

}  // namespace brovane::bench_context
