/*
 * Checks that find_builtin_spec returns null for an empty, a capitalised and an unknown id.
 */
#include "engine/builtin_spec.hpp"

#include <gtest/gtest.h>

namespace brovane {
namespace {

TEST(BuiltinSpec, UnknownIdsAreNone) {
  EXPECT_EQ(find_builtin_spec(""), nullptr);
  EXPECT_EQ(find_builtin_spec("Compressor"), nullptr);
  EXPECT_EQ(find_builtin_spec("no-such-device"), nullptr);
}

}  // namespace
}  // namespace brovane
