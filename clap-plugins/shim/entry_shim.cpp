// The entry of one plug-in file. Compiled into each file with its device id
// (BROVANE_DEVICE_ID), it selects that device before anything else runs.
#include "clap-plugins/lib.hpp"
#include "panels/ui/fonts.hpp"
#include "platform/window/editor_window.hpp"

#ifndef BROVANE_DEVICE_ID
#error "BROVANE_DEVICE_ID names the device this plug-in file exposes"
#endif

namespace {

bool CLAP_ABI entry_init(const char* /*plugin_path*/) {
  if (brovane::select_plugin(BROVANE_DEVICE_ID)) return brovane::init_library();
  return false;
}

// No font bake, kept window or connection outlives the file's use.
void CLAP_ABI entry_deinit() {
  brovane::join_font_workers();
  brovane::platform::release_spare_window();
}

const void* CLAP_ABI entry_get_factory(const char* factory_id) {
  if (brovane::select_plugin(BROVANE_DEVICE_ID)) return brovane::get_factory(factory_id);
  return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT, entry_init, entry_deinit, entry_get_factory};
