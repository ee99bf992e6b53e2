#pragma once
// How a CLAP parameter crosses to VST3: its info record and the normalized values.
// Stepped values follow the documented discrete rule, continuous ones map linearly; an
// empty range maps everything to its one value (normalized 0).
#include "platform/clap/clap.h"
#include "platform/vst3/vst3_types.hpp"

namespace brovane::vst3bridge {

// 0 for a continuous parameter, else max - min (at least 0).
vst3::int32 step_count(const clap_param_info_t& info) noexcept;

double normalized_to_plain(const clap_param_info_t& info, double normalized) noexcept;
double plain_to_normalized(const clap_param_info_t& info, double plain) noexcept;

// The VST3 record: id, title and short title from the name, units empty (the value
// texts carry them), steps, default and flags.
void fill_parameter_info(const clap_param_info_t& info, vst3::ParameterInfo& out) noexcept;

}  // namespace brovane::vst3bridge
