// The VST3 module entry points: the factory is the VST3 face of this file's own
// clap_entry. Nothing runs at load time; the first GetPluginFactory builds it.
#include "clap-plugins/vst3/module_factory.hpp"

#define BROVANE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" const clap_plugin_entry_t clap_entry;

BROVANE_EXPORT void* GetPluginFactory() {
  // Kept for the life of the process; every caller gets a reference of its own.
  static vst3::IPluginFactory3* const factory = brovane::vst3bridge::make_factory(&clap_entry);
  if (!factory) return nullptr;
  factory->addRef();
  return static_cast<vst3::IPluginFactory*>(factory);
}

// Linux names (the host passes the module handle).
BROVANE_EXPORT bool ModuleEntry(void* /*shared_library_handle*/) { return true; }
BROVANE_EXPORT bool ModuleExit() { return true; }

// Windows names, exported as well.
BROVANE_EXPORT bool InitDll() { return true; }
BROVANE_EXPORT bool ExitDll() { return true; }
