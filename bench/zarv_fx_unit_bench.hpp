#pragma once
// One Zarv effect unit at its rack defaults but for the settings named, run in 16-frame
// calls at 48 kHz over the stereo block benchmark's noise.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/zarv/fx/fx_rack.hpp"

namespace brovane::zarv::fx_unit_bench {

constexpr float kRate = 48000.0f;
constexpr std::size_t kCall = 16;

inline std::vector<float> rows_with(std::initializer_list<std::pair<std::string_view, float>> changes) {
  std::vector<float> rows;
  for (const ParamSpec& p : param_rows()) rows.push_back(static_cast<float>(p.default_value));
  for (const auto& [name, v] : changes) rows[*param_index(name)] = v;
  return rows;
}

inline void bench_unit(benchmark::State& state, std::size_t unit,
                std::initializer_list<std::pair<std::string_view, float>> changes, bool key = false) {
  const std::vector<float> rows = rows_with(changes);
  const std::span<const float> settings =
      fx_unit_settings(std::span(rows).subspan(kFxFirstRow, kFxRowCount), unit);
  std::unique_ptr<FxUnit> u = make_fx_unit(unit);
  u->set_sample_rate(kRate, 1024);
  u->reset();
  u->configure(settings);
  bench::run_stereo_blocks(state, 0.5f, key, [&](std::span<float> l, std::span<float> r, const ProcessContext& pc) {
    // One context for the block, as the rack makes one per step for all its units; a key
    // needs its own frames in each call.
    const FxContext block{pc, kRate, 220.0f};
    for (std::size_t at = 0; at < l.size(); at += kCall) {
      if (!key) {
        u->process(settings, l.subspan(at, kCall), r.subspan(at, kCall), block);
        continue;
      }
      ProcessContext call = pc;
      call.sidechain_left = pc.sidechain_left->subspan(at, kCall);
      call.sidechain_right = pc.sidechain_right->subspan(at, kCall);
      const FxContext context{call, kRate, 220.0f};
      u->process(settings, l.subspan(at, kCall), r.subspan(at, kCall), context);
    }
  });
}

}  // namespace brovane::zarv::fx_unit_bench
