// The single-line text field: the hint while empty, typing UTF-8 after a click, the caret
// moved with Home, select-all and paste, Escape giving the keyboard back, and cuts that
// never split a character.
#include "panels/ui/text_field.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "panels/ui/harness.hpp"

namespace brovane {
namespace {

struct TextFieldBench {
  std::string text;
  TextFieldResult last;
  std::vector<Key> take;      // keys taken out of the input before the field
  std::vector<Key> taken;     // of those, the ones pressed in the last frame
  bool focus = false;         // asks for the keyboard in the next frame
  UiHarness h{{300, 100}, FontOptions{.system_fonts = false, .sizes = {11.0f}}};
  UiHarness::Build build() {
    return [this](Ui& ui) {
      taken.clear();
      for (const Key k : take) {
        if (ui.take_key(k)) taken.push_back(k);
        EXPECT_FALSE(ui.key_pressed(k));
      }
      if (std::exchange(focus, false)) ui.request_text_focus(ui.make_id("field"));
      last = text_field(ui, {10, 10, 210, 28}, ui.make_id("field"), text, "Search name");
    };
  }
  void frame() { h.frame(build()); }
  void tap(Key k, Modifiers m = {}) {
    h.set_modifiers(m);
    h.key_down(k);
    frame();
    h.key_up(k);
    frame();
    h.set_modifiers({});
  }
};

TEST(TextField, ShowsTheHintOnlyWhileEmpty) {
  TextFieldBench b;
  PaintRecorder rec;
  b.h.context().set_recorder(&rec);
  b.frame();
  EXPECT_EQ(rec.texts("Search name").size(), 1u);
  b.text = "royal";
  b.frame();
  EXPECT_TRUE(rec.texts("Search name").empty());
  b.h.context().set_recorder(nullptr);
}

TEST(TextField, TypingCaretSelectAllAndPaste) {
  TextFieldBench b;
  b.frame();
  b.h.click_at({100, 19}, b.build());
  b.frame();
  ASSERT_TRUE(b.last.editing);
  EXPECT_TRUE(b.h.output().wants_keyboard);
  b.h.type("caf\u00e9");
  b.frame();
  EXPECT_EQ(b.text, "caf\u00e9");
  EXPECT_TRUE(b.last.changed);
  b.tap(Key::Home);
  b.h.type("x");
  b.frame();
  EXPECT_EQ(b.text, "xcaf\u00e9");  // typed at the caret
  b.tap(Key::A, {.command = true});
  b.tap(Key::C, {.command = true});
  b.h.type("new");
  b.frame();
  EXPECT_EQ(b.text, "new");  // the selection was replaced
  b.tap(Key::End);
  b.tap(Key::V, {.command = true});
  EXPECT_EQ(b.text, "newxcaf\u00e9");  // pasted at the caret
  b.tap(Key::Escape);  // gives the keyboard back and undoes this edit
  EXPECT_FALSE(b.last.editing);
  EXPECT_EQ(b.text, "");
}

TEST(TextField, TakenKeysNeverReachIt) {
  TextFieldBench b;
  b.focus = true;
  b.frame();
  b.frame();
  ASSERT_TRUE(b.last.editing);  // the request gave it the keyboard without a click
  b.frame();
  EXPECT_TRUE(b.last.editing);
  b.h.type("bass");
  b.frame();
  b.take = {Key::Left, Key::Home, Key::Enter, Key::Escape};
  // Held over several frames, a taken key counts once and the field never sees it.
  for (const Key k : b.take) {
    SCOPED_TRACE(static_cast<int>(k));
    b.h.key_down(k);
    b.frame();
    EXPECT_EQ(b.taken, std::vector<Key>{k});
    b.frame();
    EXPECT_TRUE(b.taken.empty());
    b.h.key_up(k);
    b.frame();
    EXPECT_TRUE(b.last.editing);  // neither Enter nor Escape gave the keyboard back
  }
  b.h.type("x");
  b.frame();
  EXPECT_EQ(b.text, "bassx");  // the caret stayed at the end
  // Keys not taken still reach it, and a press after a taken one is a press again.
  b.take = {Key::Left};
  b.tap(Key::Home);
  b.h.type("<");
  b.frame();
  EXPECT_EQ(b.text, "<bassx");
  b.take.clear();
  b.tap(Key::Left);
  b.tap(Key::Escape);
  EXPECT_FALSE(b.last.editing);
  EXPECT_EQ(b.text, "");  // Escape undid the edit
}

TEST(TextField, CutsKeepWholeCharacters) {
  EXPECT_EQ(utf8_prefix("caf\u00e9", 4), "caf");  // é is two bytes
  EXPECT_EQ(utf8_prefix("caf\u00e9", 5), "caf\u00e9");
  EXPECT_EQ(utf8_prefix("ab", 10), "ab");
}

}  // namespace
}  // namespace brovane
