#pragma once
// Whole-file reading with a size cap, and file replacement that never leaves a
// half-written file under the final name.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brovane::platform {

// The bytes of a regular file (symbolic links followed); none when it cannot be opened
// or read, is not a regular file (a pipe never blocks the caller), or is longer than
// max_bytes.
std::optional<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes);

// The same with the reason when there are no bytes.
struct FileRead {
  enum class Fault : unsigned char { none, unreadable, too_big };
  std::string bytes;
  Fault fault = Fault::none;
  std::string reason;  // unreadable: the system's description, or "not a regular file"
};
FileRead read_file_capped(const std::filesystem::path& path, std::size_t max_bytes);

struct FileWriteFailure {
  std::filesystem::path path;  // the file that could not be written: the temporary or the target
  std::string reason;          // the system's description
};

// A temporary file name beside `target`, unique in this process and across processes:
// target's stem + "." + process id + "-" + sequence number + `ending`
// (for "Bass.json" and ".json.tmp": "Bass.4711-3.json.tmp").
std::filesystem::path unique_temp_path(const std::filesystem::path& target, std::string_view ending);

// A new file under unique_temp_path(target, ending), opened for writing (created, never
// an existing file) and removed when this goes out of scope unless `kept` was set after
// renaming it into place: what writers fill before a file may look finished.
struct TempFile {
  std::filesystem::path path;
  int fd = -1;
  bool kept = false;
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
};

// Opens `tmp` beside `target`; false with errno set when no file could be created.
bool open_temp_beside(TempFile& tmp, const std::filesystem::path& target, std::string_view ending = ".tmp");

// Writes `bytes` to a new temporary file beside `target` (unique_temp_path with `ending`),
// flushes it to the disk and renames it over `target`. The old target stays untouched
// until the rename replaces it; on any failure the temporary file is removed and the old
// target is left as it was. Never throws.
std::optional<FileWriteFailure> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                             std::string_view ending = ".tmp");

// Writes `bytes` to `path`, creating or truncating it; a symbolic link at `path` is
// refused, never followed. The system's description of the fault, or none.
std::optional<std::string> write_file_no_follow(const std::filesystem::path& path, std::string_view bytes);

// Swaps two existing paths in one step (files or folders, same file system). `refused`
// is set when the file system cannot swap; `reason` is the system's description.
struct ExchangeFailure {
  bool refused = false;
  std::string reason;
};
std::optional<ExchangeFailure> exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace brovane::platform
