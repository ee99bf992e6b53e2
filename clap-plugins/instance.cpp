#include "clap-plugins/instance.hpp"

namespace brovane {

// There is no plug-in instance yet (no processor, parameters extension or state):
// the factory answers none rather than hand a host an object that cannot work.
const clap_plugin_t* new_instance(std::size_t, const clap_plugin_descriptor_t*,
                                  const clap_host_t*) noexcept {
  return nullptr;
}

}  // namespace brovane
