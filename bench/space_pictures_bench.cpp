// The delay and reverb pictures at the editor's 1040 x 618: a rebuild (a new stamp every
// iteration: marks or envelopes, shapes, tessellation, the cache entry, one mesh onto
// the draw list) and a cached frame (one lookup and one replay). The draw list is reset
// each iteration, as a frame does. "time_per_frame" reads the time of one call.
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/builtin_spec.hpp"
#include "panels/devices/space/space_picture_inputs.hpp"

namespace {

using namespace brovane;

constexpr Rect kArea{0.0f, 0.0f, 1040.0f, 618.0f};

struct DrawTarget {
  ImDrawListSharedData shared;
  ImDrawList list{&shared};
  PaintTarget target{&list, nullptr, nullptr};
  Painter painter{&target, kArea};
  void reset() {
    list._ResetForNewFrame();
    list.PushClipRect({kArea.left, kArea.top}, {kArea.right, kArea.bottom});
  }
};

void report(benchmark::State& state) {
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Input, typename View>
void picture(benchmark::State& state, const Input& base, View view, bool rebuild) {
  DrawTarget d;
  Input in = base;
  space_cache_clear();
  d.reset();
  view(in, d.painter);
  std::uint64_t stamp = in.stamp;
  for (auto _ : state) {
    if (rebuild) in.stamp = ++stamp;
    d.reset();
    view(in, d.painter);
    benchmark::DoNotOptimize(d.list.VtxBuffer.Data);
  }
  report(state);
  state.counters["vertices"] = static_cast<double>(d.list.VtxBuffer.Size);
  state.counters["indices"] = static_cast<double>(d.list.IdxBuffer.Size);
  space_cache_clear();
}

void BM_DelayPicture(benchmark::State& state, bool rebuild) {
  ParamMap params = default_param_map(*find_builtin_spec("delay"));
  params["ping_pong"] = 1.0;
  params["wobble"] = 0.4;
  picture(state, delay_picture_input(1, kArea, params, 120.0, false, 1.0f), delay_view, rebuild);
}

void BM_ReverbPicture(benchmark::State& state, bool rebuild) {
  ParamMap params = default_param_map(*find_builtin_spec("reverb"));
  params["algo"] = 2.0;
  picture(state, reverb_picture_input(2, kArea, params, 120.0, false, 1.0f), reverb_view, rebuild);
}

BENCHMARK_CAPTURE(BM_DelayPicture, Rebuild, true);
BENCHMARK_CAPTURE(BM_DelayPicture, Cached, false);
BENCHMARK_CAPTURE(BM_ReverbPicture, Rebuild, true);
BENCHMARK_CAPTURE(BM_ReverbPicture, Cached, false);

}  // namespace
