// An editor on a machine where fontconfig finds no font at all still draws, with the
// toolkit's built-in font. Fonts are chosen once per process, so the check runs in a
// child process of this test program with an empty fontconfig configuration.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/editor/editor_fixture.hpp"

extern char** environ;

namespace brovane::testing {
namespace {

constexpr const char* kChildMark = "BROVANE_EDITOR_FONTLESS_CHILD";

TEST(EditorFonts, WithoutAnyFontTheEditorStillDraws) {
  if (std::getenv(kChildMark) != nullptr) {
    // The child: an empty configuration is in force.
    XTestHost x(1100, 700);
    ASSERT_TRUE(x.ok());
    GuiHost host;
    Instance inst("compressor", host.clap());
    const auto* gui = gui_of(inst);
    ASSERT_TRUE(gui->create(inst.get(), "x11", false));
    EXPECT_TRUE(editor_state(inst).ctx->fonts().builtin_only());
    const clap_window_t parent = x11_window(x.parent());
    ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
    ASSERT_TRUE(gui->show(inst.get()));
    host.run_frames(inst.get(), editor_state(inst), 4, std::chrono::milliseconds(50));
    EXPECT_GT(editor_state(inst).frames, 3u);
    editor_host(inst).window->sync();
    XSync(x.display(), False);
    XImage* image = XGetImage(x.display(), editor_host(inst).window->xid(), 0, 0, 1040, 640, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 5, 5) & 0xffffff, 0x191B1Eul);  // the panel's margin
    int lit = 0;  // the credit line, in the built-in font
    for (int px = 800; px < 1024; ++px) {
      for (int py = 620; py < 640; ++py) lit += (XGetPixel(image, px, py) & 0xffffff) != 0x191B1Eul ? 1 : 0;
    }
    EXPECT_GT(lit, 50);
    XDestroyImage(image);
    return;
  }

  char folder[] = "/tmp/brovane-nofonts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string conf = std::string(folder) + "/fonts.conf";
  {
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
        << "<fontconfig><cachedir>" << folder << "/cache</cachedir></fontconfig>\n";
  }
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("FONTCONFIG_FILE=", 0) == 0 || entry.rfind("FONTCONFIG_PATH=", 0) == 0 ||
        entry.rfind("GTEST_", 0) == 0) {
      continue;
    }
    env_text.push_back(entry);
  }
  env_text.push_back("FONTCONFIG_FILE=" + conf);
  env_text.push_back(std::string(kChildMark) + "=1");
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=EditorFonts.WithoutAnyFontTheEditorStillDraws";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fontless editor failed";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace brovane::testing
