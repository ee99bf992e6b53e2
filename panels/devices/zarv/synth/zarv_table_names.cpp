/*
 * Resolves a wavetable index to its texts and preview, and handles input on the oscillator's table
 * box. One index range runs through generated tables, then recipes, then user slots, and each
 * lookup tests the boundaries in that order. User tables come from the panel state, which also
 * caches their previews by key. A preview that cannot be had falls back to table 0's.
 */
#include "panels/devices/zarv/synth/zarv_table_names.hpp"

#include <cstdio>
#include <memory>

#include "engine/assets/random.hpp"
#include "engine/devices/zarv/wavetable/wavetable_generators.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "panels/ui/id.hpp"

namespace brovane {

namespace {
constexpr std::size_t kRecipeFirst = zarv::kGeneratedTableCount;
constexpr std::size_t kUserFirst = kRecipeFirst + zarv::kRecipeTableCount;
constexpr std::size_t kTablePreviewLimit = 13;

// Table 0's preview, or one silent frame when even that cannot be had.
zarv::WavetablePreviewPtr ztables_first_preview() {
  if (zarv::WavetablePreviewPtr p = zarv::wavetable_catalogue(0)) return p;
  // Static, so the silent frame is built once, on first need, and shared afterwards.
  static const zarv::WavetablePreviewPtr silent = std::make_shared<const zarv::WavetablePreview>(
      zarv::WavetablePreview{1, std::vector<float>(zarv::kPreviewSamples, 0.0f)});
  return silent;
}
}  // namespace

std::string_view zarv_table_name(const ZarvPanelState& state, std::size_t index) {
  if (index < kRecipeFirst) return zarv::WAVETABLE_DEFS[index].name;
  if (index < kUserFirst) return zarv::WAVETABLE_RECIPES[index - kRecipeFirst].name;
  const std::size_t k = index - kUserFirst;
  // The returned view points into the user table, so it is good only while that table lives.
  if (k < state.user_tables.size() && state.user_tables[k]) return state.user_tables[k]->name;
  static constexpr std::string_view kUser[3] = {"User 1", "User 2", "User 3"};
  // Indices past the third slot share its label, so even a saturated index gets a name.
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

std::string zarv_user_table_key(const zarv::UserTable& table) {
  IdHasher h;
  h.write_u64_le(table.harm);
  // The harm value and the data are folded into one hash, so a change in either gives a new key
  // even with the same name and sizes. A table "Pad" with 64 frames and 4096 data entries gives
  // "Pad:64:4096:" and 16 hex digits.
  h.write_u64_le(siphash13(reinterpret_cast<const unsigned char*>(table.data.data()), table.data.size()));
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h.finish()));
  std::string key = table.name;
  key.append(":").append(std::to_string(table.frames)).append(":").append(std::to_string(table.data.size()));
  key.append(":").append(hash);
  return key;
}

zarv::WavetablePreviewPtr zarv_table_preview(ZarvPanelState& state, std::size_t index) {
  if (index < kUserFirst) {
    zarv::WavetablePreviewPtr p = zarv::wavetable_catalogue(index);
    return p ? p : ztables_first_preview();
  }
  const std::size_t k = index - kUserFirst;
  if (k >= state.user_tables.size() || !state.user_tables[k]) return ztables_first_preview();
  // The keys run parallel to user_tables: slot k's key must be there whenever its table is.
  const std::string& key = state.user_table_keys[k];
  if (const auto found = state.table_previews.find(key); found != state.table_previews.end()) return found->second;
  // The cache is emptied when it already holds 13 previews. Previews handed out earlier stay valid
  // through their shared pointers.
  if (state.table_previews.size() > kTablePreviewLimit - 1) state.table_previews.clear();
  zarv::WavetablePreview built = zarv::user_table_preview(*state.user_tables[k]);
  // Too few samples for the stated frames counts as a failed build. The fallback is cached as
  // well, so the build is not repeated on each call.
  zarv::WavetablePreviewPtr p = built.frames > 0 && built.samples.size() >= built.frames * zarv::kPreviewSamples
                                    ? std::make_shared<const zarv::WavetablePreview>(std::move(built))
                                    : ztables_first_preview();
  state.table_previews.insert_or_assign(key, p);
  return p;
}

void zarv_table_box_input(Ui& ui, ZarvPanelState& state, const Response& r, std::size_t table, std::size_t osc) {
  if (r.hovered) {
    std::string tip(zarv_table_description(table));
    tip += "\nClick to choose a wavetable";
    ui.tooltip(tip);
  }
  if (r.clicked) {
    // Records which oscillator the choice is for and resets the scroll position.
    state.picker_target = static_cast<std::uint8_t>(osc);
    state.picker_scroll = 0.0f;
  }
}

}  // namespace brovane
