#pragma once
// The drum machine's control tables (pad, microphone, kit bus), the General MIDI drum
// notes, and the lookups that turn keys and pad references of kits into indexes and notes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/instruments/drums/pad_roles.hpp"
#include "engine/devices/thrumel/kit/manifest.hpp"

namespace brovane::thrumel {

inline constexpr std::size_t kPadControlCount = 39;
inline constexpr std::size_t kMicControlCount = 3;
inline constexpr std::size_t kBusControlCount = 16;

using PadValues = std::array<double, kPadControlCount>;
using MicValues = std::array<double, kMicControlCount>;

extern const std::array<ParamSpec, kPadControlCount> PAD_CONTROLS;
extern const std::array<ParamSpec, kMicControlCount> MIC_CONTROLS;
// The kit bus: the drum machine's plug-in parameter rows.
std::span<const ParamSpec> bus_controls();

// Indexes used by name elsewhere.
inline constexpr std::size_t kPadLevel = 0;
inline constexpr std::size_t kPadMute = 17;
inline constexpr std::size_t kMicMute = 2;

const PadValues& pad_defaults();

// Lower-cased (Unicode; ASCII texts directly), and trimmed of Unicode white space first.
std::string lower_text(std::string_view text);
std::string_view trim_text(std::string_view text);
std::string fold_reference(std::string_view text);

// Units whose values are whole numbers ("bool", "enum", "group").
bool is_stepped_unit(std::string_view unit);

// A pad setting key (any case, blanks around, aliases) to its PAD_CONTROLS index.
std::optional<std::size_t> pad_setting_index(std::string_view key);

// The notes, in pad order, of the pads whose group is the text after "group:" (ASCII
// case ignored).
std::vector<std::uint8_t> pad_group_notes(const std::vector<PadDef>& pads, std::string_view reference);

// The role a General MIDI drum note plays (35..59), or none.
std::optional<std::size_t> gm_note_role(std::uint8_t note);
// The note tried when a kit lacks a General MIDI note, or none.
std::optional<std::uint8_t> gm_alternate(std::uint8_t note);

// A decimal text that fits a byte, "+" allowed in front; none otherwise.
std::optional<std::uint8_t> byte_number(std::string_view text);

// A role word, role key, display name or note number to a PAD_ROLES index.
std::optional<std::size_t> pad_role_of(std::string_view text);

// The note of the kit's pad that a reference names: a note number, a pad name, a role
// word, or a part of a name.
std::optional<std::uint8_t> resolve_pad_ref(const Manifest& m, std::string_view reference);
// The same with the pads' names already folded (pad_name_keys, one per pad).
std::vector<std::string> pad_name_keys(const Manifest& m);
std::optional<std::uint8_t> resolve_pad_ref(const Manifest& m, std::string_view reference,
                                            const std::vector<std::string>& name_keys);

}  // namespace brovane::thrumel
