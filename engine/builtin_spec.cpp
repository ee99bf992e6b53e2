#include "engine/builtin_spec.hpp"

#include <array>
#include <vector>

#include "engine/catalog/spec_families.hpp"
#include "engine/text/ascii.hpp"

namespace brovane {
namespace {

constexpr std::array<std::string_view, 38> kTableOrder = {
    "eq",        "compressor", "gate",     "deesser",   "saturator", "limiter",   "delay",
    "reverb",    "amp",        "dolvek",   "multiband", "imager",    "transient", "chorus",
    "tune",      "synth",      "zarv",     "drums",     "thrumel",   "snib",      "sampled",
    "glorn",     "click",      "fet",      "opto",      "buscomp",   "clipper",   "tubeeq",
    "retro",     "bassenh",    "voice",    "resonance", "rider",     "halftime",  "vocoder",
    "phaser",    "flanger",    "tremolo"};

constexpr std::array<std::string_view, 8> kKeptApartOrder = {
    "ott", "pump", "gater", "shimmer", "shifter", "autowah", "tamrisk", "distortion"};

const BuiltinSpec* find_in_families(std::string_view id) {
  for (auto family : {specs::dynamics_specs(), specs::eq_specs(), specs::colour_specs(),
                      specs::modulation_specs(), specs::space_specs(), specs::voice_specs(),
                      specs::instruments_specs(), specs::zarv_specs(), specs::glorn_specs(),
                      specs::thrumel_specs(), specs::snib_specs(), specs::sampled_specs(),
                      specs::dolvek_specs(), specs::tamrisk_specs(), specs::vocoder_specs()}) {
    for (const BuiltinSpec& spec : family) {
      if (spec.id == id) return &spec;
    }
  }
  return nullptr;
}

struct Tables {
  std::vector<const BuiltinSpec*> table;
  std::vector<const BuiltinSpec*> kept_apart;
};

// Built once; never destroyed (threads may still read it at exit).
const Tables& tables() {
  static const Tables& t = *[] {
    auto* made = new Tables;
    for (auto id : kTableOrder) {
      if (const BuiltinSpec* s = find_in_families(id)) made->table.push_back(s);
    }
    for (auto id : kKeptApartOrder) {
      if (const BuiltinSpec* s = find_in_families(id)) made->kept_apart.push_back(s);
    }
    return made;
  }();
  return t;
}

}  // namespace

const BuiltinSpec* find_builtin_spec(std::string_view id) {
  if (equals_ascii_nocase(id, "quorbin")) id = "glorn";
  const Tables& t = tables();
  for (const BuiltinSpec* s : t.table) {
    if (s->id == id) return s;
  }
  for (const BuiltinSpec* s : t.kept_apart) {
    if (s->id == id) return s;
  }
  return nullptr;
}

std::span<const BuiltinSpec* const> builtin_spec_table() { return tables().table; }
std::span<const BuiltinSpec* const> builtin_specs_kept_apart() { return tables().kept_apart; }

ParamMap default_param_map(const BuiltinSpec& spec) {
  ParamMap map;
  for (const ParamSpec& row : spec.params) map.emplace(row.id, row.default_value);
  return map;
}

}  // namespace brovane
