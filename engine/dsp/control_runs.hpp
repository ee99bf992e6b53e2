#pragma once
// Control-rate work in runs of 32 frames: the slow glides step and the filters that follow
// them are redesigned once at the start of each run, and only when a value moved. Runs
// count frames across blocks, so where a block begins does not change the result.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace brovane {

inline constexpr std::uint32_t kControlRun = 32;

struct ControlRuns {
  std::uint32_t phase = 0;  // frames already done of the current run
};

// Splits frames [0, n) at run boundaries: at_run_start() before the first frame of every
// run, then body(start, length) for each piece.
template <class AtRunStart, class Body>
void for_each_run(ControlRuns& runs, std::size_t n, AtRunStart&& at_run_start, Body&& body) {
  std::size_t pos = 0;
  while (pos < n) {
    if (runs.phase == 0) at_run_start();
    const std::size_t room = kControlRun - runs.phase;
    const std::size_t len = n - pos < room ? n - pos : room;
    body(pos, len);
    pos += len;
    runs.phase = static_cast<std::uint32_t>((runs.phase + len) % kControlRun);
  }
}

// Whether `now` moved away from `designed` by more than `tolerance` (a designed value that
// is not a number, or a value that is not one, always counts as moved).
inline bool moved(float now, float designed, float tolerance) {
  return !(std::fabs(now - designed) <= tolerance);
}

}  // namespace brovane
