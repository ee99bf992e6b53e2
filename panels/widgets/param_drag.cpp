/*
 * Looks up a parameter's kind and limits and computes the values for the mappings panels attach to
 * a drag. Each mapping works from the press value and the total displacement and keeps no state
 * between frames.
 */
#include "panels/widgets/param_drag.hpp"

#include <algorithm>

namespace brovane {

DragContext drag_context(std::string_view plugin_id, std::string_view param_id) {
  const ParamLimits l = param_limits(plugin_id, param_id);
  return {l.kind, l.min, l.max};
}

double PerPointDrag::operator()(const DragContext&, double start, float dx, float dy, bool shift) const {
  if (!(std::fabs(points_per_unit) > 0.0)) return start;
  double d = axis == DragAxis::X ? dx : dy;
  if (shift) d *= fine;
  return start + sign * d / points_per_unit;
}

double ValueAxisDrag::operator()(const DragContext&, double start, float, float dy, bool shift) const {
  if (!(height > 0.0)) return start;
  const double d = shift ? dy * fine : dy;
  return start - d * (top_value - bottom_value) / height;
}

double LogFreqAxisDrag::operator()(const DragContext&, double start, float dx, float, bool) const {
  const double width = x1 - x0;
  if (!(width != 0.0) || !(f_lo > 0.0) || !(f_hi > 0.0) || f_hi == f_lo) return start;
  const double span = std::log(f_hi / f_lo);
  // With 20 to 20000 over a width of 300, a start of 200 sits at x0 + 100, and dx = 100 gives
  // 2000.
  const double x = x0 + width * std::log(std::max(start, 1.0) / f_lo) / span;
  return f_lo * std::pow(f_hi / f_lo, (x + dx - x0) / width);
}

double RatioHandleDrag::operator()(const DragContext&, double start, float, float dy, bool) const {
  if (!(h > 0.0) || !(r > 0.0)) return start;
  // Holding q to r / 20..r keeps the result within 1..20.
  const double q = std::clamp(r / std::max(start, 1.0) - dy / h, r / 20.0, r);
  return r / q;
}

double AmplitudeLineDrag::operator()(const DragContext&, double start, float, float dy, bool shift) const {
  if (!(height > 0.0)) return start;
  const double d = shift ? dy * 0.25 : dy;
  // The drag moves linear amplitude, not decibels; the 0.063 floor keeps the logarithm finite and
  // the result above about -24.01.
  const double g = std::pow(10.0, start / 20.0) - d / height * span;
  return 20.0 * std::log10(std::max(g, 0.063));
}

double ExponentialDrag::operator()(const DragContext&, double start, float, float dy, bool) const {
  // The change is a factor, so a start of 0 stays 0.
  return start * std::exp(-rate * dy);
}

}  // namespace brovane
