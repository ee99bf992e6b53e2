#pragma once
// The CLAP descriptors and the VST3 information records of the 45 plugin rows,
// built once per process in table order and kept until the process ends.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "clap-plugins/plugin_table.hpp"
#include "platform/clap/clap.h"

namespace brovane {

// The descriptor of every row, in table order. Built on first use (thread-safe); a
// row without a device spec stops the program.
std::span<const clap_plugin_descriptor_t> descriptor_list();

// The VST3 information record of every row, in table order.
std::span<const clap_plugin_info_as_vst3_t> vst3_info_list();

// The first sentence of a device description: cut just after the first ". " (when
// there is one), then every Unicode white-space character stripped at both ends.
std::string_view first_sentence(std::string_view description);

// The full CLAP plugin id of a row ("com.brovane.compressor").
std::string plugin_clap_id(const PluginRow& row);

}  // namespace brovane
