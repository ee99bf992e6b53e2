#include "panels/devices/zarv/synth/zarv_table_names.hpp"


#include "engine/devices/zarv/wavetable/wavetable_generators.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"

namespace brovane {

namespace {
constexpr std::size_t kRecipeFirst = zarv::kGeneratedTableCount;
constexpr std::size_t kUserFirst = kRecipeFirst + zarv::kRecipeTableCount;
}  // namespace

std::string_view zarv_table_name(const ZarvPanelState& state, std::size_t index) {
  if (index < kRecipeFirst) return zarv::WAVETABLE_DEFS[index].name;
  if (index < kUserFirst) return zarv::WAVETABLE_RECIPES[index - kRecipeFirst].name;
  const std::size_t k = index - kUserFirst;
  if (k < state.user_tables.size() && state.user_tables[k]) return state.user_tables[k]->name;
  static constexpr std::string_view kUser[3] = {"User 1", "User 2", "User 3"};
  return kUser[k < 2 ? k : 2];
}

std::string_view zarv_table_category(std::size_t index) {
  if (index < kRecipeFirst) return zarv::WAVETABLE_DEFS[index].category;
  if (index < kUserFirst) return zarv::WAVETABLE_RECIPES[index - kRecipeFirst].category;
  return "user";
}

std::string_view zarv_table_description(std::size_t index) {
  if (index < kRecipeFirst) return zarv::WAVETABLE_DEFS[index].description;
  if (index < kUserFirst) return zarv::WAVETABLE_RECIPES[index - kRecipeFirst].description;
  return "a table made with synth_wavetable_make, stored with this instrument";
}


void zarv_table_box_input(Ui& ui, ZarvPanelState& state, const Response& r, std::size_t table, std::size_t osc) {
  if (r.hovered) {
    std::string tip(zarv_table_description(table));
    tip += "\nClick to choose a wavetable";
    ui.tooltip(tip);
  }
  if (r.clicked) {
    state.picker_target = static_cast<std::uint8_t>(osc);
    state.picker_scroll = 0.0f;
  }
}

}  // namespace brovane
