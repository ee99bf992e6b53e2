#pragma once
// A rig: the whole description of a Dolvek tone, and its JSON text (the device's state
// text and the state of a user rig). A rig whose "cab_db" does not hold exactly
// kCabBands values reads but is not usable; every reader checks with rig_usable.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/devices/dolvek/nam/nam_capture.hpp"
#include "engine/devices/dolvek/rig/rig_learned.hpp"
#include "engine/devices/dolvek/rig/rig_report.hpp"
#include "engine/json/record.hpp"

namespace brovane::dolvek {

// The band grid of "cab_db" and the report's envelopes: value i at 25 x 2^(i/6) Hz.
inline constexpr std::size_t kCabBands = 60;

enum class RigInstrument : std::uint8_t { guitar = 0, bass = 1 };

struct Rig {
  std::uint32_t format = 1;
  std::string name;
  RigInstrument instrument = RigInstrument::guitar;
  std::string voicing;
  double gain_db = 0.0;
  double tight_hz = 0.0;
  double push_db = 0.0;
  double sag = 0.0;
  double low_clean = 0.0;
  std::vector<float> cab_db;
  double level_db = 0.0;
  std::optional<Report> report;
  std::optional<std::string> target;
  double target_rms = 0.0;
  std::optional<Learned> learned;
  std::optional<Capture> nam;

  bool operator==(const Rig&) const = default;
};

const json::Record<Rig>& json_shape(std::type_identity<Rig>);

// "guitar" or "bass".
std::string_view instrument_word(RigInstrument instrument);

// The compact rig JSON; non-finite floats are written as null.
std::string serialize_rig(const Rig& rig);

// The rig of a text, or the reader's message.
json::Result<Rig> parse_rig(std::string_view text);

// Whether a rig that read can be played: its cabinet curve holds exactly kCabBands values.
inline bool rig_usable(const Rig& rig) { return rig.cab_db.size() == kCabBands; }

}  // namespace brovane::dolvek
