/*
 * Ties the JSON text of a Rig to its members through one table of keys. serialize_rig and
 * parse_rig both leave the work to the json layer for type Rig, so a new member needs an entry in
 * json_shape to survive a save and a load.
 */
#include "engine/devices/dolvek/rig/rig_record.hpp"

namespace brovane::dolvek {

const json::Record<Rig>& json_shape(std::type_identity<Rig>) {
  // omit_if_empty belongs to the entry just before it: report, target, learned and nam carry it,
  // while low_clean and target_rms are optional without it.
  static const auto shape =
      json::Record<Rig>("Rig")
          .required("format", &Rig::format)
          .required("name", &Rig::name)
          .required("instrument", &Rig::instrument,
                    json::words<RigInstrument>("enum RigInstrument",
                                               {{"guitar", RigInstrument::guitar}, {"bass", RigInstrument::bass}}))
          .required("voicing", &Rig::voicing)
          .required("gain_db", &Rig::gain_db)
          .required("tight_hz", &Rig::tight_hz)
          .required("push_db", &Rig::push_db)
          .required("sag", &Rig::sag)
          .optional("low_clean", &Rig::low_clean)
          // Values beyond the 32-bit range fail: written back as null they would not read.
          .required("cab_db", &Rig::cab_db, json::list(json::f32_within_range))
          .required("level_db", &Rig::level_db)
          .optional("report", &Rig::report)
          .omit_if_empty()
          .optional("target", &Rig::target)
          .omit_if_empty()
          .optional("target_rms", &Rig::target_rms)
          .optional("learned", &Rig::learned)
          .omit_if_empty()
          .optional("nam", &Rig::nam)
          .omit_if_empty();
  return shape;
}

// Any value but guitar gives "bass". The words repeat those in json_shape's table and have to
// change together with them.
std::string_view instrument_word(RigInstrument instrument) {
  return instrument == RigInstrument::guitar ? "guitar" : "bass";
}

std::string serialize_rig(const Rig& rig) { return json::write_as(rig); }

json::Result<Rig> parse_rig(std::string_view text) { return json::read_as<Rig>(text); }

}  // namespace brovane::dolvek
