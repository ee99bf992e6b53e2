// The window of a closed editor serves the next one: it leaves the host's window when
// the editor closes, comes back in the next parent with the same picture a new window
// draws (at another scale too), and is not used once the host has destroyed it.
#include <X11/Xutil.h>

#include "tests/editor/editor_fixture.hpp"

namespace brovane::testing {
namespace {

// Room for the editor at any size an earlier test of the process left it at.
constexpr int kParentWidth = 2400, kParentHeight = 1500;

struct OpenEditor {
  unsigned long xid = 0;
  RgbaImage picture;
};

// Opens the instance's editor in `x`'s window at `scale`, draws a few frames and takes
// the window's picture; the editor stays open.
OpenEditor open_and_grab(Instance& inst, GuiHost& host, XTestHost& x, double scale) {
  OpenEditor out;
  const clap_window_t parent = x11_window(x.parent());
  EXPECT_TRUE(gui_of(inst)->create(inst.get(), "x11", false));
  EXPECT_TRUE(gui_of(inst)->set_scale(inst.get(), scale));
  EXPECT_TRUE(gui_of(inst)->set_parent(inst.get(), &parent));
  EXPECT_TRUE(gui_of(inst)->show(inst.get()));
  host.run_frames(inst.get(), editor_state(inst), 3);
  platform::EditorWindow& window = *editor_host(inst).window;
  window.sync();
  XSync(x.display(), False);
  out.xid = window.xid();
  const platform::PixelSize size = window.size();
  out.picture = grab(x.display(), out.xid, size.width, size.height);
  return out;
}

void expect_same_picture(const RgbaImage& got, const RgbaImage& want) {
  ASSERT_FALSE(want.pixels.empty());
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < got.pixels.size(); ++i) differing += got.pixels[i] != want.pixels[i];
  EXPECT_EQ(differing, 0u);
}

// Parent windows overlap on the test screen: each is made once the one before has been
// grabbed, so that every grab sees its window unobscured.
std::unique_ptr<XTestHost> parent_window() {
  auto x = std::make_unique<XTestHost>(kParentWidth, kParentHeight, 0, 0);
  EXPECT_TRUE(x->ok());
  return x;
}

TEST(EditorReuse, TheNextEditorTakesTheClosedOnesWindowAndDrawsTheSamePicture) {
  auto x_a = parent_window();
  GuiHost host_a, host_b;
  Instance a("compressor", host_a.clap());
  Instance b("compressor", host_b.clap());
  const OpenEditor first = open_and_grab(a, host_a, *x_a, 1.0);
  gui_of(a)->destroy(a.get());
  // Out of the host's window, which the host may destroy now.
  EXPECT_TRUE(x_a->children().empty());
  x_a.reset();

  auto x_b = parent_window();
  const OpenEditor second = open_and_grab(b, host_b, *x_b, 1.0);
  EXPECT_EQ(second.xid, first.xid);
  EXPECT_EQ(x_b->children(), std::vector<Window>{second.xid});
  expect_same_picture(second.picture, first.picture);
  gui_of(b)->destroy(b.get());
}

TEST(EditorReuse, AtAnotherScaleTheTakenWindowDrawsWhatANewOneDoes) {
  // The kept renderer's font texture is of the first scale's atlas: the next editor must
  // draw with its own scale's glyphs.
  constexpr double kScale = 1.5;
  auto x_a = parent_window();
  GuiHost host_a, host_b, host_c;
  Instance a("compressor", host_a.clap());
  Instance b("compressor", host_b.clap());
  Instance c("compressor", host_c.clap());
  const OpenEditor kept = open_and_grab(a, host_a, *x_a, 1.0);
  gui_of(a)->destroy(a.get());

  auto x_b = parent_window();
  const OpenEditor taken = open_and_grab(b, host_b, *x_b, kScale);
  EXPECT_EQ(taken.xid, kept.xid);
  auto x_c = parent_window();
  const OpenEditor made = open_and_grab(c, host_c, *x_c, kScale);  // the kept one is taken
  EXPECT_NE(made.xid, taken.xid);
  expect_same_picture(taken.picture, made.picture);
  gui_of(b)->destroy(b.get());
  gui_of(c)->destroy(c.get());
}

TEST(EditorReuse, AWindowTheHostDestroyedBeforeClosingIsNotKept) {
  auto x_a = parent_window();
  GuiHost host_a, host_b;
  Instance a("compressor", host_a.clap());
  Instance b("compressor", host_b.clap());
  const OpenEditor first = open_and_grab(a, host_a, *x_a, 1.0);
  // The host destroys its window (and ours in it) first, and closes the editor after.
  x_a->destroy_parent();
  gui_of(a)->destroy(a.get());
  x_a.reset();

  auto x_b = parent_window();
  const OpenEditor second = open_and_grab(b, host_b, *x_b, 1.0);
  EXPECT_NE(second.xid, first.xid);
  EXPECT_EQ(x_b->children(), std::vector<Window>{second.xid});
  expect_same_picture(second.picture, first.picture);
  gui_of(b)->destroy(b.get());
}

}  // namespace
}  // namespace brovane::testing
