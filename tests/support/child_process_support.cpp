/*
 * Swaps the PATH for a temporary folder of shell scripts, and reads process states from /proc. A
 * script whose body includes the line from record_args leaves a file that recorded_args reads
 * back, one argument per line. PATH belongs to the whole process, so nested FakeTools objects must
 * be destroyed in reverse order of creation.
 */
#include "tests/support/child_process_support.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace brovane::testing {

FakeTools::FakeTools() {
  char name[] = "/tmp/brovane-tools-XXXXXX";
  if (mkdtemp(name)) folder_ = name;
  if (const char* path = std::getenv("PATH")) {
    had_path_ = true;
    saved_path_ = path;
  }
  setenv("PATH", folder_.c_str(), 1);
}

FakeTools::~FakeTools() {
  if (had_path_) {
    setenv("PATH", saved_path_.c_str(), 1);
  } else {
    unsetenv("PATH");
  }
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void FakeTools::write_tool(const std::string& name, const std::string& body) {
  const std::string file = path_of(name);
  {
    // The inner block closes the stream, so the script is fully written before it is made
    // executable.
    std::ofstream out(file);
    out << "#!/bin/sh\n" << body << "\n";
  }
  chmod(file.c_str(), 0755);
}

std::vector<std::string> FakeTools::recorded_args(const std::string& name) const {
  std::vector<std::string> args;
  std::ifstream in(path_of(name + ".args"));
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

std::string record_args(const FakeTools& tools, const std::string& name) {
  // The redirection truncates the file, so it holds the arguments of the latest run only.
  return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + tools.path_of(name + ".args") +
         "'";
}

namespace {

// The state letter and parent pid from /proc/<pid>/stat; false when it is gone.
bool read_stat(const std::string& pid, char& state, long& parent) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // The program name sits in parentheses and may itself hold spaces or ')', so parsing starts
  // after the last one: "42 (a) b) S 7" yields state S and parent 7.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  rest >> state >> parent;
  return static_cast<bool>(rest);
}

}  // namespace

bool process_running(int pid) {
  char state = 0;
  long parent = 0;
  return read_stat(std::to_string(pid), state, parent) && state != 'Z' && state != 'X';
}

int zombie_children() {
  int count = 0;
  const long self = getpid();
  if (DIR* dir = opendir("/proc")) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      char state = 0;
      long parent = 0;
      // A process can vanish after readdir listed it; read_stat then returns false and it is
      // skipped.
      if (read_stat(name, state, parent) && parent == self && state == 'Z') ++count;
    }
    closedir(dir);
  }
  return count;
}

}  // namespace brovane::testing
