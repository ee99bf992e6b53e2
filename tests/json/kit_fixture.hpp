/*
 * Defines four nested value types and, for each, a json_shape overload that ties JSON keys to
 * members and says which keys must be present. The std::type_identity argument carries no data; it
 * selects the overload and lets an unqualified call find it through the namespace of the record
 * type, so shapes belong in the same namespace as their structs. The defaulted comparisons let a
 * test check a whole tree after a round trip.
 */
#pragma once
// A drum-kit-like family of records used by the record and fuzz tests: every field kind
// (integers of two widths, optional integer, f32, text, lists, fixed pair, maps, nested
// records) in a few lines of declarations.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/json/record.hpp"

namespace brovane::json::testing {

struct RrDef {
  std::map<std::string, std::string> files;
  float gain_db = 0.0f;
  bool operator==(const RrDef&) const = default;
};

struct LayerDef {
  std::array<std::uint8_t, 2> vel{};
  std::vector<RrDef> rr;
  bool operator==(const LayerDef&) const = default;
};

struct PadDef {
  std::uint8_t note = 0;
  std::string name;
  // Optional, so that having no choke stays different from a choke of 0.
  std::optional<std::int64_t> choke;
  float level_db = 0.0f;
  std::vector<LayerDef> layers;
  std::map<std::string, float> bus;
  bool operator==(const PadDef&) const = default;
};

struct Manifest {
  std::uint32_t format = 1;
  std::string name;
  std::vector<std::string> tags;
  // Not empty by default, so a Manifest left at its defaults differs from one given an empty list.
  std::vector<std::string> mics{"main"};
  std::vector<PadDef> pads;
  bool operator==(const Manifest&) const = default;
};

// The shape is built on the first call and lives until the program ends, so the returned reference
// stays valid. inline allows several test sources to include this header.
inline const Record<RrDef>& json_shape(std::type_identity<RrDef>) {
  static const auto shape = Record<RrDef>("RrDef").optional("files", &RrDef::files).optional("gain_db", &RrDef::gain_db);
  return shape;
}

inline const Record<LayerDef>& json_shape(std::type_identity<LayerDef>) {
  static const auto shape = Record<LayerDef>("LayerDef").required("vel", &LayerDef::vel).optional("rr", &LayerDef::rr);
  return shape;
}

inline const Record<PadDef>& json_shape(std::type_identity<PadDef>) {
  static const auto shape = Record<PadDef>("PadDef")
                                .required("note", &PadDef::note)
                                .optional("name", &PadDef::name)
                                .optional("choke", &PadDef::choke)
                                .optional("level_db", &PadDef::level_db)
                                .optional("layers", &PadDef::layers)
                                .optional("bus", &PadDef::bus);
  return shape;
}

inline const Record<Manifest>& json_shape(std::type_identity<Manifest>) {
  static const auto shape = Record<Manifest>("Manifest")
                                .optional("format", &Manifest::format)
                                .optional("name", &Manifest::name)
                                .optional("tags", &Manifest::tags)
                                .optional("mics", &Manifest::mics)
                                .optional("pads", &Manifest::pads);
  return shape;
}

}  // namespace brovane::json::testing
