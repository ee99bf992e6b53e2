#pragma once
// The row of a parameter name, failing the test when there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane::zarv {

inline std::size_t row_named(std::string_view name) {
  const auto r = param_index(name);
  EXPECT_TRUE(r.has_value()) << name;
  return r.value_or(0);
}

// The `modN_dst` value that names a row (its place in the destination list, from 1).
inline double dst_value(std::string_view name) {
  const auto d = mod_destinations();
  return static_cast<double>(std::find(d.begin(), d.end(), row_named(name)) - d.begin() + 1);
}

}  // namespace brovane::zarv
