#pragma once
// The plug-in instance behind every plugin record a host creates.
#include <cstddef>

#include "platform/clap/clap.h"

namespace brovane {

// A new instance of plugin row `row_index` (below 45), or none when it cannot be
// made. The descriptor is the row's entry of the descriptor list; `host` is the host
// record given to create_plugin.
const clap_plugin_t* new_instance(std::size_t row_index, const clap_plugin_descriptor_t* descriptor,
                                  const clap_host_t* host) noexcept;

}  // namespace brovane
