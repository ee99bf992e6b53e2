// The single-line text field: the hint while empty, typing UTF-8 after a click, the caret
// moved with Home, select-all and paste, Escape giving the keyboard back, and cuts that
// never split a character.
#include "panels/ui/text_field.hpp"

#include <gtest/gtest.h>

#include "panels/ui/harness.hpp"

namespace brovane {
namespace {

struct TextFieldBench {
  std::string text;
  TextFieldResult last;
  UiHarness h{{300, 100}, FontOptions{.system_fonts = false, .sizes = {11.0f}}};
  UiHarness::Build build() {
    return [this](Ui& ui) { last = text_field(ui, {10, 10, 210, 28}, ui.make_id("field"), text, "Search name"); };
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

TEST(TextField, CutsKeepWholeCharacters) {
  EXPECT_EQ(utf8_prefix("caf\u00e9", 4), "caf");  // é is two bytes
  EXPECT_EQ(utf8_prefix("caf\u00e9", 5), "caf\u00e9");
  EXPECT_EQ(utf8_prefix("ab", 10), "ab");
}

}  // namespace
}  // namespace brovane
