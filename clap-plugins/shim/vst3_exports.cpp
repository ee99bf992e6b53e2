// The VST3 module entry points. No VST3 layer is built into this file yet, so the
// factory is absent: a VST3 host finds no classes here instead of a broken one.
#define BROVANE_EXPORT extern "C" __attribute__((visibility("default")))

BROVANE_EXPORT void* GetPluginFactory() { return nullptr; }

// Linux names (the host passes the module handle).
BROVANE_EXPORT bool ModuleEntry(void* /*shared_library_handle*/) { return true; }
BROVANE_EXPORT bool ModuleExit() { return true; }

// Windows names, exported as well.
BROVANE_EXPORT bool InitDll() { return true; }
BROVANE_EXPORT bool ExitDll() { return true; }
