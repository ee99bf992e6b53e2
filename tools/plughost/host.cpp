/*
 * Plays the host's side of CLAP: it offers a plug-in a host record, creates an instance, walks it
 * through its life and looks up its parameters. What the plug-in requests is counted, flagged or
 * ignored in the record, and a requested callback waits until serve_main_thread runs. An instance
 * is created, activated and set processing, then taken back in reverse order. Two flags track how
 * far it got, so the destructor undoes only the steps that were taken.
 */
#include "tools/plughost/host.hpp"

#include <charconv>
#include <cstring>
#include <utility>

#include "tools/plughost/host_identity.hpp"

namespace brovane::plughost {

// The host struct carries this object's address, so a HostRecord must stay in place and outlive
// the plug-ins created with it. CLAP lets a plug-in request a callback from any thread, so that
// function only stores a flag.
HostRecord::HostRecord() {
  host_ = clap_host_t{CLAP_VERSION_INIT, this, "plughost", kHostVendor, kHostUrl,
                      kHostVersion, &HostRecord::get_extension,
                      [](const clap_host_t* h) { self(h).restarts_++; },
                      [](const clap_host_t*) {},  // plughost processes continuously anyway
                      [](const clap_host_t* h) { self(h).callback_.store(true); }};
  latency_.changed = [](const clap_host_t* h) { self(h).latency_changes_++; };
  // Empty functions instead of null pointers, so a plug-in can call them without a crash.
  params_.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
  params_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
  params_.request_flush = [](const clap_host_t*) {};
}

// Null tells the plug-in that an extension is not supported. The structs returned live inside the
// record.
const void* CLAP_ABI HostRecord::get_extension(const clap_host_t* h, const char* id) {
  if (!id) return nullptr;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &self(h).latency_;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self(h).params_;
  return nullptr;
}

std::variant<HostedPlugin, std::string> HostedPlugin::create(const PluginFile& file,
                                                             HostRecord& host,
                                                             std::uint32_t index) {
  const auto* factory =
      static_cast<const clap_plugin_factory_t*>(file.factory(CLAP_PLUGIN_FACTORY_ID));
  if (!factory || !factory->get_plugin_count || !factory->get_plugin_descriptor ||
      !factory->create_plugin)
    return file.path() + " has no plugin factory";
  if (index >= factory->get_plugin_count(factory)) return file.path() + " has no plugin " + std::to_string(index);
  const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, index);
  if (!d || !d->id) return file.path() + ": plugin " + std::to_string(index) + " has no descriptor";
  const clap_plugin_t* plugin = factory->create_plugin(factory, host.clap(), d->id);
  if (!plugin) return file.path() + ": the factory did not create " + d->id;
  // CLAP wants init before any other use of the instance, and destroy even when init fails. The id
  // in the message belongs to the factory's descriptor, not to the destroyed instance.
  if (!plugin->init(plugin)) {
    plugin->destroy(plugin);
    return file.path() + ": " + d->id + " failed to initialise";
  }
  return HostedPlugin(plugin);
}

// Leaves the source with a null plugin_, so its destructor returns early and the instance is
// destroyed once.
HostedPlugin::HostedPlugin(HostedPlugin&& other) noexcept
    : plugin_(std::exchange(other.plugin_, nullptr)),
      active_(std::exchange(other.active_, false)),
      processing_(std::exchange(other.processing_, false)) {}

// The order is CLAP's: processing stops before deactivation, which comes before destroy.
HostedPlugin::~HostedPlugin() {
  if (!plugin_) return;
  stop_processing();
  deactivate();
  plugin_->destroy(plugin_);
}

void HostedPlugin::serve_main_thread(HostRecord& host) const {
  if (host.take_callback_request()) plugin_->on_main_thread(plugin_);
}

// An already active instance keeps its rate and frame limits, and the new arguments are ignored;
// call deactivate first to change them.
bool HostedPlugin::activate(double rate, std::uint32_t min_frames, std::uint32_t max_frames) {
  if (active_) return true;
  active_ = plugin_->activate(plugin_, rate, min_frames, max_frames);
  return active_;
}

bool HostedPlugin::start_processing() {
  if (!active_) return false;
  if (!processing_) processing_ = plugin_->start_processing(plugin_);
  return processing_;
}

void HostedPlugin::stop_processing() {
  if (processing_) plugin_->stop_processing(plugin_);
  processing_ = false;
}

// Does not stop processing itself, so stop_processing must come first.
void HostedPlugin::deactivate() {
  if (active_) plugin_->deactivate(plugin_);
  active_ = false;
}

namespace {

// Folds ASCII letters only, whatever the locale; bytes of other characters must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// 32-bit FNV-1a with the top bit cleared: "a" hashes to 0xe40c292c and gives 0x640c292c. The
// unsigned char keeps bytes from 0x80 up from being sign-extended.
clap_id param_id_of_text(std::string_view text) {
  std::uint32_t h = 0x811c9dc5u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h & 0x7fffffffu;
}

// Accepts a decimal id, the text whose hash is the id, or the display name in any ASCII case. An
// id match returns at once, while the first name match is only held back, so a later id match
// beats an earlier name.
std::optional<clap_param_info_t> find_param(const HostedPlugin& plugin, const std::string& name) {
  const auto* params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  if (!params || !params->count || !params->get_info) return std::nullopt;
  std::optional<clap_id> number;
  {
    std::uint32_t v = 0;
    const auto r = std::from_chars(name.data(), name.data() + name.size(), v);
    // The whole text must be digits: "12" is a number, "12dB" is not.
    if (r.ec == std::errc() && r.ptr == name.data() + name.size()) number = v;
  }
  const clap_id hashed = param_id_of_text(name);
  const std::uint32_t n = params->count(plugin.get());
  std::optional<clap_param_info_t> by_name;
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_param_info_t info{};
    if (!params->get_info(plugin.get(), i, &info)) continue;
    if ((number && info.id == *number) || info.id == hashed) return info;
    // The plug-in filled this array; the forced terminator bounds the length scan when it is
    // compared as a string.
    info.name[CLAP_NAME_SIZE - 1] = '\0';
    if (!by_name && same_nocase(info.name, name)) by_name = info;
  }
  return by_name;
}

}  // namespace brovane::plughost
