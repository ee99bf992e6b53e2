#pragma once
// The value kind of a parameter as hosts see it.
#include <cstdint>

namespace brovane {

enum class ParamKind : std::uint8_t {
  Continuous = 0,  // any value between min and max
  Stepped = 1,     // whole values only
  Switch = 2,      // off (0) or on (1)
  Choice = 3,      // whole values, each naming one choice
};

}  // namespace brovane
