/*
 * Gives the device table the synth's row kinds and choice names, and looks one name up ahead of
 * use.
 */
#include "engine/devices/glorn/glorn_traits.hpp"

#include <limits>

#include "engine/devices/glorn/glorn_params.hpp"

namespace brovane::glorn {
namespace {

// Its semitone rows are whole steps too.
ParamKind row_kind(std::size_t row, const ParamSpec&) {
  // Rows past the table's end count as continuous, so glorn_param_kind gets valid rows only.
  return row < GLORN_PARAMS.size() ? glorn_param_kind(row) : ParamKind::Continuous;
}

std::optional<std::span<const std::string_view>> row_choices(std::size_t row) { return glorn_enum_names(row); }

}  // namespace

const OwnRowReading kOwnRows{std::numeric_limits<std::size_t>::max(), row_kind, row_choices, false};

void warm_up() { (void)glorn_param_row("cutoff"); }

}  // namespace brovane::glorn
