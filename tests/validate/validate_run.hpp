#pragma once
// Runs plughost validate and reads its report: one line per check ("pass", "FAIL" or
// "skip", the name, the reason) and the closing count.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace brovane::testing {

struct CheckLine {
  std::string verdict;  // "pass", "FAIL" or "skip"
  std::string reason;
};

struct ValidateRun {
  int exit_code = -1;
  std::string output;
  std::map<std::string, CheckLine> lines;
  std::vector<std::string> order;  // check names as printed
  std::string summary;             // the last line

  std::optional<CheckLine> line(const std::string& name) const {
    const auto it = lines.find(name);
    if (it == lines.end()) return std::nullopt;
    return it->second;
  }
};

inline std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

struct CommandRun {
  int exit_code = -1;
  std::string output;  // what it wrote to stdout
};

// A shell command's exit code and output.
inline CommandRun run_command(const std::string& command) {
  CommandRun r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int status = ::pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// `plughost validate FILE args...`, with BROVANE_FIXTURE_FAULT set to `fault` (unset
// when empty), run in the folder `cwd` when one is given.
inline ValidateRun run_validate(const std::string& file, const std::string& args, const std::string& fault = "",
                                const std::string& cwd = "") {
  std::string command = cwd.empty() ? "" : "cd " + shell_quoted(cwd) + " && ";
  command += fault.empty() ? "env -u BROVANE_FIXTURE_FAULT " : "env BROVANE_FIXTURE_FAULT=" + shell_quoted(fault) + " ";
  command += shell_quoted(BROVANE_PLUGHOST) + " validate " + shell_quoted(file) + " " + args + " 2>/dev/null";
  ValidateRun r;
  CommandRun ran = run_command(command);
  r.exit_code = ran.exit_code;
  r.output = std::move(ran.output);
  std::istringstream lines(r.output);
  std::string text;
  while (std::getline(lines, text)) {
    if (!text.empty()) r.summary = text;
    const std::string tag = text.substr(0, 4);
    if ((tag != "pass" && tag != "FAIL" && tag != "skip") || text.size() < 7) continue;
    const std::string rest = text.substr(6);
    const std::size_t space = rest.find(' ');
    const std::string name = rest.substr(0, space);
    std::string reason = space == std::string::npos ? "" : rest.substr(space);
    reason.erase(0, reason.find_first_not_of(' ') == std::string::npos ? reason.size() : reason.find_first_not_of(' '));
    r.lines[name] = CheckLine{tag, reason};
    r.order.push_back(name);
  }
  return r;
}

}  // namespace brovane::testing
