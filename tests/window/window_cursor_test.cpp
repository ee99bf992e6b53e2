// The toolkit's cursor kinds as the pointer shows them over the window, compared with
// the X font cursors drawn by the server for a window of the test host.
#include "tests/support/x_test_host.hpp"
// After gtest (through the host header): Xlib's macros clash with it.
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

namespace brovane::testing {
namespace {

using platform::CursorKind;

struct CursorPicture {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const CursorPicture&) const = default;
  bool transparent() const {
    for (unsigned long p : pixels) {
      if (p & 0xff000000ul) return false;
    }
    return true;
  }
};

CursorPicture cursor_under_pointer(Display* display) {
  CursorPicture picture;
  if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
    picture.width = image->width;
    picture.height = image->height;
    picture.xhot = image->xhot;
    picture.yhot = image->yhot;
    picture.pixels.assign(image->pixels, image->pixels + image->width * image->height);
    XFree(image);
  }
  return picture;
}

TEST(EditorWindowCursor, EachKindShowsItsFontCursorOverTheWindow) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  int event_base = 0, error_base = 0;
  ASSERT_TRUE(XFixesQueryExtension(host.display(), &event_base, &error_base));
  auto window = host.make_window(200, 100);
  ASSERT_TRUE(window);

  // A window of the host's beside the parent shows the reference shape.
  const Window reference = XCreateSimpleWindow(host.display(), host.root(), 600, 600, 50, 50, 0,
                                               0, 0);
  XMapWindow(host.display(), reference);
  auto picture_of_font_cursor = [&](unsigned shape) {
    const Cursor cursor = XCreateFontCursor(host.display(), shape);
    XDefineCursor(host.display(), reference, cursor);
    XWarpPointer(host.display(), None, reference, 0, 0, 0, 0, 10, 10);
    XSync(host.display(), False);
    CursorPicture picture = cursor_under_pointer(host.display());
    XFreeCursor(host.display(), cursor);
    return picture;
  };
  auto picture_of_kind = [&](CursorKind kind) {
    window->set_cursor(kind);
    window->sync();
    XWarpPointer(host.display(), None, window->xid(), 0, 0, 0, 0, 20, 20);
    XSync(host.display(), False);
    return cursor_under_pointer(host.display());
  };

  struct Case {
    CursorKind kind;
    unsigned shape;
  };
  const Case cases[] = {
      {CursorKind::text, XC_xterm},
      {CursorKind::pointing_hand, XC_hand2},
      {CursorKind::resize_horizontal, XC_sb_h_double_arrow},
      {CursorKind::resize_vertical, XC_sb_v_double_arrow},
      {CursorKind::open_hand, XC_fleur},
      {CursorKind::closed_hand, XC_fleur},
      {CursorKind::arrow, XC_left_ptr},
      {CursorKind::text, XC_xterm},  // again, from the window's own cache
  };
  // The comparison can tell shapes apart.
  ASSERT_NE(picture_of_font_cursor(XC_xterm), picture_of_font_cursor(XC_left_ptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const CursorPicture expected = picture_of_font_cursor(c.shape);
    ASSERT_FALSE(expected.pixels.empty());
    EXPECT_EQ(picture_of_kind(c.kind), expected);
  }
  const CursorPicture hidden = picture_of_kind(CursorKind::hidden);
  EXPECT_FALSE(hidden.pixels.empty());
  EXPECT_TRUE(hidden.transparent());
  XDestroyWindow(host.display(), reference);
}

}  // namespace
}  // namespace brovane::testing
