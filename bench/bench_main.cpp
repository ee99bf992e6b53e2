// The benchmark program's entry: the shared context, then every registered benchmark.
#include "bench/bench_context.hpp"

int main(int argc, char** argv) {
  std::vector<char*> args = brovane::bench_context::with_default_repetitions(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  brovane::bench_context::add_context();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
