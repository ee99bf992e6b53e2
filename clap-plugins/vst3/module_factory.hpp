#pragma once
// The VST3 factory of a module over its own CLAP entry: one "Audio Module Class" per
// CLAP descriptor, each instance one object over one CLAP instance.
#include "platform/clap/clap.h"
#include "platform/vst3/vst3_interfaces.hpp"

namespace brovane::vst3bridge {

// A new factory with one reference for the caller; it initialises the entry with the
// module's path and deinitialises it when the last reference goes. Null when the entry
// does not initialise or offers no plugin factory.
vst3::IPluginFactory3* make_factory(const clap_plugin_entry_t* entry);

}  // namespace brovane::vst3bridge
