/*
 * Ties the JSON keys of a stored learned network to the members of Arch and Learned, one table per
 * type, and leaves the weights text packed.
 */
#include "engine/devices/dolvek/rig/rig_learned.hpp"

namespace brovane::dolvek {

// The argument carries no value; its type alone picks this overload.
const json::Record<Arch>& json_shape(std::type_identity<Arch>) {
  static const auto shape =
      json::Record<Arch>("Arch")
          .required("kind", &Arch::kind,
                    json::words<ArchKind>("enum ArchKind", {{"tcn", ArchKind::tcn}, {"gru", ArchKind::gru}}))
          .required("inputs", &Arch::inputs)
          .required("width", &Arch::width)
          .optional("kernel", &Arch::kernel)
          .optional("dilations", &Arch::dilations);
  return shape;
}

const json::Record<Learned>& json_shape(std::type_identity<Learned>) {
  // Built once, on the first call. Each in_gain number must fit a 32-bit float: 1e39 is past the
  // limit of about 3.4e38 and fails.
  static const auto shape = json::Record<Learned>("Learned")
                                .required("arch", &Learned::arch)
                                .required("in_gain", &Learned::in_gain, json::list(json::f32_within_range))
                                .required("cab_taps", &Learned::cab_taps)
                                .required("weights", &Learned::weights)
                                .optional("solo", &Learned::solo)
                                .omit_if_empty();
  return shape;
}

}  // namespace brovane::dolvek
