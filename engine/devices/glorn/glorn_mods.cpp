/*
 * Turns one JSON modulation route into four entries of a parameter map. The names and the amount
 * are checked first, then a matrix row is picked, either the one already joining that source and
 * destination or the first free one, and only then is the map written, so a refused route leaves
 * it untouched. Rows are read with the table's defaults filled in, so an empty map already holds
 * one route.
 */
#include "engine/devices/glorn/glorn_mods.hpp"

#include <algorithm>
#include <string>

#include "engine/devices/glorn/glorn_param_text.hpp"
#include "engine/devices/glorn/glorn_params.hpp"

namespace brovane {
namespace {

constexpr std::size_t kGlornFirstModRow = 67;  // mod1_src; row r (0-based) at 67 + 4r + field

// Relies on the order of GLORN_PARAMS: mod3_amount, row 2 and field 2, is 67 + 8 + 2 = 77.
std::size_t glorn_mod_row_index(std::size_t row, std::size_t field) { return kGlornFirstModRow + 4 * row + field; }

OrMessage<std::monostate> glorn_mod_fault(const char* message) { return OrMessage<std::monostate>::failure(message); }

}  // namespace

std::string_view glorn_mod_param_name(std::size_t row, std::size_t field) {
  return GLORN_PARAMS[glorn_mod_row_index(row, field)].id;
}

std::optional<std::size_t> find_glorn_mod_row(const ParamMap& params, double source, double destination) {
  for (std::size_t r = 0; r < kGlornModRows; ++r) {
    if (glorn_param_default(params, glorn_mod_row_index(r, 0)) == source &&
        glorn_param_default(params, glorn_mod_row_index(r, 1)) == destination) {
      return r + 1;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> glorn_free_mod_slot(const ParamMap& params) {
  for (std::size_t r = 0; r < kGlornModRows; ++r) {
    if (glorn_param_default(params, glorn_mod_row_index(r, 0)) == 0 ||
        glorn_param_default(params, glorn_mod_row_index(r, 1)) == 0 ||
        glorn_param_default(params, glorn_mod_row_index(r, 2)) == 0) {
      return r + 1;
    }
  }
  return std::nullopt;
}

OrMessage<std::monostate> apply_glorn_mods(ParamMap& params, const nlohmann::ordered_json& mod) {
  // Key checks come before each lookup because operator[] on a const JSON object must not be given
  // a missing key.
  if (!mod.is_object() || !mod.contains("from") || !mod["from"].is_string()) {
    return glorn_mod_fault("each mod needs 'from'");
  }
  if (!mod.contains("to") || !mod["to"].is_string()) return glorn_mod_fault("each mod needs 'to'");
  // The six src rows share one option list, so row 0 stands for whichever row is chosen later.
  const OrMessage<double> source = glorn_enum_value(glorn_mod_row_index(0, 0), mod["from"].get_ref<const std::string&>());
  if (!source) return OrMessage<std::monostate>::failure(source.message());
  const OrMessage<double> destination =
      glorn_enum_value(glorn_mod_row_index(0, 1), mod["to"].get_ref<const std::string&>());
  if (!destination) return OrMessage<std::monostate>::failure(destination.message());
  if (!mod.contains("amount") || !mod["amount"].is_number()) {
    return glorn_mod_fault("each mod needs 'amount' (-1 to 1)");
  }
  std::optional<double> wheel;
  if (mod.contains("wheel") && mod["wheel"].is_boolean()) wheel = mod["wheel"].get<bool>() ? 1.0 : 0.0;

  std::optional<std::size_t> row = find_glorn_mod_row(params, source.value(), destination.value());
  if (!row) row = glorn_free_mod_slot(params);
  if (!row) return glorn_mod_fault("all six modulation rows are in use; set one's amount to 0 to free it");

  const std::size_t r = *row - 1;
  const double amount = std::clamp(mod["amount"].get<double>(), -1.0, 1.0);
  const auto set = [&](std::size_t field, double value) {
    params.insert_or_assign(std::string(glorn_mod_param_name(r, field)), value);
  };
  // Zeros are written rather than the names erased, since a missing name reads as its default and
  // mod1 would return to lfo1 on pitch at 0.02.
  if (amount == 0) {
    for (std::size_t field = 0; field < 4; ++field) set(field, 0);
  } else {
    set(0, source.value());
    set(1, destination.value());
    set(2, amount);
    if (wheel) set(3, *wheel);
  }
  return OrMessage<std::monostate>::success({});
}

}  // namespace brovane
