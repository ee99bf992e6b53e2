#pragma once
// The VST3 class id of a CLAP plug-in id when its information record gives none: the
// name-based (SHA-1, version 5) UUID of the id in the DNS namespace, its first three
// fields stored little-endian, as hosts already know these classes by.
#include <string_view>

#include "platform/vst3/vst3_types.hpp"

namespace brovane::vst3bridge {

vst3::Tuid class_id_for(std::string_view clap_id);

}  // namespace brovane::vst3bridge
