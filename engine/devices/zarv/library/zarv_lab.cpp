#include "engine/devices/zarv/library/zarv_lab.hpp"

#include <array>
#include <bit>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"
#include "engine/json/document.hpp"
#include "engine/json/writer.hpp"
#include "platform/files.hpp"

namespace brovane::zarv {
namespace {

using Json = nlohmann::ordered_json;

// A function writes its value into `out` and returns true, or puts its message in `error`.
struct Call {
  const Json& args;
  json::Writer& out;
  std::string& error;

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }
};
using Function = bool (*)(Call&);

bool is_index(const Json& v) { return v.is_number_unsigned(); }

// Writes floats as little-endian 32-bit values to `path` (a new file renamed into place).
bool write_floats(Call& c, const std::string& path, const float* values, std::size_t n) {
  std::string bytes(n * sizeof(float), '\0');
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
    std::memcpy(bytes.data() + i * sizeof(float), &bits, sizeof bits);
  }
  if (const auto failure = platform::replace_file(path, bytes)) {
    return c.fail("could not write " + failure->path.string() + ": " + failure->reason);
  }
  return true;
}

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
  const bool shaped = a.size() == 4 && a[0].is_string() && a[1].is_array() && a[1].size() == 6 && a[2].is_number() &&
                      a[3].is_string();
  bool numeric = shaped;
  for (std::size_t i = 0; numeric && i < 6; ++i) numeric = a[1][i].is_number();
  if (!numeric) return c.fail("render_recipe takes [kind, [p0, p1, p2, p3, p4, p5], position, file]");
  std::array<float, 6> numbers{};
  for (std::size_t i = 0; i < 6; ++i) numbers[i] = static_cast<float>(a[1][i].get<double>());
  std::vector<std::complex<float>> bins(kRecipeBins);
  const bool known = render_recipe(a[0].get_ref<const std::string&>(), numbers, static_cast<float>(a[2].get<double>()), bins);
  if (!write_floats(c, a[3].get_ref<const std::string&>(), reinterpret_cast<const float*>(bins.data()), 2 * bins.size())) {
    return false;
  }
  c.out.boolean(known);
  return true;
}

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
};

std::string error_answer(std::string_view message) {
  json::Writer w;
  w.begin_object();
  w.key("error");
  w.string(message);
  w.end_object();
  return w.take();
}

}  // namespace

std::string zarv_lab_eval(std::string_view line) noexcept {
  try {
    const json::Result<Json> request = json::parse(line);
    if (!request) return error_answer(request.error_text());
    if (!request->is_object()) return error_answer("a request is an object {\"fn\": name, \"args\": [...]}");
    const auto fn = request->find("fn");
    if (fn == request->end()) return error_answer("missing field `fn`");
    if (!fn->is_string()) return error_answer("`fn` must be a function name");
    static const Json kNoArgs = Json::array();
    const auto args = request->find("args");
    if (args != request->end() && !args->is_array()) return error_answer("`args` must be an array");
    const Json& list = args != request->end() ? *args : kNoArgs;
    const std::string& name = fn->get_ref<const std::string&>();
    for (const Entry& e : kFunctions) {
      if (e.name != name) continue;
      json::Writer w;
      w.begin_object();
      w.key("ok");
      std::string error;
      Call call{list, w, error};
      if (!e.call(call)) return error_answer(error);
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
