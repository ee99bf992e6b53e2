// Description rows of thrumel, the sampled drum machine.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// ---- thrumel: the kit bus controls are its parameters ----

constexpr std::string_view kThrumelDescription =
    "Sampled drum machine that plays kits from the kit library, one pad per MIDI note. Each pad "
    "has velocity layers and round robins, its own pitch, envelope, filters, EQ, compressor, "
    "transient shaper, saturation and choke group; each microphone of a multi-mic kit has its "
    "own level, pan and mute. The sixteen parameters are the kit bus: level_db, glue (0 off, 0.3 "
    "gentle, 0.7 squashed), room with room_size and room_decay_s, humanize_ms and humanize_vel, "
    "layer_xfade, polyphony, rr_mode (0 cycle in order, 1 random), a four-band bus EQ, parallel "
    "compression and bus_drive. A kit's mix offsets them unless the kit plays raw. Load a kit "
    "with thrumel_kit_load, list kits with thrumel_kits, install packs with "
    "thrumel_pack_install; thrumel_mix picks a mix, thrumel_pad_set and thrumel_mic_set edit "
    "pads and mics, thrumel_sample_assign puts your own samples on a pad and thrumel_kit_save "
    "keeps the result as a user kit.";

constexpr std::array<ParamSpec, 16> kThrumelParams = {{
    /* 0 */ {"level_db", "dB", "kit output level", -36.0, 6.0, -3.0},
    /* 1 */
    {"glue", "", "glue compressor on the whole kit: 0 off, 0.3 gentle, 0.7 squashed", 0.0, 1.0,
     0.0},
    /* 2 */
    {"room", "",
     "room send return: how much of the kit is heard in a small room (each pad's `room` sets its "
     "share)",
     0.0, 1.0, 0.0},
    /* 3 */ {"room_size", "", "size of the room", 0.0, 1.0, 0.35},
    /* 4 */ {"room_decay_s", "s", "room decay time", 0.2, 4.0, 0.8},
    /* 5 */
    {"humanize_ms", "ms", "random lateness per hit, 0 = off. 2-6 ms loosens a programmed beat", 0.0,
     20.0, 0.0},
    /* 6 */
    {"humanize_vel", "", "random velocity per hit (1 = up to +-24), 0 = off", 0.0, 1.0, 0.0},
    /* 7 */
    {"layer_xfade", "vel",
     "crossfade width between velocity layers in velocity steps; 0 = hard switch", 0.0, 32.0, 0.0},
    /* 8 */
    {"polyphony", "voices", "voices before the quietest one is stolen (it fades, never clicks)",
     4.0, 64.0, 32.0},
    /* 9 */
    {"rr_mode", "enum", "round robins: 0 cycle in order, 1 random (never the same twice in a row)",
     0.0, 1.0, 0.0},
    /* 10 */
    {"bus_low_db", "dB", "kit bus EQ: low shelf at 90 Hz (weight)", -12.0, 12.0, 0.0},
    /* 11 */
    {"bus_mid_db", "dB", "kit bus EQ: bell at 450 Hz (cut for less box, add for wood)", -12.0, 12.0,
     0.0},
    /* 12 */
    {"bus_presence_db", "dB", "kit bus EQ: bell at 3.5 kHz (attack and snap)", -12.0, 12.0, 0.0},
    /* 13 */
    {"bus_air_db", "dB", "kit bus EQ: high shelf at 10 kHz (air, cymbal shine)", -12.0, 12.0, 0.0},
    /* 14 */
    {"parallel", "",
     "parallel compression: a hard-squashed copy of the kit mixed under it (sustain, density, "
     "excitement)",
     0.0, 1.0, 0.0},
    /* 15 */
    {"bus_drive", "",
     "kit bus saturation/clipper, 4x oversampled: rounds off the peaks so the kit sits denser at "
     "the same loudness",
     0.0, 1.0, 0.0},
}};

// The row takes the whole parameter array, so the count is written only in the array's type. Text
// and table are matched by name alone here; the compiler would accept another device's description
// in this place.
constexpr BuiltinSpec kThrumelSpecsSpecs[] = {
    {"thrumel", "Thrumel", kThrumelDescription, kThrumelParams, true},
};

}  // namespace

// Returns a view and copies nothing. The rows are compile-time constants, so they are complete
// even if another file calls this while its own static objects are still being set up.
std::span<const BuiltinSpec> thrumel_specs() { return kThrumelSpecsSpecs; }

}  // namespace brovane::specs
