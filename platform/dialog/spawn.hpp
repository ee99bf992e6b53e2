#pragma once
// Starting helper programs (dialogs, the URL opener) from inside a host process: an
// argument vector through posix_spawnp (never a shell), standard input and error on
// /dev/null, no other descriptor of the host inherited, default signal handling and
// an empty signal mask whatever the host set.
#include <sys/types.h>

#include <string>
#include <vector>

namespace brovane::platform {

enum class SpawnGroup {
  own_group,    // a process group of its own, so that the whole group can be killed
  own_session,  // a session of its own, detached from the host's terminal
};

struct SpawnResult {
  pid_t pid = -1;
  int error = 0;  // errno of the failed start; 0 when started
};

// Starts argv[0] (looked up on PATH) with argv. Its standard output goes to
// `stdout_fd` when that is >= 0, else to /dev/null.
SpawnResult spawn_program(const std::vector<std::string>& argv, int stdout_fd, SpawnGroup group);

}  // namespace brovane::platform
