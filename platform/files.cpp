/*
 * Reads whole files under a size cap and writes, replaces or swaps files, reporting failures as
 * values with the system's text. Replacement goes through a temporary file in the target's folder:
 * open_temp_beside creates it, write_all fills it, and after a flush and close a rename puts it in
 * place, while TempFile's destructor removes it on an early exit. Temporary names draw on one
 * process-wide atomic counter.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace brovane::platform {
namespace fs = std::filesystem;
namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; the error of close() is a write error too.
  int close_now() {
    const int r = ::close(fd_);
    // Linux releases the number even when close reports an error; forgetting it keeps the
    // destructor from closing a descriptor that has since been reused.
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// 0, or the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

FileRead read_file_capped(const fs::path& path, std::size_t max_bytes) {
  FileRead r;
  const auto unreadable = [&r](std::string reason) {
    r.bytes.clear();
    r.fault = FileRead::Fault::unreadable;
    r.reason = std::move(reason);
    return std::move(r);
  };
  const auto too_big = [&r] {
    r.bytes.clear();
    r.fault = FileRead::Fault::too_big;
    return std::move(r);
  };
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. The checks below
  // use the open descriptor, so they concern the very file that is read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return unreadable(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unreadable(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return unreadable(S_ISDIR(st.st_mode) ? errno_text(EISDIR) : "not a regular file");
  // An early refusal from the reported size; a file of exactly max_bytes passes. The loop counts
  // again, as some files, such as many in /proc, report 0 yet have content.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return too_big();
  try {
    r.bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[16384];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return unreadable(errno_text(errno));
      }
      if (n == 0) break;
      if (r.bytes.size() + static_cast<std::size_t>(n) > max_bytes) return too_big();  // grew meanwhile
      r.bytes.append(buf, static_cast<std::size_t>(n));
    }
    return r;
  } catch (...) {
    return unreadable(errno_text(ENOMEM));
  }
}

std::optional<std::string> read_text_file(const fs::path& path, std::size_t max_bytes) {
  FileRead r = read_file_capped(path, max_bytes);
  if (r.fault != FileRead::Fault::none) return std::nullopt;
  return std::move(r.bytes);
}

fs::path unique_temp_path(const fs::path& target, std::string_view ending) {
  static std::atomic<std::uint64_t> sequence{0};
  const std::uint64_t n = sequence.fetch_add(1, std::memory_order_relaxed) + 1;
  std::string name = target.stem().string();
  name += '.';
  name += std::to_string(static_cast<long long>(::getpid()));
  name += '-';
  name += std::to_string(n);
  name += ending;
  return target.parent_path() / name;
}

TempFile::~TempFile() {
  if (fd >= 0) ::close(fd);
  if (!kept && !path.empty()) ::unlink(path.c_str());
}

bool open_temp_beside(TempFile& tmp, const fs::path& target, std::string_view ending) {
  try {
    // The sequence number makes each name new within the process; a name left by a
    // process with the same id is skipped.
    for (int attempt = 0; attempt < 16 && tmp.fd < 0; ++attempt) {
      tmp.path = unique_temp_path(target, ending);
      tmp.fd = ::open(tmp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      // A name clash is worth another number; other errors, such as a missing folder, would just
      // repeat.
      if (tmp.fd < 0 && errno != EEXIST) break;
    }
  } catch (...) {
    errno = ENOMEM;
  }
  if (tmp.fd >= 0) return true;
  const int err = errno;
  // After a clash the path names a file that isn't ours; clearing it keeps ~TempFile from
  // unlinking that file.
  tmp.path.clear();
  errno = err;
  return false;
}

std::optional<FileWriteFailure> replace_file(const fs::path& target, std::string_view bytes,
                                             std::string_view ending) {
  try {
    TempFile tmp;
    if (!open_temp_beside(tmp, target, ending)) return FileWriteFailure{unique_temp_path(target, ending), errno_text(errno)};
    const auto fail_temp = [&](int err) { return FileWriteFailure{tmp.path, errno_text(err)}; };
    if (const int err = write_all(tmp.fd, bytes)) return fail_temp(err);
    // Flushing before the rename keeps the target's name from pointing at data that a crash could
    // still lose.
    if (::fsync(tmp.fd) != 0) return fail_temp(errno);
    const int fd = tmp.fd;
    // Given up before the close, so that ~TempFile doesn't close the same number a second time.
    tmp.fd = -1;
    if (::close(fd) != 0) return fail_temp(errno);  // a close error is a write error too
    if (::rename(tmp.path.c_str(), target.c_str()) != 0) return FileWriteFailure{target, errno_text(errno)};
    tmp.kept = true;
    return std::nullopt;
  } catch (const std::exception& e) {
    return FileWriteFailure{target, e.what()};
  }
}

std::optional<std::string> write_file_no_follow(const fs::path& path, std::string_view bytes) {
  // O_TRUNC empties the file at once, so a failed write leaves it short, unlike replace_file.
  // O_NOFOLLOW covers the last path component; links among the parent folders are still resolved.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return errno_text(errno);
  if (const int err = write_all(fd.get(), bytes)) return errno_text(err);
  if (fd.close_now() != 0) return errno_text(errno);
  return std::nullopt;
}

std::optional<ExchangeFailure> exchange_paths(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return std::nullopt;
  const int err = errno;
  // These codes are taken to mean that the kernel or file system lacks the exchange, so a caller
  // can turn to another method; a missing path (ENOENT) leaves refused false.
  return ExchangeFailure{err == EINVAL || err == ENOSYS || err == ENOTSUP, errno_text(err)};
}

}  // namespace brovane::platform
