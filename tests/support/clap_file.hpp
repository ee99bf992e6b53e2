#pragma once
// The built plug-in file, loaded once per test program the way a host loads it, and
// plugin instances made through its factory.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <variant>

#include "platform/clap/clap.h"
#include "platform/os/dynamic_library.hpp"

namespace brovane::testing {

class ClapFile {
 public:
  // The file at `path`, loaded and initialised on first use; null factory on failure.
  // Each file stays loaded (the module pins itself); a program may load several.
  static ClapFile& get(const std::string& path) {
    static std::mutex& lock = *new std::mutex;
    static auto& files = *new std::map<std::string, ClapFile*, std::less<>>;
    const std::lock_guard<std::mutex> hold(lock);
    ClapFile*& file = files[path];
    if (file == nullptr) file = new ClapFile(path);
    return *file;
  }

  const clap_plugin_factory_t* factory() const { return factory_; }
  const std::string& error() const { return error_; }

  // A created and initialised plugin, or null. The caller destroys it.
  const clap_plugin_t* create(const clap_host_t* host, const char* id = "com.brovane.compressor") const {
    if (!factory_) return nullptr;
    const clap_plugin_t* p = factory_->create_plugin(factory_, host, id);
    if (p && !p->init(p)) {
      p->destroy(p);
      return nullptr;
    }
    return p;
  }

 private:
  explicit ClapFile(const std::string& path) {
    auto opened = platform::DynamicLibrary::open(path);
    if (auto* err = std::get_if<std::string>(&opened)) {
      error_ = *err;
      return;
    }
    lib_ = std::move(std::get<platform::DynamicLibrary>(opened));
    const auto* entry = static_cast<const clap_plugin_entry_t*>(lib_.symbol("clap_entry"));
    if (!entry || !entry->init(path.c_str())) {
      error_ = "no usable clap_entry in " + path;
      return;
    }
    factory_ = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory_) error_ = "no plugin factory in " + path;
  }

  platform::DynamicLibrary lib_;
  const clap_plugin_factory_t* factory_ = nullptr;
  std::string error_;
};

}  // namespace brovane::testing
