/*
 * Runs an external file picker as a child process and collects the path it prints through a pipe.
 * Construction starts zenity or kdialog and sets the state to running; the caller then polls,
 * which drains the pipe and checks whether the child has ended, and finish turns the collected
 * output into chosen or cancelled. The process id, the pipe's read end and the output buffer
 * belong to one run and are given up by finish or cancel.
 */
#include "platform/dialog/file_dialog.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/dialog/spawn.hpp"

namespace brovane::platform {
namespace {

// A dialog that prints more than this is not answering with a path.
constexpr std::size_t max_output = 64 * 1024;

// Extensions go unescaped into space-separated pattern lists, so a space, "|" or "*" would change
// the filter's meaning.
bool usable_extension(std::string_view extension) {
  if (extension.empty()) return false;
  for (const char c : extension) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> usable_extensions(const FileDialogRequest& request) {
  std::vector<std::string> out;
  for (const std::string& e : request.extensions) {
    if (usable_extension(e)) out.push_back(e);
  }
  return out;
}

// "wav" -> "*.[wW][aA][vV]": GTK's patterns are case-sensitive.
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    // Digits and symbols have no case and stay bare: "m4a" gives "*.[mM]4[aA]".
    if (lower || upper) {
      const char l = lower ? c : static_cast<char>(c - 'A' + 'a');
      const char u = upper ? c : static_cast<char>(c - 'a' + 'A');
      pattern += '[';
      pattern += l;
      pattern += u;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

std::string filter_label(const FileDialogRequest& request) {
  std::string name = request.filter_name;
  for (char& c : name) {
    // zenity splits the label from the patterns at "|". The cast keeps UTF-8 bytes from 0x80 up,
    // which a signed char would make negative and so blank.
    if (c == '|' || static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return name;
}

int to_at_least_three(int fd) {
  // Standard descriptors of the host may be closed; the child's 0, 1 and 2 are set up
  // from this one, so it must not be one of them.
  if (fd >= 3) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // The old descriptor is closed even when the duplication fails, so the caller owns just the
  // returned one, or none at -1.
  close(fd);
  return moved;
}

}  // namespace

std::vector<std::string> zenity_arguments(const FileDialogRequest& request) {
  std::vector<std::string> argv = {"zenity", "--file-selection", "--title=" + request.title};
  const std::vector<std::string> extensions = usable_extensions(request);
  if (!extensions.empty()) {
    std::string filter = "--file-filter=" + filter_label(request) + " |";
    for (const std::string& e : extensions) filter += " " + any_case_pattern(e);
    argv.push_back(std::move(filter));
  }
  return argv;
}

std::vector<std::string> kdialog_arguments(const FileDialogRequest& request) {
  const char* home = std::getenv("HOME");
  std::vector<std::string> argv = {"kdialog", "--title", request.title, "--getopenfilename",
                                   home && home[0] == '/' ? home : "."};
  const std::vector<std::string> extensions = usable_extensions(request);
  if (!extensions.empty()) {
    std::string patterns;
    for (const std::string& e : extensions) {
      if (!patterns.empty()) patterns += ' ';
      patterns += "*." + e;
    }
    argv.push_back(filter_label(request) + " (" + patterns + ")");
  }
  return argv;
}

FileDialog::FileDialog(const FileDialogRequest& request) {
  if (start(zenity_arguments(request)) || start(kdialog_arguments(request))) {
    state_ = FileDialogState::running;
  }
}

FileDialog::~FileDialog() { cancel(); }

bool FileDialog::start(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  fds[0] = to_at_least_three(fds[0]);
  fds[1] = to_at_least_three(fds[1]);
  if (fds[0] < 0 || fds[1] < 0) {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    return false;
  }
  const SpawnResult spawned = spawn_program(argv, fds[1], SpawnGroup::own_group);
  // The child has its own copy of the write end; with this one left open, read would not report
  // the end of the output.
  close(fds[1]);
  if (spawned.pid < 0) {
    close(fds[0]);
    return false;
  }
  // Non-blocking mode is set on the read end alone, so the tool's own writes behave as usual.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  pid_ = spawned.pid;
  fd_ = fds[0];
  eof_ = false;
  output_.clear();
  return true;
}

void FileDialog::read_available() {
  if (fd_ < 0 || eof_) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      // Output past the cap is drained but dropped, so the tool doesn't stall on a full pipe. At
      // exactly 65536 bytes one more chunk is still stored, which pushes the size over max_output
      // and lets finish reject it.
      if (output_.size() < max_output + 1) {
        output_.append(buffer, static_cast<std::size_t>(got));
      }
      continue;
    }
    if (got == 0) eof_ = true;
    if (got < 0 && errno == EINTR) continue;
    return;  // EAGAIN: nothing more for now
  }
}

FileDialogState FileDialog::poll() {
  if (state_ != FileDialogState::running) return state_;
  read_available();
  int status = 0;
  const pid_t reaped = waitpid(pid_, &status, WNOHANG);
  if (reaped == 0) return state_;
  if (reaped == pid_) {
    finish(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else if (errno == ECHILD) {
    // The host reaps children itself (SIGCHLD ignored): judge by the output alone.
    if (!eof_) return state_;
    // There is no exit status here; a trailing newline stands as the sign of a complete answer.
    finish(!output_.empty() && output_.back() == '\n');
  }
  return state_;
}

void FileDialog::finish(bool exited_cleanly) {
  pid_ = -1;
  // The tool may have written its answer between the read in poll and its exit.
  read_available();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  std::string path = output_.substr(0, output_.find('\n'));
  if (exited_cleanly && !path.empty() && output_.size() <= max_output) {
    path_ = std::move(path);
    state_ = FileDialogState::chosen;
  } else {
    state_ = FileDialogState::cancelled;
  }
  output_.clear();
}

void FileDialog::cancel() {
  if (state_ != FileDialogState::running) return;
  if (pid_ > 0) {
    // The tool leads its own process group: whatever it started goes with it.
    kill(-pid_, SIGTERM);
    int status = 0;
    bool reaped = false;
    // Up to 40 waits of 5 ms give the tool about 200 ms to end on SIGTERM.
    for (int i = 0; i < 40 && !reaped; ++i) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      reaped = r == pid_ || (r < 0 && errno == ECHILD);
      if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(-pid_, SIGKILL);
    // SIGKILL can't be caught or ignored, so a blocking wait is acceptable here; it keeps the tool
    // from staying behind as a zombie.
    if (!reaped) {
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  pid_ = -1;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  output_.clear();
  path_.clear();
  state_ = FileDialogState::cancelled;
}

}  // namespace brovane::platform
