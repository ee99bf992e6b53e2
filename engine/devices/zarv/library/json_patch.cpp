/*
 * Turns a JSON argument object into edits of a patch map, in which a parameter left at its default
 * has no entry. read_json_patch drives the work in a fixed order: base preset, named values,
 * clearing of modulation rows, new modulation rows, effect order. Each step reads the map the
 * previous one left, so the order decides the result. Names are resolved by the text helpers in
 * param_text, and edits on top of the base go through apply_named_values, in a batch or one row at
 * a time by set_patch_value. A failure comes back as a message, with earlier steps already
 * applied.
 */
#include "engine/devices/zarv/library/json_patch.hpp"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <string>
#include <vector>

#include "engine/commands/command.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/text/unicode.hpp"
#include "engine/text/words.hpp"

namespace brovane::zarv {
namespace json_patch {

using Json = nlohmann::ordered_json;
using Base = OrMessage<const FactoryPreset*>;

// Names are looked up in the choice lists of the first slot's rows, whichever slot the modulation
// ends up in, so the slots have to share their lists.
constexpr std::size_t kSrcRow = kModSlotFirstRow;
constexpr std::size_t kDstRow = kModSlotFirstRow + 1;
constexpr std::size_t kViaRow = kModSlotFirstRow + 3;

// Field 0 is the source, 1 the destination, 2 the amount and 3 the via source. With four rows to a
// slot, slot 2 field 1 lies 9 rows after the first.
std::size_t slot_row(std::size_t slot, std::size_t field) { return kModSlotFirstRow + slot * kModSlotRowCount + field; }

// The slots (0-based) that hold some value in the map: one walk over the "mod..." names. A
// slot with none is all defaults, so it has no source.
std::bitset<kModSlotCount> slots_with_values(const ParamMap& patch) {
  std::bitset<kModSlotCount> used;
  // The map is sorted, so the names starting with "mod" are neighbours and the walk can end at the
  // first other name.
  for (auto it = patch.lower_bound(std::string_view("mod")); it != patch.end() && it->first.starts_with("mod"); ++it) {
    std::size_t n = 0;
    std::size_t i = 3;
    while (i < it->first.size() && it->first[i] >= '0' && it->first[i] <= '9') n = n * 10 + (it->first[i++] - '0');
    // "mod12_..." sets bit 11. A name with no digit after "mod", with no underscore after the
    // digits, or with a number outside 1 to 32 is not a slot row and is passed over.
    if (i > 3 && i < it->first.size() && it->first[i] == '_' && n >= 1 && n <= kModSlotCount) used.set(n - 1);
  }
  return used;
}

const Json* member(const Json& object, std::string_view key) { return arg_member(object, key); }

// Null when the key is absent or holds something other than text, so a "category" of 5 is ignored
// rather than refused. The pointer refers into the JSON object and lives no longer than it.
const std::string* text_member(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v != nullptr && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}


// The first of the keys that is present, whatever its value.
const Json* first_present(const Json& object, std::initializer_list<std::string_view> keys) {
  // A present key of the wrong type still wins: {"from": 3, "source": "lfo1"} yields the 3, which
  // read_mods then refuses.
  for (std::string_view k : keys) {
    if (const Json* v = member(object, k)) return v;
  }
  return nullptr;
}

std::string joined(std::span<const std::string_view> names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

OrMessage<double> choice_of(std::size_t row, std::string_view text) {
  ParsedNumber parsed = parse_choice(row, text);
  if (auto* message = std::get_if<std::string>(&parsed)) return OrMessage<double>::failure(std::move(*message));
  return OrMessage<double>::success(std::get<double>(parsed));
}

// Collects every value before touching the patch, so a wrong type or unreadable text changes
// nothing. Numbers go on unchecked; unknown names, ranges and infinities are left to
// apply_named_values, which can stop after storing some of them.
std::optional<std::string> read_params(ParamMap& patch, const Json& params) {
  if (!params.is_object()) return "'params' must be an object of parameter name to number or name";
  ParamMap values;
  for (auto it = params.begin(); it != params.end(); ++it) {
    const Json& v = it.value();
    double number = 0;
    if (v.is_boolean()) {
      number = v.get<bool>() ? 1.0 : 0.0;
    } else if (v.is_number()) {
      number = v.get<double>();
    } else if (v.is_string()) {
      const std::optional<ParsedNumber> parsed = parse_param_value(it.key(), v.get_ref<const std::string&>());
      if (!parsed) return "Zarv has no parameter '" + quoted_excerpt(it.key()) + "'";
      if (const auto* message = std::get_if<std::string>(&*parsed)) return *message;
      number = std::get<double>(*parsed);
    } else {
      return quoted_excerpt(it.key()) + " must be a number or a name";
    }
    values.insert_or_assign(it.key(), number);
  }
  return apply_named_values(patch, values);
}

// Places each row before reading the next. A later entry with the same source and destination
// therefore changes the earlier one, and a bad third entry leaves the first two in the patch.
std::optional<std::string> read_mods(ParamMap& patch, const Json& mods) {
  if (!mods.is_array()) return "'mods' must be an array of { from, to, amount, via? }";
  for (const Json& m : mods) {
    const Json* from = first_present(m, {"from", "source", "src"});
    if (!m.is_object() || from == nullptr || !from->is_string()) {
      return "each mod needs \"from\" (a source such as lfo1, env2, velocity, macro1)";
    }
    const Json* to = first_present(m, {"to", "destination", "dst"});
    if (to == nullptr || !to->is_string()) return "each mod needs \"to\" (a parameter name such as filter1_cutoff)";
    const Json* amount = first_present(m, {"amount", "amt", "depth"});
    if (amount == nullptr || !amount->is_number()) return "each mod needs a numeric \"amount\" (-1 to 1; 0 removes it)";
    std::optional<std::string_view> via;
    // A "via" that is not text counts as not given, which leaves the via of an existing row as it
    // is.
    if (const std::string* v = text_member(m, "via")) via = *v;
    auto placed = check_mod_row(patch, from->get_ref<const std::string&>(), to->get_ref<const std::string&>(),
                                amount->get<double>(), via);
    if (!placed) return placed.message();
  }
  return std::nullopt;
}

std::optional<std::size_t> fx_unit_named(std::string_view lowered) {
  // These two long names map to fixed positions in FX_UNITS, so the numbers must follow if that
  // list is reordered.
  if (lowered == "distortion") return 0;
  if (lowered == "compressor") return 6;
  const auto it = std::find(FX_UNITS.begin(), FX_UNITS.end(), lowered);
  if (it == FX_UNITS.end()) return std::nullopt;
  return static_cast<std::size_t>(it - FX_UNITS.begin());
}

// Puts the named units first and the rest behind them in their present order. With a chain A B C
// D, asking for C, A gives C A B D at places 1 to 4. A unit named twice keeps its first place, and
// an unknown name fails before anything is written.
std::optional<std::string> read_fx_order(ParamMap& patch, const Json& order) {
  if (!order.is_array()) return "'fx_order' must be an array of unit names";
  std::vector<std::size_t> units;
  for (const Json& name : order) {
    if (!name.is_string()) return "fx_order takes unit names";
    std::string lowered = to_lower_full(name.get_ref<const std::string&>());
    std::string_view stripped = lowered;
    while (stripped.starts_with("fx_")) stripped.remove_prefix(3);
    const std::optional<std::size_t> unit = fx_unit_named(stripped);
    if (!unit) {
      return "unknown effects unit '" + quoted_excerpt(stripped) + "'. Units: " + joined(FX_UNITS);
    }
    if (std::find(units.begin(), units.end(), *unit) == units.end()) units.push_back(*unit);
  }
  // The present order has to be read before the loop below rewrites the position rows it comes
  // from.
  for (std::uint8_t u : fx_chain_order(patch)) {
    if (std::find(units.begin(), units.end(), u) == units.end()) units.push_back(u);
  }
  for (std::size_t place = 0; place < units.size(); ++place) {
    // The `_pos` row follows the unit's `_on` row.
    set_patch_value(patch, kFxFirstRow + kFxUnitBounds[units[place]] + 1, static_cast<double>(place + 1));
  }
  return std::nullopt;
}

}  // namespace json_patch

// `row` is used as an index without a check. The row's own name is always passed on, so what can
// still fail is a value that is not finite, and that leaves the map unchanged.
void set_patch_value(ParamMap& patch, std::size_t row, double value) {
  ParamMap one;
  one.emplace(std::string(param_rows()[row].id), value);
  (void)apply_named_values(patch, one);
}

void clear_mod_slot(ParamMap& patch, std::size_t slot) {
  for (std::size_t field = 0; field < kModSlotRowCount; ++field) {
    const std::size_t row = json_patch::slot_row(slot, field);
    // Storing a default erases the name, so a cleared slot disappears from the map and
    // slots_with_values no longer reports it.
    set_patch_value(patch, row, param_rows()[row].default_value);
  }
}

// With slots 0, 1 and 3 active the answer is 2. A slot that holds values without being active
// counts as free, so the caller must clear it before filling it.
std::optional<std::size_t> first_free_mod_slot(std::optional<std::size_t> found,
                                               std::span<const std::size_t> active_slots) {
  if (found) return found;
  for (std::size_t slot = 0; slot < kModSlotCount; ++slot) {
    if (std::find(active_slots.begin(), active_slots.end(), slot) == active_slots.end()) return slot;
  }
  return std::nullopt;
}

// Resolves both names, the amount and the via, and finds the slot, before the first write; a
// failure therefore leaves the patch as it was.
OrMessage<std::size_t> check_mod_row(ParamMap& patch, std::string_view source, std::string_view destination,
                                     double amount, std::optional<std::string_view> via) {
  using Slot = OrMessage<std::size_t>;
  using namespace json_patch;
  const OrMessage<double> src = choice_of(kSrcRow, source);
  if (!src) return Slot::failure(src.message());
  const OrMessage<double> dst = choice_of(kDstRow, destination);
  if (!dst) return Slot::failure(dst.message());
  // Choice 0 stands for no source and no destination, so a name that resolves to it cannot form a
  // row.
  if (src.value() == 0 || dst.value() == 0) return Slot::failure("a modulation needs a source and a destination");
  // Finite amounts beyond the range are clamped when stored, but clamping cannot bring NaN into
  // range.
  if (!std::isfinite(amount)) return Slot::failure("amount must be a number between -1 and 1");
  std::optional<double> via_value;
  if (via && !via->empty()) {
    const OrMessage<double> v = choice_of(kViaRow, *via);
    if (!v) return Slot::failure(v.message());
    via_value = v.value();
  }
  std::optional<std::size_t> found;
  std::vector<std::size_t> active;
  const std::bitset<kModSlotCount> used = slots_with_values(patch);
  for (std::size_t slot = 0; slot < kModSlotCount; ++slot) {
    if (!used[slot]) continue;
    // The lowest slot with the same pair is reused even when it is not active, which keeps one
    // pair from being spread over two slots.
    if (!found && patch_value(patch, slot_row(slot, 0)) == src.value() &&
        patch_value(patch, slot_row(slot, 1)) == dst.value()) {
      found = slot;
    }
    if (active_mod_row(patch, slot)) active.push_back(slot);
  }
  // Removal comes before the search for a free slot, so it works with all 32 in use.
  if (amount == 0) {
    if (!found) return Slot::success(0);
    clear_mod_slot(patch, *found);
    return Slot::success(*found + 1);
  }
  const std::optional<std::size_t> slot = first_free_mod_slot(found, active);
  if (!slot) return Slot::failure("all 32 modulation slots are in use; remove one by setting its amount to 0");
  // A free slot may still hold leftovers such as an old via, which would otherwise act on the new
  // row. A found slot is not cleared, so its via survives when none is given.
  if (!found) clear_mod_slot(patch, *slot);
  set_patch_value(patch, slot_row(*slot, 0), src.value());
  set_patch_value(patch, slot_row(*slot, 1), dst.value());
  set_patch_value(patch, slot_row(*slot, 2), std::clamp(amount, -1.0, 1.0));
  if (via_value) set_patch_value(patch, slot_row(*slot, 3), *via_value);
  return Slot::success(*slot + 1);
}

// The answer points into `bank.presets` and is valid only while that vector is unchanged.
// Arguments that are not an object choose no base.
OrMessage<const FactoryPreset*> choose_patch_base(const FactoryBank& bank, const nlohmann::ordered_json& args) {
  using namespace json_patch;
  if (!args.is_object()) return Base::success(nullptr);
  std::optional<std::string> category;
  if (const std::string* given = text_member(args, "category")) {
    category = to_lower_full(*given);
    if (std::find(PRESET_CATEGORIES.begin(), PRESET_CATEGORIES.end(), *category) == PRESET_CATEGORIES.end()) {
      return Base::failure("unknown category '" + quoted_excerpt(*given) + "'. Categories: " + joined(PRESET_CATEGORIES));
    }
  }
  const std::string* preset = text_member(args, "preset");
  // A bank that did not load matters only when a preset or category was asked for; other edits go
  // ahead without it.
  if ((preset != nullptr || category) && !bank.message.empty()) {
    return Base::failure("the factory presets did not load: " + bank.message);
  }
  if (preset != nullptr && !category) return find_preset_by_name(bank.presets, *preset);
  if (preset != nullptr) return find_preset_in_category(bank.presets, *category, *preset);
  if (category) {
    // A category alone picks its first preset in bank order, or no base when the bank has none of
    // it.
    for (const FactoryPreset& p : bank.presets) {
      if (p.category == *category) return Base::success(&p);
    }
  }
  return Base::success(nullptr);
}

OrMessage<const FactoryPreset*> read_json_patch(const FactoryBank& bank, ParamMap& patch,
                                                const nlohmann::ordered_json& args) {
  using namespace json_patch;
  Base base = choose_patch_base(bank, args);
  if (!base) return base;
  // A base replaces the whole patch and makes "init" irrelevant. With neither, the edits below
  // apply on top of the values already there.
  if (base.value() != nullptr) {
    patch = base.value()->params;
  } else if (arg_is_true(args, "init")) {
    patch.clear();
  }
  if (!args.is_object()) return base;
  if (const Json* params = member(args, "params"); params != nullptr && !params->is_null()) {
    if (auto m = read_params(patch, *params)) return Base::failure(std::move(*m));
  }
  // This runs after "params", so it also clears slot rows set there by name, as well as those from
  // the base. Rows in "mods" come later and start from empty slots.
  if (arg_is_true(args, "mods_replace")) {
    for (std::size_t slot = 0; slot < kModSlotCount; ++slot) clear_mod_slot(patch, slot);
  }
  if (const Json* mods = member(args, "mods"); mods != nullptr && !mods->is_null()) {
    if (auto m = read_mods(patch, *mods)) return Base::failure(std::move(*m));
  }
  // Runs last, so the units not named keep the order that the base and "params" gave them.
  if (const Json* order = member(args, "fx_order"); order != nullptr && !order->is_null()) {
    if (auto m = read_fx_order(patch, *order)) return Base::failure(std::move(*m));
  }
  return base;
}

}  // namespace brovane::zarv
