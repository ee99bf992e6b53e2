/*
 * Creates a uniquely named file beside a target, and closes and, unless kept, removes it when its
 * owner ends.
 */
#include "engine/assets/temp_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/assets/random.hpp"

namespace brovane {

TempFile::~TempFile() {
  if (fd >= 0) ::close(fd);
  if (!kept && !path.empty()) ::unlink(path.c_str());
}

bool open_temp_beside(TempFile& tmp, const std::string& target) {
  for (int attempt = 0; attempt < 16 && tmp.fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(thread_random_u64()));
    tmp.path = target + suffix;
    tmp.fd = ::open(tmp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a taken name is worth another try.
    if (tmp.fd < 0 && errno != EEXIST) break;
  }
  if (tmp.fd >= 0) return true;
  const int err = errno;
  // The last name tried may be another writer's file; with the path cleared the destructor leaves
  // it alone.
  tmp.path.clear();
  errno = err;
  return false;
}

}  // namespace brovane
