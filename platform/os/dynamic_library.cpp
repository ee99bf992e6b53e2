#include "platform/os/dynamic_library.hpp"

#include <dlfcn.h>

#include <utility>

namespace brovane::platform {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() { close(); }

std::variant<DynamicLibrary, std::string> DynamicLibrary::open(const std::string& path) {
  dlerror();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* err = dlerror();
    return std::string(err ? err : "cannot load the library");
  }
  return DynamicLibrary(h);
}

void* DynamicLibrary::symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

void DynamicLibrary::close() {
  if (handle_) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

bool is_library_loaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);  // drops only the reference taken just now
  return true;
}

bool pin_module_containing(const void* own_address) {
  Dl_info info{};
  if (!own_address || dladdr(own_address, &info) == 0 || !info.dli_fname) return false;
  // The main program reports its own name (possibly empty); it is never unloaded.
  if (info.dli_fname[0] == '\0') return true;
  // The reference taken here is never released: with NODELETE the module stays
  // mapped even after every host reference is gone.
  void* h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return h != nullptr;
}

}  // namespace brovane::platform
