// Saved state: the host's save and load operations and applying a loaded state to the
// instance (the state object itself is written and read in saved.cpp).
#include "clap-plugins/state.hpp"

#include <vector>

#include "clap-plugins/desc.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/slots.hpp"

namespace brovane {
namespace {

bool CLAP_ABI state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  try {
    const PluginInstance* instance = instance_of(plugin);
    if (!instance || !stream || !stream->write) return false;
    const std::string text = saved_state_text(*instance);
    if (text.empty()) return false;
    std::size_t done = 0;
    while (done < text.size()) {
      const std::size_t rest = text.size() - done;
      const std::int64_t taken = stream->write(stream, text.data() + done, rest);
      // A stream that claims more than it was given is broken: the save failed.
      if (taken < 1 || static_cast<std::uint64_t>(taken) > rest) return false;
      done += static_cast<std::size_t>(taken);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool CLAP_ABI state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  try {
    PluginInstance* instance = instance_of(plugin);
    if (!instance || !stream || !stream->read) return false;
    OrMessage<std::string> text = read_state_stream(stream);
    if (!text) return false;
    // The messages stay internal: a host only learns that the state was refused.
    return !load_state_text(*instance, text.value()).has_value();
  } catch (...) {
    return false;
  }
}

// Hands a processor built from the restored values and state to the audio thread, or
// leaves the rebuild for a later main-thread callback.
void send_rebuilt_processor(PluginInstance& instance) {
  if (!instance.rt || !instance.shared->active.load(std::memory_order_acquire)) {
    instance.rebuild_pending = false;  // the next activation builds from the restored values
    return;
  }
  bool sent = false;
  if (instance.slots_to_audio.has_room()) {
    try {
      sent = send_slot(instance, build_processor_slot(instance));
    } catch (...) {
      sent = false;  // out of memory while building: retried later
    }
  }
  if (!sent) {
    instance.rebuild_pending = true;
    host_request_callback(instance.host);
  }
}

}  // namespace

std::optional<std::string> load_state_text(PluginInstance& instance, std::string_view text) {
  OrMessage<Saved> parsed = parse_saved(text);
  if (!parsed) return parsed.message();
  Saved& saved = parsed.value();
  const std::string expected = plugin_clap_id(instance.row);
  if (saved.plugin != expected) return "state is for " + saved.plugin + ", not " + expected;

  // Everything is worked out before the first change, so a failure leaves the instance
  // as it was.
  const ClapParamList& list = instance.params;
  std::vector<double> values(list.params.size());
  for (std::size_t i = 0; i < list.params.size(); ++i) {
    const ClapParam& p = list.params[i];
    const auto found = saved.params.find(p.id);
    // Missing: the default, not the present value. Not finite (null): the default too.
    values[i] = found == saved.params.end() ? p.default_value : settled_param_value(list, i, found->second);
  }
  std::optional<std::string> state = std::move(saved.state);

  for (std::size_t i = 0; i < values.size(); ++i) instance.shared->set_value(i, values[i]);
  instance.pending_state = std::move(state);
  ++instance.state_generation;
  send_rebuilt_processor(instance);
  if (instance.host_params && instance.host_params->rescan) {
    instance.host_params->rescan(instance.host, CLAP_PARAM_RESCAN_VALUES);
  }
  return std::nullopt;
}

std::string saved_state_text(const PluginInstance& instance) {
  return write_saved_json(build_saved(plugin_clap_id(instance.row), param_pairs(instance), instance.pending_state));
}

const clap_plugin_state_t kStateExtension = {state_save, state_load};

}  // namespace brovane
