#pragma once
// Fake helper programs for the dialog and link tests: shell scripts written into a
// temporary folder that becomes the whole PATH for the test.
#include <string>
#include <vector>

namespace brovane::testing {

class FakeTools {
 public:
  FakeTools();   // makes the folder and points PATH at it alone
  ~FakeTools();  // puts PATH back and removes the folder
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  const std::string& folder() const { return folder_; }
  // Writes an executable /bin/sh script `name` with `body` (PATH inside is the folder
  // alone: call other programs by their full path).
  void write_tool(const std::string& name, const std::string& body);
  // The arguments the tool recorded (empty when it never ran).
  std::vector<std::string> recorded_args(const std::string& name) const;
  std::string path_of(const std::string& file) const { return folder_ + "/" + file; }

 private:
  std::string folder_;
  std::string saved_path_;
  bool had_path_ = false;
};

// The shell line that records "$@" into <folder>/<name>.args.
std::string record_args(const FakeTools& tools, const std::string& name);

// True while the process exists and is not a zombie.
bool process_running(int pid);
// Children of this process that have ended but were not reaped.
int zombie_children();

}  // namespace brovane::testing
