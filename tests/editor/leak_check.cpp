// The leak checker and Mesa's software GLX driver: the driver keeps a few bytes per
// window context and is unloaded before the checker runs, which then cannot name it.
// Keeping it loaded lets the checker name it, and only its own allocations are excused.
#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libGLX_mesa.so\n";
}

namespace {

const bool kDriverKept = [] {
  for (const char* name : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    (void)dlopen(name, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
  }
  return true;
}();

}  // namespace
