#pragma once
// The echo's styles and playback-head sets, shared by the processor and the panel marks.
#include <array>
#include <cmath>
#include <cstdint>

namespace brovane {

enum EchoStyle : std::uint32_t {
  kEchoDigital = 0,
  kEchoTape = 1,
  kEchoAnalog = 2,
  kEchoSpace = 3,
  kEchoPingPong = 4,
};

// The heads of one set: head n plays at n times the delay time.
struct EchoHeadSet {
  std::uint32_t count;
  std::array<std::uint32_t, 3> heads;  // in table order
  std::uint32_t largest;
};

inline constexpr std::array<EchoHeadSet, 7> kEchoHeadSets = {{
    {1, {1, 0, 0}, 1},
    {1, {2, 0, 0}, 2},
    {1, {3, 0, 0}, 3},
    {2, {1, 2, 0}, 2},
    {2, {2, 3, 0}, 3},
    {2, {1, 3, 0}, 3},
    {3, {1, 2, 3}, 3},
}};

// A choice value: rounded half away from zero, below 0 taken as 0, above `max` as max
// (a NaN reads 0).
inline std::uint32_t echo_choice(double v, std::uint32_t max) {
  const double r = std::round(v);
  if (!(r > 0.0)) return 0;
  return r >= static_cast<double>(max) ? max : static_cast<std::uint32_t>(r);
}

// Ping-pong routing: style 4 always, the other stereo styles when the switch is on.
inline bool echo_ping_pong_routing(std::uint32_t style, bool ping_pong) {
  return style != kEchoSpace && (style == kEchoPingPong || ping_pong);
}

}  // namespace brovane
