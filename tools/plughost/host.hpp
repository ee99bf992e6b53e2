#pragma once
// The host side of plughost: a host record whose requests (callback, process, restart)
// are remembered and served the way a host serves them, and a plug-in instance made
// through a file's plugin factory, destroyed with the object.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/clap/clap.h"
#include "tools/plughost/plugin_file.hpp"

namespace brovane::plughost {

class HostRecord {
 public:
  HostRecord();
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  const clap_host_t* clap() const { return &host_; }

  // Takes a pending main-thread callback request (true once per request).
  bool take_callback_request() { return callback_.exchange(false); }
  int restart_requests() const { return restarts_.load(); }
  int latency_changes() const { return latency_changes_.load(); }

 private:
  static HostRecord& self(const clap_host_t* h) { return *static_cast<HostRecord*>(h->host_data); }
  static const void* CLAP_ABI get_extension(const clap_host_t* h, const char* id);

  clap_host_t host_{};
  clap_host_latency_t latency_{};
  clap_host_params_t params_{};
  std::atomic<bool> callback_{false};
  std::atomic<int> restarts_{0};
  std::atomic<int> latency_changes_{0};
};

class HostedPlugin {
 public:
  // The plugin of descriptor `index` of the file's plugin factory, created and initialised,
  // or a message.
  static std::variant<HostedPlugin, std::string> create(const PluginFile& file, HostRecord& host,
                                                        std::uint32_t index = 0);
  HostedPlugin(HostedPlugin&& other) noexcept;
  HostedPlugin& operator=(HostedPlugin&&) = delete;
  HostedPlugin(const HostedPlugin&) = delete;
  HostedPlugin& operator=(const HostedPlugin&) = delete;
  ~HostedPlugin();

  const clap_plugin_t* get() const { return plugin_; }
  const clap_plugin_t* operator->() const { return plugin_; }
  template <class Ext>
  const Ext* extension(const char* id) const {
    return plugin_->get_extension ? static_cast<const Ext*>(plugin_->get_extension(plugin_, id))
                                  : nullptr;
  }
  // Runs the plug-in's main-thread callback when it asked for one.
  void serve_main_thread(HostRecord& host) const;

  // Activation state, so that destruction follows the host order.
  bool activate(double rate, std::uint32_t min_frames, std::uint32_t max_frames);
  bool start_processing();
  void stop_processing();
  void deactivate();

 private:
  explicit HostedPlugin(const clap_plugin_t* plugin) : plugin_(plugin) {}
  const clap_plugin_t* plugin_ = nullptr;
  bool active_ = false;
  bool processing_ = false;
};

// The CLAP id our plug-ins give a parameter id text: FNV-1a 32-bit, top bit cleared.
clap_id param_id_of_text(std::string_view text);

// The position of the parameter named by `name` in the plug-in's parameter list: a CLAP id
// number, a parameter id text of our plug-ins ("threshold_db") or a display name (any
// letter case). None when no parameter matches.
std::optional<clap_param_info_t> find_param(const HostedPlugin& plugin, const std::string& name);

}  // namespace brovane::plughost
