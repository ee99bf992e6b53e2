#pragma once
// A CLAP plug-in file opened the way a host opens one: load the shared object, find
// `clap_entry`, check its version and call `init` with the file's path. `deinit` is
// called and the file closed when the object goes away.
#include <string>
#include <variant>

#include "platform/clap/clap.h"
#include "platform/os/dynamic_library.hpp"

namespace brovane::plughost {

// The path as the loader must be given it: a bare file name is taken in the current
// folder, not searched for in the library folders.
std::string loadable_path(const std::string& path);

class PluginFile {
 public:
  // The opened file, or a message for the user.
  static std::variant<PluginFile, std::string> open(const std::string& path);

  PluginFile(PluginFile&& other) noexcept;
  PluginFile& operator=(PluginFile&&) = delete;
  PluginFile(const PluginFile&) = delete;
  PluginFile& operator=(const PluginFile&) = delete;
  ~PluginFile();

  const clap_plugin_entry_t& entry() const { return *entry_; }
  const std::string& path() const { return path_; }
  // The factory of this id, or nullptr when the entry has none.
  const void* factory(const char* id) const;

 private:
  PluginFile(platform::DynamicLibrary lib, const clap_plugin_entry_t* entry, std::string path)
      : lib_(std::move(lib)), entry_(entry), path_(std::move(path)) {}

  platform::DynamicLibrary lib_;
  const clap_plugin_entry_t* entry_ = nullptr;  // null once moved from
  std::string path_;
};

}  // namespace brovane::plughost
