#pragma once
// What the host bridge asks of the devices: the drum machine's kit library counter, the
// devices' default state texts and Zarv's wavetable store. A device not built yet answers
// "absent" honestly; nothing here pretends to be a device.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brovane {

// The drum kit library's change counter: incremented by the library each time it takes
// its pending installation work, read atomically (no lock) by the audio thread of every
// drum-machine instance. Process-wide, never destroyed. Nothing increments it until the
// kit library exists.
std::atomic<std::uint64_t>& kit_library_generation();

// The drum machine's state text for a new instance: its starting kit (or the starter
// kit's id while that is being installed).
std::optional<std::string> thrumel_default_kit();

// The sampled player's state text naming its first instrument; none when no instrument is
// installed.
std::optional<std::string> sampled_default_state();

// The chord tool's default state text; none while the chord tool is not built.
std::optional<std::string> default_tamrisk_state();

// A shared reference to a built-in wavetable. The instance only keeps such references
// alive for later processors, so they travel type-erased.
using WavetableRef = std::shared_ptr<const void>;
using WavetableLookup = WavetableRef (*)(std::size_t index);

// The built-in wavetable of `index` (below 160) from the wavetable synthesizer's store;
// none only when its memory could not be had.
WavetableRef get_wavetable(std::size_t index);

}  // namespace brovane
