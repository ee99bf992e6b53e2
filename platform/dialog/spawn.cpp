/*
 * Builds a null-terminated argument array, the child's descriptor set-up and its signal and group
 * attributes, then starts the program through posix_spawnp. A failed start comes back as an error
 * number with pid left at -1. Reaping the child and closing stdout_fd stay with the caller.
 */
#include "platform/dialog/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace brovane::platform {

SpawnResult spawn_program(const std::vector<std::string>& argv, int stdout_fd, SpawnGroup group) {
  SpawnResult result;
  if (argv.empty()) {
    result.error = EINVAL;
    return result;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // File actions run in the order added, so this must follow the dup2: closing from 3 up first
  // would take stdout_fd away before it became descriptor 1.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (group == SpawnGroup::own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child's process id its group id, which lets FileDialog signal the whole
    // group as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  } else {
    flags |= POSIX_SPAWN_SETSID;
  }
  posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    result.error = error;
    return result;
  }
  result.pid = pid;
  return result;
}

}  // namespace brovane::platform
