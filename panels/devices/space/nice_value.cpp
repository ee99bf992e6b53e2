/*
 * Scans an ascending table for the first step that reaches v, so 7 gives 8 and 130 gives 120.
 */
#include "panels/devices/space/nice_value.hpp"

namespace brovane {

double nice_value(double v) {
  static constexpr double kSteps[] = {0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 8,
                                      10, 12, 15, 20, 25, 30, 40, 50, 60, 80, 100, 120};
  for (double s : kSteps) {
    if (s >= v) return s;
  }
  return 120.0;
}

}  // namespace brovane
