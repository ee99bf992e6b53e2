// plughost validate: runs every check against a plug-in file, each in a child process
// of its own, and prints one line per check and a closing count.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/plughost/commands.hpp"
#include "tools/plughost/validate.hpp"

namespace brovane::plughost {
namespace {

using validate::Check;
using validate::CheckEnv;
using validate::Needs;
using validate::Outcome;
using validate::Verdict;

// Goes to stderr only when parse rejects the arguments, together with exit code 2.
constexpr const char* kUsage =
    "usage: plughost validate FILE.clap [--seed N] [--only NAME[,NAME...]] [--timeout SECONDS] [--list]\n"
    "  NAME is a check (process.reset) or a group (process.); --list prints the checks\n";

// The order of the groups here is both the order of --list and the order in which the checks run.
// The pointers outlive the loop, so every group has to be a view of storage that stays put.
std::vector<const Check*> all_checks() {
  std::vector<const Check*> out;
  for (auto group : {validate::library_checks(), validate::process_checks(), validate::realtime_checks(),
                     validate::param_checks(), validate::state_checks(), validate::thread_checks()}) {
    for (const Check& c : group) out.push_back(&c);
  }
  return out;
}

// An empty list selects everything. Otherwise an entry matches a whole name, or a prefix if it
// ends in a dot: "process." takes process.reset, while "process" without the dot takes only a
// check of exactly that name.
bool selected(std::string_view name, const std::vector<std::string>& only) {
  if (only.empty()) return true;
  for (const std::string& o : only) {
    if (name == o) return true;
    if (!o.empty() && o.back() == '.' && name.starts_with(o)) return true;
  }
  return false;
}

// sigabbrev_np returns null for a number it has no name for, and then only the number is shown; 11
// gives "signal 11 (SIGSEGV)" on Linux.
std::string signal_text(int sig) {
  const char* name = sigabbrev_np(sig);
  return "signal " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : std::string());
}

// A pipe may take only part of the text at a time, so each round goes on from the first byte not
// yet written.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Runs the check in a child process; a crash or a hang is that check's failure.
Outcome run_isolated(const Check& check, const CheckEnv& env, int timeout_s) {
  int fds[2];
  if (::pipe(fds) != 0) return Outcome::fail("cannot make a pipe for the check");
  // Both buffers are emptied before the fork; text still in them would be copied into the child
  // and printed a second time by its own flush.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return Outcome::fail("cannot start a process for the check");
  }
  if (pid == 0) {
    ::close(fds[0]);
    Outcome o;
    // Exceptions end here as an ordinary failure, so the parent receives their text and the child
    // never unwinds into the parent's check loop.
    try {
      o = check.run(env);
    } catch (const std::exception& e) {
      o = Outcome::fail(std::string("the check stopped: ") + e.what());
    } catch (...) {
      o = Outcome::fail("the check stopped on an unknown exception");
    }
    // The message to the parent is one verdict letter followed by the reason, so a skip for "no
    // state" travels as "Sno state".
    const char tag = o.verdict == Verdict::Pass ? 'P' : o.verdict == Verdict::Skip ? 'S' : 'F';
    write_all(fds[1], std::string(1, tag) + o.reason);
    ::close(fds[1]);
    // _exit flushes nothing and runs no exit handlers or static destructors, so whatever the check
    // printed has to be flushed by hand first.
    std::cout.flush();
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string message;
  bool timed_out = false;
  // The deadline covers the whole check, so output that trickles in does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits for the time left but at most a second per round: with 250 ms left it waits 250, with
    // 90 s left 1000.
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (r < 0 && errno == EINTR) continue;
    // A zero means the round ended without data; the loop goes back to test the deadline.
    if (r <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the stream, reached once no process holds the write end; it can come only
    // because the parent closed its own copy above.
    if (n <= 0) break;
    message.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // The kill has to come before waitpid, which would otherwise wait for the hung child without
  // limit.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the status, since a child killed for being late would otherwise be reported as
  // crashed with SIGKILL.
  if (timed_out) return Outcome::fail("no result after " + std::to_string(timeout_s) + " s");
  if (WIFSIGNALED(status)) {
    return Outcome::fail("crashed with " + signal_text(WTERMSIG(status)) +
                         (message.empty() ? std::string() : " after reporting: " + message.substr(1)));
  }
  // The child left by itself without reporting, for example because the plug-in called exit(3),
  // which gives "exit code 3".
  if (message.empty()) {
    return Outcome::fail("ended without a result (exit code " + std::to_string(WEXITSTATUS(status)) + ")");
  }
  const std::string reason = message.substr(1);
  // Any letter other than P or S counts as a failure.
  switch (message[0]) {
    case 'P':
      return Outcome::pass(reason);
    case 'S':
      return Outcome::skip(reason);
    default:
      return Outcome::fail(reason);
  }
}

struct Options {
  std::string path;
  std::uint64_t seed = 1;
  std::vector<std::string> only;
  int timeout_s = 600;
  bool list = false;
};

// Returns nothing and fills error on the first bad argument; options and the path may come in any
// order.
std::optional<Options> parse(std::span<const std::string> args, std::string& error) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the next argument, so the loop does not see the value again; null when the
    // option is the last argument.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "--list") {
      o.list = true;
    } else if (a == "--seed" || a == "--only" || a == "--timeout") {
      const std::string* v = value();
      if (!v) {
        error = a + " needs a value";
        return std::nullopt;
      }
      if (a == "--only") {
        std::size_t start = 0;
        // "process.,state." has its comma at 8, so the first part is "process." and the next
        // search starts at 9; empty parts are dropped.
        while (start <= v->size()) {
          const std::size_t comma = v->find(',', start);
          const std::string part = v->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
          if (!part.empty()) o.only.push_back(part);
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      } else {
        std::uint64_t n = 0;
        const auto r = std::from_chars(v->data(), v->data() + v->size(), n);
        // The whole text has to be digits: "10s" stops early, "-1" does not parse as unsigned and
        // an overflowing number sets ec. A timeout is further held to 1 to 86400 seconds, which
        // also makes it fit an int.
        if (r.ec != std::errc() || r.ptr != v->data() + v->size() || (a == "--timeout" && (n == 0 || n > 86400))) {
          error = a + " takes a whole number, not " + *v;
          return std::nullopt;
        }
        if (a == "--seed") o.seed = n;
        else o.timeout_s = static_cast<int>(n);
      }
    } else if (a.starts_with("--")) {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (o.path.empty()) {
      o.path = a;
    } else {
      error = "unexpected argument " + a;
      return std::nullopt;
    }
  }
  if (o.path.empty() && !o.list) {
    error = "FILE.clap is needed";
    return std::nullopt;
  }
  return o;
}

}  // namespace

// Returns 0 when nothing failed, 1 when a check failed and 2 when the arguments name nothing to
// run; skipped checks do not affect it.
int run_validate(std::span<const std::string> args) {
  std::string error;
  const auto parsed = parse(args, error);
  if (!parsed) {
    std::cerr << "plughost validate: " << error << "\n" << kUsage;
    return 2;
  }
  const Options& o = *parsed;
  const auto checks = all_checks();
  if (o.list) {
    for (const Check* c : checks) std::cout << c->name << "\n";
    return 0;
  }
  std::vector<const Check*> chosen;
  for (const Check* c : checks) {
    if (selected(c->name, o.only)) chosen.push_back(c);
  }
  if (chosen.empty()) {
    std::cerr << "plughost validate: no check is named by --only\n";
    return 2;
  }
  // Checks that need activation wait for the activation check's verdict (run first
  // when one of them is chosen, even if not named).
  const Check* activation = nullptr;
  // Searches all checks rather than the chosen ones, so the activation check is found even when
  // --only leaves it out.
  for (const Check* c : checks) {
    if (c->name == "process.activation") activation = c;
  }
  std::cout << "plughost validate " << o.path << " (seed " << o.seed << ")\n";
  int passed = 0, failed = 0, skipped = 0;
  // Set only when the activation check skips. If it fails, the dependent checks still run and
  // report for themselves.
  std::optional<std::string> inactive_reason;
  bool activation_known = false;
  auto report = [&](const Check& c, const Outcome& out) {
    const char* tag = out.verdict == Verdict::Pass ? "pass" : out.verdict == Verdict::Skip ? "skip" : "FAIL";
    std::string name(c.name);
    // Pads short names to a column of 36, so process.reset gets 23 spaces; longer names are kept
    // whole.
    if (name.size() < 36) name.resize(36, ' ');
    std::cout << tag << "  " << name << "  " << out.reason << "\n" << std::flush;
    (out.verdict == Verdict::Pass ? passed : out.verdict == Verdict::Skip ? skipped : failed)++;
  };
  auto env_for = [&](const Check& c) {
    CheckEnv env;
    env.path = loadable_path(o.path);
    env.seed = o.seed;
    env.check_name = std::string(c.name);
    return env;
  };
  for (const Check* c : chosen) {
    if (c->needs == Needs::Activation && !activation_known && activation) {
      activation_known = true;
      const bool listed = std::find(chosen.begin(), chosen.end(), activation) != chosen.end();
      // An activation check that was not chosen runs here once, for its verdict alone: it is
      // neither printed nor counted.
      if (!listed) {
        const Outcome a = run_isolated(*activation, env_for(*activation), o.timeout_s);
        if (a.verdict == Verdict::Skip) inactive_reason = a.reason;
      }
    }
    if (c->needs == Needs::Activation && inactive_reason) {
      report(*c, Outcome::skip(*inactive_reason));
      continue;
    }
    const Outcome out = run_isolated(*c, env_for(*c), o.timeout_s);
    if (c == activation) {
      activation_known = true;
      if (out.verdict == Verdict::Skip) inactive_reason = out.reason;
    }
    report(*c, out);
  }
  if (skipped > 0) std::cout << skipped << " skipped\n";
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed > 0 ? 1 : 0;
}

}  // namespace brovane::plughost
