/*
 * Names the calling thread through pthreads, cut to 15 bytes because Linux refuses longer names.
 */
#include "platform/os/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace brovane::platform {

void name_current_thread(std::string_view name) {
  const std::string cut(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace brovane::platform
