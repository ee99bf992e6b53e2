#pragma once
// The file-open dialog: zenity (or kdialog) run as a child process with an argument
// vector, its answer read without blocking the caller's thread. Main thread only.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace brovane::platform {

// The text an editor files for a dialog that gave no path.
inline constexpr std::string_view file_dialog_cancelled = "cancelled";

struct FileDialogRequest {
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // without dots; ones with other than letters,
                                        // digits, "_", "+" and "-" are left out
};

enum class FileDialogState { running, chosen, cancelled };

class FileDialog {
 public:
  // Starts zenity, or kdialog when zenity cannot be started. When neither starts, the
  // dialog is cancelled from the start.
  explicit FileDialog(const FileDialogRequest& request);
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;
  // Cancels a running dialog.
  ~FileDialog();

  // Reads what the tool has written and whether it has ended; never waits. Chosen when
  // the tool ended with status 0 and printed a path, cancelled for any other end.
  FileDialogState poll();
  FileDialogState state() const { return state_; }
  // The chosen path (empty unless chosen).
  const std::string& path() const { return path_; }
  // Ends a running dialog: the tool and whatever it started are killed and reaped.
  void cancel();

  // The process id of the running tool (-1 when none runs).
  pid_t pid() const { return pid_; }

 private:
  bool start(const std::vector<std::string>& argv);
  void read_available();
  void finish(bool exited_cleanly);

  pid_t pid_ = -1;
  int fd_ = -1;
  bool eof_ = false;
  std::string output_;
  std::string path_;
  FileDialogState state_ = FileDialogState::cancelled;
};

// The argument vectors for the two tools (tool name first).
std::vector<std::string> zenity_arguments(const FileDialogRequest& request);
std::vector<std::string> kdialog_arguments(const FileDialogRequest& request);

}  // namespace brovane::platform
