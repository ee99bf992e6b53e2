/*
 * Answers one JSON request line by finding the named function in a fixed table and running it on
 * the argument array. The dispatcher opens an object at the key "ok" and the function puts one
 * value there; a failing function returns false with a message, and a separate error answer
 * replaces the half-built one. The functions check the shape of their arguments before they call
 * the engine, so the typed reads after a check cannot meet a wrong type. Results made of samples
 * go to a file, and the answer then carries only a short value about them.
 */
#include "engine/devices/zarv/library/zarv_lab.hpp"

#include <array>
#include <bit>
#include <complex>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/library/patch_description.hpp"
#include "engine/devices/zarv/library/preset_render.hpp"
#include "engine/devices/zarv/library/zarv_state.hpp"
#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/devices/zarv/wavetable/user_table.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/json/document.hpp"
#include "engine/json/writer.hpp"
#include "engine/text/words.hpp"
#include "platform/files.hpp"

namespace brovane::zarv {
namespace {

using Json = nlohmann::ordered_json;

// A function writes its value into `out` and returns true, or puts its message in `error`.
struct Call {
  // Refers into the parsed request, or to the shared empty array when the request has no "args";
  // string views taken from it are good only until the call returns.
  const Json& args;
  // Already inside {"ok": when the function gets it, so a function must write exactly one complete
  // value and leave the outer object open.
  json::Writer& out;
  // Owned by the dispatcher, which reads it only when the function returns false.
  std::string& error;
  // A patch map that a failure reports beside its message.
  std::optional<ParamMap> error_map = std::nullopt;

  // Returning false lets a function report and leave in one statement, `return c.fail(...)`. What
  // was already written to `out` does not matter then, because the dispatcher drops that writer.
  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }
};
using Function = bool (*)(Call&);

// True only for a number stored as an unsigned integer, so a negative number or a float is refused
// and the get<std::uint64_t>() that follows cannot wrap or truncate.
bool is_index(const Json& v) { return v.is_number_unsigned(); }

// Writes floats as little-endian 32-bit values to `path` (a new file renamed into place).
bool write_floats(Call& c, const std::string& path, const float* values, std::size_t n) {
  // The whole file is built in memory first, four bytes per float, so that it can be handed over
  // in one piece; n = 0 gives an empty file.
  std::string bytes(n * sizeof(float), '\0');
  for (std::size_t i = 0; i < n; ++i) {
    // The bits are copied rather than converted, so NaN and -0 survive. 1.0f is 0x3F800000 and is
    // stored as the bytes 00 00 80 3F; a big-endian host swaps first to get the same order.
    std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
    std::memcpy(bytes.data() + i * sizeof(float), &bits, sizeof bits);
  }
  if (const auto failure = platform::replace_file(path, bytes)) {
    return c.fail("could not write " + failure->path.string() + ": " + failure->reason);
  }
  return true;
}

// Answers {"ok":null}, which exercises the request and answer path without calling the engine.
bool nothing(Call& c) {
  if (!c.args.empty()) return c.fail("nothing takes no arguments");
  c.out.null();
  return true;
}

bool names(Call& c) {
  if (!c.args.empty()) return c.fail("table_names takes no arguments");
  c.out.begin_array();
  for (std::string_view name : table_names()) c.out.string(name);
  c.out.end_array();
  return true;
}

bool recipe_row(Call& c) {
  // The order of the tests matters: the size before args[0] is touched, the type before the value
  // is read. The bound follows the table, but the 107 in the message is a literal that has to be
  // changed by hand with the number of rows.
  if (c.args.size() != 1 || !is_index(c.args[0]) || c.args[0].get<std::uint64_t>() >= WAVETABLE_RECIPES.size()) {
    return c.fail("recipe_row takes [row], a row number from 0 to 107");
  }
  const WavetableRecipe& row = WAVETABLE_RECIPES[c.args[0].get<std::uint64_t>()];
  json::Writer& w = c.out;
  w.begin_object();
  w.key("name");
  w.string(row.name);
  w.key("category");
  w.string(row.category);
  w.key("description");
  w.string(row.description);
  w.key("kind");
  w.string(row.kind);
  w.key("frames");
  w.u64(row.frames);
  w.key("numbers");
  w.begin_array();
  for (float p : row.numbers) w.f32(p);
  w.end_array();
  w.end_object();
  return true;
}

bool render(Call& c) {
  const Json& a = c.args;
  // The count comes first so that a[0] to a[3] exist, and the inner size of 6 is settled here so
  // that the loops below can index a[1] freely.
  const bool shaped = a.size() == 4 && a[0].is_string() && a[1].is_array() && a[1].size() == 6 && a[2].is_number() &&
                      a[3].is_string();
  bool numeric = shaped;
  // With a wrong shape `numeric` starts false and the loop never touches a[1]; otherwise it stops
  // at the first element that is not a number.
  for (std::size_t i = 0; numeric && i < 6; ++i) numeric = a[1][i].is_number();
  if (!numeric) return c.fail("render_recipe takes [kind, [p0, p1, p2, p3, p4, p5], position, file]");
  std::array<float, 6> numbers{};
  for (std::size_t i = 0; i < 6; ++i) numbers[i] = static_cast<float>(a[1][i].get<double>());
  // The bins start at zero, so whatever render_recipe does not write goes to the file as silence.
  std::vector<std::complex<float>> bins(kRecipeBins);
  // An unknown kind is no error here: the file is written all the same and the answer is false, so
  // a caller has to look at the value and not only for "ok".
  const bool known = render_recipe(a[0].get_ref<const std::string&>(), numbers, static_cast<float>(a[2].get<double>()), bins);
  // std::complex<float> is laid out as two adjacent floats, real then imaginary, which makes this
  // cast valid and gives 2 * bins.size() values.
  if (!write_floats(c, a[3].get_ref<const std::string&>(), reinterpret_cast<const float*>(bins.data()), 2 * bins.size())) {
    return false;
  }
  c.out.boolean(known);
  return true;
}

// Patch maps and parameter names of the vocabulary functions.
std::optional<ParamMap> lab_patch_map(const Json& v) {
  // One value that is not a number rejects the whole map. Names are not compared with the
  // parameter rows here, and an empty object gives an empty map.
  if (!v.is_object()) return std::nullopt;
  ParamMap map;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_number()) return std::nullopt;
    map.emplace(it.key(), it.value().get<double>());
  }
  return map;
}

void write_lab_map(json::Writer& w, const ParamMap& map) {
  w.begin_object();
  for (const auto& [name, value] : map) {
    w.key(name);
    w.f64(value);
  }
  w.end_object();
}

// None stands both for a value that is not a string and for a name that param_index does not find,
// so callers report the two with the same usage message.
std::optional<std::size_t> lab_row(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return param_index(v.get_ref<const std::string&>());
}

// [name, number] with a known row name, answered by `write(row, number)`.
template <class Write>
bool lab_row_number(Call& c, std::string_view usage, Write write) {
  // lab_row sees args[0] only once the count and the number are known to be right. `write` runs
  // once at most, with a valid row, and has to put the one answer value itself.
  const std::optional<std::size_t> r = c.args.size() == 2 && c.args[1].is_number() ? lab_row(c.args[0]) : std::nullopt;
  if (!r) return c.fail(std::string(usage));
  write(*r, c.args[1].get<double>());
  return true;
}

bool lab_format_value(Call& c) {
  return lab_row_number(c, "format_param_value takes [name, value]",
                        [&](std::size_t row, double x) { c.out.string(format_param_value(row, x)); });
}

bool lab_format_depth(Call& c) {
  return lab_row_number(c, "format_mod_depth takes [name, amount]",
                        [&](std::size_t row, double x) { c.out.string(format_mod_depth(row, x)); });
}

bool lab_to_unit(Call& c) {
  // The value is narrowed to float before the conversion, so digits beyond float precision in the
  // request have no effect on the answer.
  return lab_row_number(c, "param_to_unit takes [name, value]",
                        [&](std::size_t row, double x) { c.out.f32(param_to_unit(row, static_cast<float>(x))); });
}

bool lab_from_unit(Call& c) {
  return lab_row_number(c, "param_from_unit takes [name, position]",
                        [&](std::size_t row, double x) { c.out.f32(param_from_unit(row, static_cast<float>(x))); });
}

// ParsedNumber holds either a message or a number; the message alternative becomes the error and
// the number becomes the answer.
bool lab_parsed(Call& c, const ParsedNumber& parsed) {
  if (const auto* message = std::get_if<std::string>(&parsed)) return c.fail(*message);
  c.out.f64(std::get<double>(parsed));
  return true;
}

bool lab_parse_value(Call& c) {
  if (c.args.size() != 2 || !c.args[0].is_string() || !c.args[1].is_string()) {
    return c.fail("parse_param_value takes [name, text]");
  }
  const auto parsed = parse_param_value(c.args[0].get_ref<const std::string&>(), c.args[1].get_ref<const std::string&>());
  // There are three outcomes: null when the parser gives no result at all, an error when it gives
  // a message, and otherwise the number. Only the first is handled here, as lab_parsed covers the
  // other two.
  if (!parsed) {
    c.out.null();
    return true;
  }
  return lab_parsed(c, *parsed);
}

bool lab_parse_choice(Call& c) {
  // The name is resolved to a row before the text is parsed, so an unknown name gives the usage
  // message and not one from the parser.
  const std::optional<std::size_t> row = c.args.size() == 2 && c.args[1].is_string() ? lab_row(c.args[0]) : std::nullopt;
  if (!row) return c.fail("parse_choice takes [name, text]");
  return lab_parsed(c, parse_choice(*row, c.args[1].get_ref<const std::string&>()));
}

bool lab_apply(Call& c) {
  // Not const, because apply_named_values works on this copy in place and the same map is then
  // written as the answer.
  std::optional<ParamMap> map = c.args.size() == 2 ? lab_patch_map(c.args[0]) : std::nullopt;
  const std::optional<ParamMap> values = c.args.size() == 2 ? lab_patch_map(c.args[1]) : std::nullopt;
  if (!map || !values) return c.fail("apply_named_values takes [map, values], two objects of numbers");
  if (const auto message = apply_named_values(*map, *values)) {
    // The map goes out with the error in whatever condition the failed call left it, so a caller
    // can see that too. It is moved, so nothing may read `map` after this.
    c.error_map = std::move(*map);
    return c.fail(*message);
  }
  c.out.begin_object();
  c.out.key("map");
  write_lab_map(c.out, *map);
  c.out.end_object();
  return true;
}

bool lab_chain_order(Call& c) {
  const std::optional<ParamMap> map = c.args.size() == 1 ? lab_patch_map(c.args[0]) : std::nullopt;
  if (!map) return c.fail("fx_chain_order takes [map]");
  c.out.begin_array();
  // The order comes as indices into FX_UNITS; the answer names the units so that a reader does not
  // depend on their numbering.
  for (std::uint8_t u : fx_chain_order(*map)) c.out.string(FX_UNITS[u]);
  c.out.end_array();
  return true;
}

bool lab_active_row(Call& c) {
  const std::optional<ParamMap> map = c.args.size() == 2 && is_index(c.args[1]) ? lab_patch_map(c.args[0]) : std::nullopt;
  // `map` is empty when the slot is not an unsigned integer, so the || keeps the get on its right
  // from running on another type. The 31 in the message is a literal beside kModSlotCount.
  if (!map || c.args[1].get<std::uint64_t>() >= kModSlotCount) return c.fail("active_mod_row takes [map, slot], a slot from 0 to 31");
  const auto r = active_mod_row(*map, c.args[1].get<std::uint64_t>());
  // A slot without an active row is an ordinary answer, null, and not an error.
  if (!r) {
    c.out.null();
    return true;
  }
  c.out.begin_object();
  c.out.key("slot");
  c.out.u64(r->slot);
  c.out.key("source");
  c.out.u64(r->source);
  c.out.key("dst_row");
  c.out.u64(r->dst_row);
  c.out.key("amount");
  c.out.f64(r->amount);
  c.out.key("via");
  c.out.u64(r->via);
  c.out.end_object();
  return true;
}

bool lab_macro_label(Call& c) {
  const std::optional<ParamMap> map = c.args.size() == 2 && is_index(c.args[1]) ? lab_patch_map(c.args[0]) : std::nullopt;
  // As with the mod slots, an empty `map` stops the test before the macro number is read.
  if (!map || c.args[1].get<std::uint64_t>() > 3) return c.fail("macro_label takes [map, macro], a macro from 0 to 3");
  c.out.string(macro_label(*map, c.args[1].get<std::uint64_t>()));
  return true;
}

bool lab_param_label(Call& c) {
  if (c.args.size() != 1 || !c.args[0].is_string()) return c.fail("param_label takes [name]");
  c.out.string(param_label(c.args[0].get_ref<const std::string&>()));
  return true;
}

bool lab_capitalized(Call& c) {
  if (c.args.size() != 1 || !c.args[0].is_string()) return c.fail("capitalized_words takes [text]");
  c.out.begin_array();
  for (const std::string& word : capitalized_words(c.args[0].get_ref<const std::string&>())) c.out.string(word);
  c.out.end_array();
  return true;
}

bool lab_describe(Call& c) {
  // Both arguments are required, and null is how a request says that there is no preset. The flag
  // is computed first so that args[0] is not read from a list of the wrong length.
  const bool preset_ok = c.args.size() == 2 && (c.args[1].is_null() || c.args[1].is_string());
  const std::optional<ParamMap> map = preset_ok ? lab_patch_map(c.args[0]) : std::nullopt;
  if (!map) return c.fail("describe_patch takes [map, preset or null]");
  std::optional<std::string_view> preset;
  // The view points into the request's own string, which outlives this call.
  if (c.args[1].is_string()) preset = c.args[1].get_ref<const std::string&>();
  c.out.value(describe_patch(*map, preset));
  return true;
}

bool lab_rows(Call& c) {
  if (!c.args.empty()) return c.fail("rows takes no arguments");
  // Indexed by param_kind(r), so the words must stay in the order of its values; a new kind needs
  // a word here or the lookup runs past the end.
  static constexpr std::string_view kKindWords[] = {"continuous", "stepped", "switch", "choice"};
  const auto rows = param_rows();
  c.out.begin_array();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    json::Writer& w = c.out;
    w.begin_object();
    w.key("name");
    w.string(rows[r].id);
    w.key("unit");
    w.string(rows[r].unit);
    w.key("min");
    w.f64(rows[r].min);
    w.key("max");
    w.f64(rows[r].max);
    w.key("default");
    w.f64(rows[r].default_value);
    w.key("kind");
    w.string(kKindWords[param_kind(r)]);
    w.key("choices");
    // Rows without named choices still get the key, with null, so every row object has the same
    // keys.
    if (const auto names = enum_choices(r)) {
      w.begin_array();
      for (std::string_view n : *names) w.string(n);
      w.end_array();
    } else {
      w.null();
    }
    w.end_object();
  }
  c.out.end_array();
  return true;
}

// Samples written to the file, answered by their frame count.
bool lab_frames(Call& c, const std::string& path, const float* samples, std::size_t n, std::size_t frames) {
  // The file is written before the answer is begun, so a failed write ends as an error. `n` counts
  // floats and `frames` is only reported; neither is checked against the other.
  if (!write_floats(c, path, samples, n)) return false;
  c.out.begin_object();
  c.out.key("frames");
  c.out.u64(frames);
  c.out.end_object();
  return true;
}

bool lab_table(Call& c, const WavetablePtr& table, const std::string& path) {
  // The store's null pointer is taken as a failed allocation, and is tested before the samples are
  // read.
  if (table == nullptr) return c.fail("out of memory");
  return lab_frames(c, path, table->samples.get(), table->sample_count(), table->frames);
}

bool lab_preview(Call& c, const WavetablePreview& preview, const std::string& path) {
  // A preview comes by reference and so cannot be null; zero frames marks the failed one instead.
  if (preview.frames == 0) return c.fail("out of memory");
  return lab_frames(c, path, preview.samples.data(), preview.samples.size(), preview.frames);
}

// [index, file]: the index as the store takes it (past the last: the last).
bool lab_index_file(Call& c, std::string_view usage) {
  // Only the shape is checked. The index has no upper bound here, so a request past the end still
  // gives samples instead of an error.
  if (c.args.size() != 2 || !is_index(c.args[0]) || !c.args[1].is_string()) return c.fail(std::string(usage));
  return true;
}

bool lab_table_spectrum(Call& c) {
  const Json& a = c.args;
  if (a.size() != 3 || !is_index(a[0]) || !a[1].is_number() || !a[2].is_string()) {
    return c.fail("table_spectrum takes [index, position, file]");
  }
  const HarmonicSpectrum s = table_spectrum(a[0].get<std::uint64_t>(), static_cast<float>(a[1].get<double>()));
  // One spectrum counts as one frame, whatever its number of bins; the file holds two floats for
  // each bin.
  return lab_frames(c, a[2].get_ref<const std::string&>(), reinterpret_cast<const float*>(s.data()), 2 * s.size(), 1);
}

bool lab_get_wavetable(Call& c) {
  // The check has already stored its message, so plain false is enough here.
  if (!lab_index_file(c, "get_wavetable takes [index, file]")) return false;
  return lab_table(c, get_wavetable(c.args[0].get<std::uint64_t>()), c.args[1].get_ref<const std::string&>());
}

bool lab_catalogue(Call& c) {
  if (!lab_index_file(c, "wavetable_catalogue takes [index, file]")) return false;
  const WavetablePreviewPtr preview = wavetable_catalogue(c.args[0].get<std::uint64_t>());
  // Two failures are told apart only by place: a null pointer here, and a preview with zero frames
  // inside lab_preview.
  if (preview == nullptr) return c.fail("out of memory");
  return lab_preview(c, *preview, c.args[1].get_ref<const std::string&>());
}

// [JSON text of a custom table, file]: the table, or the reader's message.
std::optional<UserTable> lab_user_table(Call& c, std::string_view usage) {
  // Both ways of returning none have called fail() first. The callers rely on that when they
  // return false without a message of their own.
  if (c.args.size() != 2 || !c.args[0].is_string() || !c.args[1].is_string()) {
    c.fail(std::string(usage));
    return std::nullopt;
  }
  json::Result<UserTable> table = read_user_table(c.args[0].get_ref<const std::string&>());
  if (!table) {
    c.fail(table.error_text());
    return std::nullopt;
  }
  return std::move(*table);
}

bool lab_build_user_table(Call& c) {
  const std::optional<UserTable> table = lab_user_table(c, "build_user_table takes [table text, file]");
  // && skips the build when there is no table, and the false it yields carries the message that
  // lab_user_table stored.
  return table && lab_table(c, build_user_table(*table), c.args[1].get_ref<const std::string&>());
}

bool lab_user_table_preview(Call& c) {
  const std::optional<UserTable> table = lab_user_table(c, "user_table_preview takes [table text, file]");
  return table && lab_preview(c, user_table_preview(*table), c.args[1].get_ref<const std::string&>());
}

bool lab_parse_user_tables(Call& c) {
  if (c.args.size() != 1 || !(c.args[0].is_string() || c.args[0].is_null())) {
    return c.fail("parse_user_tables takes [text or null]");
  }
  std::optional<std::string_view> text;
  if (c.args[0].is_string()) text = c.args[0].get_ref<const std::string&>();
  c.out.begin_array();
  // The answer has one entry per slot, the frame count or null. Text that does not read gives
  // nulls and no error, so read_zarv_state is the function to call for the reason.
  for (const auto& slot : parse_user_tables(text)) {
    if (slot) {
      c.out.u64(slot->frames);
    } else {
      c.out.null();
    }
  }
  c.out.end_array();
  return true;
}

bool lab_read_state(Call& c) {
  if (c.args.size() != 1 || !c.args[0].is_string()) return c.fail("read_zarv_state takes [text]");
  const json::Result<ZarvState> state = read_zarv_state(c.args[0].get_ref<const std::string&>());
  if (!state) return c.fail(state.error_text());
  write_zarv_state_object(c.out, *state);
  return true;
}

bool lab_write_state(Call& c) {
  if (c.args.size() != 1 || !c.args[0].is_object()) return c.fail("write_zarv_state takes [{\"preset\", \"user\"}]");
  // The object is turned back into text so that it passes through the same reader and the same
  // checks as a stored state.
  const json::Result<ZarvState> state = read_zarv_state(c.args[0].dump());
  if (!state) return c.fail(state.error_text());
  // None becomes null, which is what a state with no preset and no filled slot gives.
  if (const auto text = write_zarv_state(*state)) {
    c.out.string(*text);
  } else {
    c.out.null();
  }
  return true;
}

// Shared by the functions that answer with presets, so a parsed, a shipped and a looked-up preset
// come out with the same keys.
void write_preset(json::Writer& w, const FactoryPreset& p) {
  w.begin_object();
  w.key("name");
  w.string(p.name);
  w.key("category");
  w.string(p.category);
  w.key("description");
  w.string(p.description);
  w.key("tags");
  w.begin_array();
  for (const std::string& t : p.tags) w.string(t);
  w.end_array();
  w.key("params");
  write_lab_map(w, p.params);
  w.end_object();
}

void write_presets(json::Writer& w, std::span<const FactoryPreset> presets) {
  w.begin_array();
  for (const FactoryPreset& p : presets) write_preset(w, p);
  w.end_array();
}

bool lab_parse_presets(Call& c) {
  if (c.args.size() != 1 || !c.args[0].is_string()) return c.fail("parse_factory_presets takes [text]");
  const auto parsed = parse_factory_presets(c.args[0].get_ref<const std::string&>());
  // One failure replaces the whole list: no presets are answered beside a parser message.
  if (!parsed) return c.fail(parsed.message());
  write_presets(c.out, parsed.value());
  return true;
}

bool lab_factory_presets(Call& c) {
  if (!c.args.empty()) return c.fail("factory_presets takes no arguments");
  write_presets(c.out, factory_presets());
  return true;
}

bool lab_find_preset(Call& c) {
  if (c.args.size() != 1 || !c.args[0].is_string()) return c.fail("find_preset_by_name takes [name]");
  const auto found = find_preset_by_name(c.args[0].get_ref<const std::string&>());
  if (!found) return c.fail(found.message());
  // The result holds a pointer to the preset, hence the second dereference; the preset is written
  // out and not kept.
  write_preset(c.out, *found.value());
  return true;
}

// The calibration render of a shipped preset: interleaved stereo to the file, answered by
// its loudness and sample peak.
bool lab_render_preset(Call& c) {
  if (c.args.size() != 2 || !c.args[0].is_string() || !c.args[1].is_string()) {
    return c.fail("render_preset takes [name, file]");
  }
  const auto found = find_preset_by_name(c.args[0].get_ref<const std::string&>());
  if (!found) return c.fail(found.message());
  // Renders anew on each call, several seconds of sound, so this is slow beside the lookups.
  const OrMessage<PresetRender> render = render_factory_preset(factory_bank(), *found.value());
  if (!render) return c.fail(render.message());
  const PresetRender& r = render.value();
  // Left sample i goes to 2i and right sample i to 2i + 1, so frame 3 fills places 6 and 7. The
  // size comes from the left channel, and the loop needs the right one to be at least as long.
  std::vector<float> frames(2 * r.left.size());
  for (std::size_t i = 0; i < r.left.size(); ++i) frames[2 * i] = r.left[i], frames[2 * i + 1] = r.right[i];
  if (!write_floats(c, c.args[1].get_ref<const std::string&>(), frames.data(), frames.size())) return false;
  // Measured on the separate channels of the render, not on the interleaved copy, and only after
  // the file has been written.
  const LevelMeasure m = measure_preset_render(r);
  c.out.begin_object();
  c.out.key("lufs");
  c.out.f64(m.lufs);
  c.out.key("peak_db");
  c.out.f64(m.peak_db);
  c.out.end_object();
  return true;
}

bool lab_calibrate(Call& c) {
  if (c.args.size() != 1 || !c.args[0].is_string()) return c.fail("calibrate takes [path]");
  // Unlike the functions that write samples to a named output, this one rewrites the file it is
  // given as input.
  const OrMessage<CalibrationSummary> done = calibrate_preset_file(c.args[0].get_ref<const std::string&>());
  if (!done) return c.fail(done.message());
  c.out.begin_object();
  c.out.key("presets");
  c.out.u64(done.value().presets);
  c.out.key("changed");
  c.out.u64(done.value().changed);
  c.out.key("missed");
  c.out.u64(done.value().missed);
  c.out.end_object();
  return true;
}

bool lab_read_json_patch(Call& c) {
  std::optional<ParamMap> map = c.args.size() == 2 ? lab_patch_map(c.args[0]) : std::nullopt;
  if (!map) return c.fail("read_json_patch takes [map, args]");
  // args[1] is passed on unchecked, so complaints about it come from read_json_patch. The map is
  // edited in place, and the value returned is a preset pointer that may be null.
  const auto base = read_json_patch(factory_bank(), *map, c.args[1]);
  if (!base) {
    c.error_map = std::move(*map);
    return c.fail(base.message());
  }
  c.out.begin_object();
  c.out.key("map");
  write_lab_map(c.out, *map);
  c.out.key("preset");
  // Null means that the patch names no preset to start from, and the key is still written.
  if (base.value() != nullptr) {
    c.out.string(base.value()->name);
  } else {
    c.out.null();
  }
  c.out.end_object();
  return true;
}

bool lab_check_mod_row(Call& c) {
  const Json& a = c.args;
  const bool shaped = a.size() == 5 && a[1].is_string() && a[2].is_string() && a[3].is_number() &&
                      (a[4].is_string() || a[4].is_null());
  // The map is read only when the shape is right, since a[0] need not exist otherwise. That makes
  // the one test below cover the shape and the map together.
  std::optional<ParamMap> map = shaped ? lab_patch_map(a[0]) : std::nullopt;
  if (!map) return c.fail("check_mod_row takes [map, source, destination, amount, via or null]");
  std::optional<std::string_view> via;
  if (a[4].is_string()) via = a[4].get_ref<const std::string&>();
  // The call gets the map itself, so the answer shows the map as it stands afterwards together
  // with the slot number.
  const auto slot = check_mod_row(*map, a[1].get_ref<const std::string&>(), a[2].get_ref<const std::string&>(),
                                  a[3].get<double>(), via);
  if (!slot) {
    c.error_map = std::move(*map);
    return c.fail(slot.message());
  }
  c.out.begin_object();
  c.out.key("map");
  write_lab_map(c.out, *map);
  c.out.key("slot");
  c.out.u64(slot.value());
  c.out.end_object();
  return true;
}

// Pairs the name a request gives in "fn" with its function; the name must match exactly, case
// included.
struct Entry {
  std::string_view name;
  Function call;
};

// Later functions join this list.
constexpr Entry kFunctions[] = {
    {"nothing", nothing},
    {"table_names", names},
    {"recipe_row", recipe_row},
    {"render_recipe", render},
    {"format_param_value", lab_format_value},
    {"format_mod_depth", lab_format_depth},
    {"parse_param_value", lab_parse_value},
    {"parse_choice", lab_parse_choice},
    {"apply_named_values", lab_apply},
    {"param_to_unit", lab_to_unit},
    {"param_from_unit", lab_from_unit},
    {"fx_chain_order", lab_chain_order},
    {"active_mod_row", lab_active_row},
    {"macro_label", lab_macro_label},
    {"param_label", lab_param_label},
    {"capitalized_words", lab_capitalized},
    {"describe_patch", lab_describe},
    {"rows", lab_rows},
    {"table_spectrum", lab_table_spectrum},
    {"get_wavetable", lab_get_wavetable},
    {"wavetable_catalogue", lab_catalogue},
    {"build_user_table", lab_build_user_table},
    {"user_table_preview", lab_user_table_preview},
    {"parse_user_tables", lab_parse_user_tables},
    {"read_zarv_state", lab_read_state},
    {"write_zarv_state", lab_write_state},
    {"parse_factory_presets", lab_parse_presets},
    {"factory_presets", lab_factory_presets},
    {"find_preset_by_name", lab_find_preset},
    {"read_json_patch", lab_read_json_patch},
    {"render_preset", lab_render_preset},
    {"calibrate", lab_calibrate},
    {"check_mod_row", lab_check_mod_row},
};

// Uses a writer of its own, so nothing from a half-written success can leak into the error. The
// "map" key appears only when the failing function left a map.
std::string error_answer(std::string_view message, const std::optional<ParamMap>& map = std::nullopt) {
  json::Writer w;
  w.begin_object();
  w.key("error");
  w.string(message);
  if (map) {
    w.key("map");
    write_lab_map(w, *map);
  }
  w.end_object();
  return w.take();
}

}  // namespace

std::string zarv_lab_eval(std::string_view line) noexcept {
  // The function is noexcept, so an exception that got past this block would end the process; the
  // handler turns it into an answer line.
  try {
    const json::Result<Json> request = json::parse(line);
    if (!request) return error_answer(request.error_text());
    if (!request->is_object()) return error_answer("a request is an object {\"fn\": name, \"args\": [...]}");
    const auto fn = request->find("fn");
    if (fn == request->end()) return error_answer("missing field `fn`");
    if (!fn->is_string()) return error_answer("`fn` must be a function name");
    // Static so that `list` can refer to it for the whole call.
    static const Json kNoArgs = Json::array();
    const auto args = request->find("args");
    // Only a missing "args" counts as empty; "args": null is refused like any other value that is
    // not an array.
    if (args != request->end() && !args->is_array()) return error_answer("`args` must be an array");
    const Json& list = args != request->end() ? *args : kNoArgs;
    const std::string& name = fn->get_ref<const std::string&>();
    // A linear search, in which the first entry with the name wins, so a second entry under the
    // same name would never run.
    for (const Entry& e : kFunctions) {
      if (e.name != name) continue;
      json::Writer w;
      w.begin_object();
      w.key("ok");
      std::string error;
      Call call{list, w, error};
      // Returning here abandons `w` with its object still open, which is why the error has to be
      // built from scratch.
      if (!e.call(call)) return error_answer(error, call.error_map);
      // Closes the object opened before the call; it is valid only because the function has
      // written its one value.
      w.end_object();
      return w.take();
    }
    return error_answer("unknown function `" + name + "`");
  } catch (...) {
    // Out of memory in the JSON values: the caller still gets an answer line.
    return "{\"error\":\"out of memory\"}";
  }
}

}  // namespace brovane::zarv
