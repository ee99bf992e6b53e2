#pragma once
// The row of a parameter name, failing the test when there is none.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane::zarv {

inline std::size_t row_named(std::string_view name) {
  const auto r = param_index(name);
  EXPECT_TRUE(r.has_value()) << name;
  return r.value_or(0);
}

}  // namespace brovane::zarv
