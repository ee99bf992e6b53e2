#pragma once
// A new file under a unique temporary name beside its target, removed unless it was
// renamed into place: what the audio writers write before a file may look finished.
#include <string>

namespace brovane {

struct TempFile {
  std::string path;
  int fd = -1;
  bool kept = false;
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
};

// Opens "{target}.{random}.tmp" for writing (created, never an existing file); false with
// errno set when no name could be created.
bool open_temp_beside(TempFile& tmp, const std::string& target);

}  // namespace brovane
