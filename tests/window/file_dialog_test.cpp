// The file-open dialog with fake zenity and kdialog scripts on PATH: the answer read
// without blocking, every other end is "cancelled", and a cancelled dialog leaves no
// process behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/child_process_support.hpp"
#include "platform/dialog/file_dialog.hpp"

namespace brovane::testing {
namespace {

using platform::FileDialog;
using platform::FileDialogRequest;
using platform::FileDialogState;

const FileDialogRequest audio_request{"Load sample", "Audio files", {"wav", "flac"}};

// Polls every 2 ms until the dialog ends. After 10 seconds it gives up and returns `running`, so a
// tool that hangs fails the caller's comparison instead of blocking the whole test run.
FileDialogState wait_for_end(FileDialog& dialog) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (dialog.poll() == FileDialogState::running &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return dialog.state();
}

TEST(FileDialog, TheToolsAnswerBecomesAPathOrCancelled) {
  struct Case {
    const char* name;
    const char* zenity;   // script body, or nullptr for no zenity
    const char* kdialog;  // likewise
    FileDialogState state;
    std::string path;
  };
  // A path counts only if the tool also exits with status 0: output before a failing exit or a
  // fatal signal is dropped, and so is a success that printed nothing. The newline after the path
  // is not part of the result, while spaces inside it are.
  const Case cases[] = {
      {"zenity gives a path", "printf '/home/u/kick one.wav\\n'", nullptr, FileDialogState::chosen,
       "/home/u/kick one.wav"},
      {"zenity cancelled by the user", "exit 1", nullptr, FileDialogState::cancelled, ""},
      {"a path with a failing exit", "printf '/x.wav\\n'; exit 5", nullptr,
       FileDialogState::cancelled, ""},
      {"success without a path", "exit 0", nullptr, FileDialogState::cancelled, ""},
      {"the tool dies of a signal", "printf '/x.wav\\n'; kill -9 $$", nullptr,
       FileDialogState::cancelled, ""},
      {"kdialog when there is no zenity", nullptr, "printf '/k/snare.flac\\n'",
       FileDialogState::chosen, "/k/snare.flac"},
      {"zenity first when both exist", "printf '/z.wav\\n'", "printf '/k.wav\\n'",
       FileDialogState::chosen, "/z.wav"},
      {"no tool at all", nullptr, nullptr, FileDialogState::cancelled, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, and before the dialog, so the scripts outlive the dialog that runs
    // them.
    FakeTools tools;
    if (c.zenity) tools.write_tool("zenity", c.zenity);
    if (c.kdialog) tools.write_tool("kdialog", c.kdialog);
    FileDialog dialog(audio_request);
    if (!c.zenity && !c.kdialog) {
      // With no process to wait for, the constructor itself settles the state, before any poll.
      EXPECT_EQ(dialog.state(), FileDialogState::cancelled);  // at once
    }
    EXPECT_EQ(wait_for_end(dialog), c.state);
    EXPECT_EQ(dialog.path(), c.path);
    // The finished tool must have been waited for by now, or it would remain as a zombie.
    EXPECT_EQ(zombie_children(), 0);
  }
}

TEST(FileDialog, ArgumentsReachTheToolAsTheyAreWithoutAShell) {
  const std::string title = "It's \"Load\" $HOME; `touch /tmp/x` | *";
  // Only "wav" and "Mp3" survive: the empty entry, the one with a wildcard and the one with a
  // space are left out of the filter.
  const FileDialogRequest request{title, "Audio | files", {"wav", "", "*.exe", "a b", "Mp3"}};
  {
    FakeTools tools;
    // The script first records its arguments, then prints a path so that the dialog ends as
    // chosen.
    tools.write_tool("zenity", record_args(tools, "zenity") + "\nprintf '/a\\n'");
    FileDialog dialog(request);
    ASSERT_EQ(wait_for_end(dialog), FileDialogState::chosen);
    // The title arrives unchanged, quotes and backticks included. In the filter name the bar
    // becomes a space, since zenity uses it to separate the name from the patterns. Letters match
    // in either case while digits stay plain, so "Mp3" becomes [mM][pP]3.
    EXPECT_EQ(tools.recorded_args("zenity"),
              (std::vector<std::string>{"--file-selection", "--title=" + title,
                                        "--file-filter=Audio   files | *.[wW][aA][vV] *.[mM][pP]3"}));
  }
  {
    FakeTools tools;
    tools.write_tool("kdialog", record_args(tools, "kdialog") + "\nprintf '/a\\n'");
    const char* home = std::getenv("HOME");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string saved_home = home ? home : "";
    // HOME is the start directory handed to kdialog. It is changed only while the dialog is
    // constructed, which is when the arguments are built.
    setenv("HOME", "/home/someone", 1);
    FileDialog dialog(request);
    if (home) {
      setenv("HOME", saved_home.c_str(), 1);
    } else {
      // A variable that was unset is removed again, not left behind as an empty one.
      unsetenv("HOME");
    }
    ASSERT_EQ(wait_for_end(dialog), FileDialogState::chosen);
    EXPECT_EQ(tools.recorded_args("kdialog"),
              (std::vector<std::string>{"--title", title, "--getopenfilename", "/home/someone",
                                        "Audio   files (*.wav *.Mp3)"}));
  }
  {
    // No usable extension: no filter at all.
    FakeTools tools;
    tools.write_tool("zenity", record_args(tools, "zenity") + "\nprintf '/a\\n'");
    // An extension given with its dot is not usable either.
    FileDialog dialog(FileDialogRequest{"Open", "Kits", {".kit"}});
    ASSERT_EQ(wait_for_end(dialog), FileDialogState::chosen);
    EXPECT_EQ(tools.recorded_args("zenity"),
              (std::vector<std::string>{"--file-selection", "--title=Open"}));
  }
}

TEST(FileDialog, PollingNeverWaitsAndCancelKillsTheToolAndItsChildren) {
  FakeTools tools;
  // The tool starts a child of its own and waits for it, as a real dialog might.
  tools.write_tool("zenity", "/bin/sleep 30 &\necho $! > '" + tools.path_of("child") +
                                 "'\nwait\nprintf '/late.wav\\n'");
  FileDialog dialog(audio_request);
  ASSERT_EQ(dialog.state(), FileDialogState::running);
  const int tool = dialog.pid();
  int child = 0;
  // The script may not have written the file yet; a failed read leaves `child` at 0 and the loop
  // tries again, for 2000 rounds of at least 1 ms.
  for (int i = 0; i < 2000 && child == 0; ++i) {
    std::ifstream in(tools.path_of("child"));
    in >> child;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(child, 0);

  // A poll that waited would wait for the tool's 30 s; a loaded machine may still be slow.
  const auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(dialog.poll(), FileDialogState::running);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));

  dialog.cancel();
  EXPECT_EQ(dialog.state(), FileDialogState::cancelled);
  EXPECT_EQ(dialog.pid(), -1);
  // The tool is a direct child and must be gone when cancel() returns. Its own child is not ours
  // to wait for, so that one gets up to 5 seconds to disappear.
  EXPECT_FALSE(process_running(tool));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (process_running(child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(process_running(child));
  EXPECT_EQ(zombie_children(), 0);
  // Cancelled is final: a later poll does not bring back another state.
  EXPECT_EQ(dialog.poll(), FileDialogState::cancelled);
}

TEST(FileDialog, ADialogDroppedWhileRunningIsCancelledAndReaped) {
  FakeTools tools;
  // A signal ignored this way stays ignored in the sleep the script starts, so TERM alone would
  // end neither.
  tools.write_tool("zenity", "trap '' TERM\n/bin/sleep 30");  // even one that ignores TERM
  int tool = 0;
  {
    FileDialog dialog(audio_request);
    ASSERT_EQ(dialog.state(), FileDialogState::running);
    // The pid is saved because the dialog is destroyed at the end of this block. The checks that
    // follow do not wait, so the destructor must already have killed and reaped the tool.
    tool = dialog.pid();
  }
  EXPECT_FALSE(process_running(tool));
  EXPECT_EQ(zombie_children(), 0);
}

}  // namespace
}  // namespace brovane::testing
