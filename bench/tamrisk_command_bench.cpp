// The chord tool's set-up command as the panel sends it: a set chosen with twelve custom
// chords, the key map description built for the reply.
#include <benchmark/benchmark.h>

#include "engine/commands/dispatch.hpp"
#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"

namespace tamrisk_command_bench {

void BM_TamriskSetCommand(benchmark::State& state) {
  (void)brovane::tamrisk::chord_sets();
  const nlohmann::ordered_json args = {
      {"set", "Neo-Soul"},
      {"voicing", "drop2"},
      {"track", "plugin"},
      {"chords",
       {"Ebmaj9", "Fm11", "Gm7", "Abmaj9", "Bb13", "Cm9", "Dm7b5", "Db9", "Gb6/9", "E7#11", "B7alt", "Abm6"}},
  };
  brovane::PanelSnapshot lent;
  lent.plugin_id = "tamrisk";
  lent.state_text = brovane::tamrisk::tamrisk_default_state_text();
  for (auto _ : state) {
    brovane::PanelSnapshot snapshot = lent;
    brovane::CommandOutcome outcome = brovane::dispatch_command("tamrisk_set", args, snapshot);
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_TamriskSetCommand)->Unit(benchmark::kMicrosecond);

}  // namespace tamrisk_command_bench
