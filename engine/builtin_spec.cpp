/*
 * Looks up device specs by id and lists them, with the device table as the single source. The two
 * list functions share vectors that are filled on the first call and hold only pointers to the
 * specs.
 */
#include "engine/builtin_spec.hpp"

#include <vector>

#include "engine/devices/device_table.hpp"
#include "engine/text/ascii.hpp"

namespace brovane {
namespace {

struct Tables {
  std::vector<const BuiltinSpec*> table;
  std::vector<const BuiltinSpec*> kept_apart;
};

// Built once from the device table; never destroyed (threads may still read it at exit).
const Tables& tables() {
  static const Tables& t = *[] {
    auto* made = new Tables;
    for (const DeviceEntry& entry : device_table()) {
      // A row without a spec is left out of both lists.
      if (entry.spec) (entry.kept_apart ? made->kept_apart : made->table).push_back(entry.spec);
    }
    return made;
  }();
  return t;
}

}  // namespace

const BuiltinSpec* find_builtin_spec(std::string_view id) {
  // The swap comes before the lookup, so "QUORBIN" finds the glorn row.
  if (equals_ascii_nocase(id, "quorbin")) id = "glorn";
  const DeviceEntry* entry = find_device(id);
  return entry ? entry->spec : nullptr;
}
std::span<const BuiltinSpec* const> builtin_spec_table() { return tables().table; }
std::span<const BuiltinSpec* const> builtin_specs_kept_apart() { return tables().kept_apart; }

ParamMap default_param_map(const BuiltinSpec& spec) {
  ParamMap map;
  for (const ParamSpec& row : spec.params) map.emplace(row.id, row.default_value);
  return map;
}

}  // namespace brovane
