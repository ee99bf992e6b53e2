#pragma once
// Shared objects: loading a plug-in file as a host does, and pinning our own module
// in memory so that it is never unloaded while threads of ours may still run in it.
#include <string>
#include <string_view>
#include <variant>

namespace brovane::platform {

// A loaded shared object; closing it happens in the destructor (or close()).
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  // Loads with every symbol bound now and kept local to the library. On failure the
  // text is the loader's message.
  static std::variant<DynamicLibrary, std::string> open(const std::string& path);

  // The address of an exported symbol, or nullptr.
  void* symbol(const char* name) const;
  bool is_open() const { return handle_ != nullptr; }
  void close();

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// Whether a shared object with this path is loaded in the process now (loads nothing).
bool is_library_loaded(const std::string& path);

// Pins the shared object that contains `own_address` (a function of that module): it
// stays mapped until the process ends, whatever the host unloads. True when the
// module is pinned (also when it is the main program, which is never unloaded).
bool pin_module_containing(const void* own_address);

}  // namespace brovane::platform
