// The window of a closed editor serves the next one: it leaves the host's window when
// the editor closes, comes back in the next parent with the same picture a new window
// draws (at another scale too), and is not used once the host has destroyed it.
// The fixture first: its panel and test-framework headers come before Xlib's macros,
// whichever file of the batch came first.
#include "tests/editor/editor_fixture.hpp"

#include <X11/Xutil.h>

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

// An instance whose editor opens in a parent window of its own, made when it opens.
struct EditorInParent {
  GuiHost host;
  Instance inst{"compressor", host.clap()};
  std::unique_ptr<XTestHost> x;

  OpenEditor open(double scale) {
    x = parent_window();
    return open_and_grab(inst, host, *x, scale);
  }
  void close() { gui_of(inst)->destroy(inst.get()); }
};

// Opens another instance's editor after `first` closed: it draws the same picture, in
// `first`'s window when that was kept, else in a new one.
void expect_next_editor(const OpenEditor& first, bool in_first_window) {
  EditorInParent next;
  const OpenEditor second = next.open(1.0);
  EXPECT_EQ(second.xid == first.xid, in_first_window);
  EXPECT_EQ(next.x->children(), std::vector<Window>{second.xid});
  expect_same_picture(second.picture, first.picture);
  next.close();
}

TEST(EditorReuse, TheNextEditorTakesTheClosedOnesWindowAndDrawsTheSamePicture) {
  EditorInParent a;
  const OpenEditor first = a.open(1.0);
  a.close();
  // Out of the host's window, which the host may destroy now.
  EXPECT_TRUE(a.x->children().empty());
  a.x.reset();
  expect_next_editor(first, true);
}

TEST(EditorReuse, AtAnotherScaleTheTakenWindowDrawsWhatANewOneDoes) {
  // The kept renderer's font texture is of the first scale's atlas: the next editor must
  // draw with its own scale's glyphs.
  constexpr double kScale = 1.5;
  EditorInParent a, b, c;
  const OpenEditor kept = a.open(1.0);
  a.close();
  const OpenEditor taken = b.open(kScale);
  EXPECT_EQ(taken.xid, kept.xid);
  const OpenEditor made = c.open(kScale);  // the kept one is taken
  EXPECT_NE(made.xid, taken.xid);
  expect_same_picture(taken.picture, made.picture);
  b.close();
  c.close();
}

TEST(EditorReuse, AWindowTheHostDestroyedBeforeClosingIsNotKept) {
  EditorInParent a;
  const OpenEditor first = a.open(1.0);
  // The host destroys its window (and ours in it) first, and closes the editor after.
  a.x->destroy_parent();
  a.close();
  a.x.reset();
  expect_next_editor(first, false);
}

}  // namespace
}  // namespace brovane::testing
