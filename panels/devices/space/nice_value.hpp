#pragma once
// A display step for an axis span: the smallest of 0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3,
// 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50, 60, 80, 100, 120 not below v (120 above).
namespace brovane {

double nice_value(double v);

}  // namespace brovane
