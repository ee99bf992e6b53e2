#pragma once
// Four-point Catmull-Rom interpolation between y0 and y1 (t in [0, 1)), from the points
// before and after them: ((c3 t + c2) t + c1) t + y0. At t = 0 it gives y0 exactly.
// V is float or a four-lane vector (the same operations lane by lane, hence the same bits).
namespace brovane {

template <class V>
[[gnu::always_inline]] inline V catmull_rom(V ym, V y0, V y1, V y2, V t) {
  const V c1 = 0.5f * (y1 - ym);
  const V c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
  const V c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym);
  return ((c3 * t + c2) * t + c1) * t + y0;
}

}  // namespace brovane
