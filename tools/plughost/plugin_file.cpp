/*
 * Turns a path into a loaded and initialised CLAP entry that plug-in factories can be asked for,
 * and undoes both steps at the end. Opening stops at the first check that fails and returns its
 * message, so a PluginFile only comes into being after init succeeded. The entry points into the
 * loaded library and is usable only while that stays loaded.
 */
#include "tools/plughost/plugin_file.hpp"

#include <utility>

namespace brovane::plughost {

std::string loadable_path(const std::string& path) {
  // The loader searches its library folders for a name without a slash: a file named
  // on the command line is meant where it lies.
  if (path.find('/') == std::string::npos) return "./" + path;
  return path;
}

std::variant<PluginFile, std::string> PluginFile::open(const std::string& given) {
  const std::string path = loadable_path(given);
  auto loaded = platform::DynamicLibrary::open(path);
  if (auto* err = std::get_if<std::string>(&loaded)) return "cannot load " + given + ": " + *err;
  auto lib = std::move(std::get<platform::DynamicLibrary>(loaded));

  const auto* entry = static_cast<const clap_plugin_entry_t*>(lib.symbol(CLAP_ENTRY_SYMBOL));
  if (!entry) return given + " has no clap_entry";
  if (!clap_version_is_compatible(entry->clap_version)) {
    return given + " uses an incompatible CLAP version " +
           std::to_string(entry->clap_version.major) + "." +
           std::to_string(entry->clap_version.minor) + "." +
           std::to_string(entry->clap_version.revision);
  }
  if (!entry->init || !entry->deinit || !entry->get_factory) return given + " has an incomplete clap_entry";
  if (!entry->init(path.c_str())) return given + ": the entry's init failed";
  return PluginFile(std::move(lib), entry, given);
}

// Emptying the source's entry leaves one object to call deinit, so moving the result out of open
// does not shut the plug-in down.
PluginFile::PluginFile(PluginFile&& other) noexcept
    : lib_(std::move(other.lib_)),
      entry_(std::exchange(other.entry_, nullptr)),
      path_(std::move(other.path_)) {}

PluginFile::~PluginFile() {
  // deinit is code inside the library, so it must run before the close.
  if (entry_) entry_->deinit();
  lib_.close();
}

const void* PluginFile::factory(const char* id) const {
  return entry_ ? entry_->get_factory(id) : nullptr;
}

}  // namespace brovane::plughost
