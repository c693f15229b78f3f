/*
 * Feeds scripted keys and clicks to FieldInput::edit() and checks the edited value, the exit, the
 * beeps and what the screen shows. Each script is queued in the backend first, because edit()
 * reads from it until a key or an accepted click ends the field. The value is edited in place, so
 * text typed before an Escape stays in it. Insert or overwrite lives in a mode object outside the
 * editor, and a test that depends on it has to know what earlier edits left there.
 */
#include "toolkit/field_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "toolkit_fixture.h"

namespace plattero::toolkit {
namespace {

using testing::cp437;

class FieldInputTest : public testing::ToolkitTest {
 protected:
  // Declared before input, which is built from it. The editor works on this object itself: Ins
  // pressed in a field shows up here, and setting it here changes the next edit.
  InsertMode mode;
  FieldInput input{console, mode};
};

// A script element: a key, or a text typed character by character.
struct Step {
  Step(Key k) : key(k) {}  // NOLINT: implicit on purpose, for the tables
  Step(const char* t) : text(t) {}  // NOLINT
  Key key;
  // Empty marks a key step. A step "" would therefore send the default key instead of typing
  // nothing.
  std::string text;
};

// The picture has one character per position, so its length is also the field's width.
struct Case {
  const char* name;
  std::string initial;
  std::string picture;
  bool insert;
  std::vector<Step> steps;
  std::string value;
  FieldExit exit;
  int beeps;
};

TEST_F(FieldInputTest, PicturesKeysAndExits) {
  const std::string umlauts = cp437("üäÄöÖÜß");
  // Typing "abcdef" into "XXX" gives "abf": after "ab" the cursor stays on the third position,
  // where c, d, e and f overwrite each other. Inserting "1" before "a" in "X9XX" would push the
  // "a" onto the second position, which takes digits only, so the key beeps and nothing moves. A
  // full "ab " still takes an insert, as its trailing blank can go.
  const Case cases[] = {
      {"typing overwrites", "Hallo", "XXXXXXXX", false, {"Ja", keys::kEnter}, "Jallo", FieldExit::Next, 0},
      {"down is next", "", "XXX", false, {"ab", keys::kDown}, "ab", FieldExit::Next, 0},
      {"up is previous", "x", "XXX", false, {keys::kUp}, "x", FieldExit::Previous, 0},
      {"escape", "x", "XXX", false, {"y", keys::kEscape}, "y", FieldExit::Escape, 0},
      {"never grows past the picture", "", "XXX", false, {"abcdef", keys::kEnter}, "abf", FieldExit::Next, 0},
      {"X takes umlauts", "", "XXXXXXX", false, {umlauts.c_str(), keys::kEnter}, umlauts, FieldExit::Next, 0},
      {"X refuses control and high characters", "", "XXX", false,
       {Key::ch(7), Key::ch(127), Key::ch(160), Key::ch(200), "a", keys::kEnter}, "a", FieldExit::Next, 4},
      {"9 digits only", "", "99", false, {"a1 2", keys::kEnter}, "12", FieldExit::Next, 2},
      {"N letters and digits, ASCII only", "", "NNNNNNNN", false,
       {"Ab9", Key::ch(132), " _-", keys::kEnter}, "Ab9", FieldExit::Next, 4},
      {"A letters, umlauts and blank", "", "AAAA", false, {"a", Key::ch(148), " 1", "Z", keys::kEnter},
       "a\x94 Z", FieldExit::Next, 1},
      {"mixed picture per position", "", "AXXX", false, {"1", "b1", keys::kEnter}, "b1", FieldExit::Next, 1},
      {"home and end", "abc", "XXXXX", false, {keys::kEnd, "d", keys::kHome, "X", keys::kEnter}, "Xbcd",
       FieldExit::Next, 0},
      {"end of a full field stays on the last position", "abc", "XXX", false, {keys::kEnd, "Z", keys::kEnter},
       "abZ", FieldExit::Next, 0},
      {"right stops behind the text", "ab", "XXXXX", false,
       {keys::kRight, keys::kRight, keys::kRight, keys::kRight, "c", keys::kEnter}, "abc", FieldExit::Next, 0},
      {"left stops at the start", "ab", "XXXXX", false, {keys::kLeft, "z", keys::kEnter}, "zb", FieldExit::Next,
       0},
      {"backspace deletes left", "abc", "XXXXX", false, {keys::kEnd, keys::kBackspace, keys::kEnter}, "ab",
       FieldExit::Next, 0},
      {"backspace at the start does nothing", "abc", "XXXXX", false, {keys::kBackspace, keys::kEnter}, "abc",
       FieldExit::Next, 0},
      {"del deletes under the cursor", "abc", "XXXXX", false, {keys::kRight, keys::kDel, keys::kEnter}, "ac",
       FieldExit::Next, 0},
      {"ins switches to insert", "abc", "XXXXX", false, {keys::kIns, "xy", keys::kEnter}, "xyabc",
       FieldExit::Next, 0},
      {"insert mode inserts", "abc", "XXXXX", true, {keys::kRight, "Z", keys::kEnter}, "aZbc", FieldExit::Next,
       0},
      {"insert into a full field is refused", "abc", "XXX", true, {"Z", keys::kEnter}, "abc", FieldExit::Next, 1},
      {"insert drops a trailing blank of a full field", "ab ", "XXX", true, {"Z", keys::kEnter}, "Zab",
       FieldExit::Next, 0},
      {"insert that would shift a letter onto a 9 is refused", "a", "X9XX", true, {"1", keys::kEnter}, "a",
       FieldExit::Next, 1},
      {"other extended keys are ignored", "ab", "XXX", false, {keys::kF1, keys::kPgDn, keys::kTab, keys::kEnter},
       "ab", FieldExit::Next, 1},
      {"a longer preset is cut", "abcdef", "XXX", false, {keys::kEnter}, "abc", FieldExit::Next, 0},
      {"the last position typed does not leave", "", "XX", false, {"ab", "c", keys::kUp}, "ac",
       FieldExit::Previous, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each case, since the row that presses Ins leaves insert mode on.
    mode.insert = c.insert;
    backend.beeps = 0;
    for (const Step& s : c.steps) {
      if (s.text.empty()) backend.key(s.key);
      else backend.type(s.text);
    }
    std::string value = c.initial;
    EXPECT_EQ(input.edit(value, 1, 1, c.picture, 7), c.exit);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(input.lastExit(), c.exit);
    EXPECT_EQ(backend.beeps, c.beeps);
    // Nothing left over means that no earlier key ended the field; a leftover would also run into
    // the next case.
    EXPECT_TRUE(backend.scriptEmpty());
  }
}

// Left from every position but the first moves one to the left: the
// letter typed then replaces the one before the cursor's position.
TEST_F(FieldInputTest, LeftMovesFromEveryPositionButTheFirst) {
  const std::string initial = "abcdef";
  for (int from = 0; from < static_cast<int>(initial.size()); ++from) {
    SCOPED_TRACE(from);
    for (int i = 0; i < from; ++i) backend.key(keys::kRight);
    backend.keys({keys::kLeft, Key::ch('Z'), keys::kEnter});
    std::string value = initial;
    mode.insert = false;
    input.edit(value, 1, 1, "XXXXXXXX", 7);
    std::string expected = initial;
    // From 3, Left goes to 2 and "Z" replaces the "c": "abZdef". From 0, Left has nowhere to go,
    // so max() keeps the index at 0.
    expected[static_cast<std::size_t>(std::max(from - 1, 0))] = 'Z';
    EXPECT_EQ(value, expected);
  }
}

TEST_F(FieldInputTest, DrawsPaddedFieldInCallerColoursAtRelativeOrAbsolutePosition) {
  // Relative column 3, row 2 in this window is screen column 11 + 3 - 1 = 13, row 6 + 2 - 1 = 7.
  console.setOutputWindow(Rect{11, 6, 60, 20});
  std::string value = "abc";
  int cursorCol = 0, cursorRow = 0;
  bool cursorVisible = false;
  CursorShape shape = CursorShape::Underline;
  // The tick runs while edit() waits for input, the one time the field's own cursor can be seen,
  // as it is put back on return. Each tick overwrites the last, so the values kept are those of
  // the wait for Enter.
  console.hooks().tick = [&] {
    cursorCol = console.screen().cursorCol();
    cursorRow = console.screen().cursorRow();
    cursorVisible = console.screen().cursorVisible();
    shape = console.screen().cursorShape();
  };
  backend.keys({keys::kRight, keys::kEnter});
  input.edit(value, 3, 2, "XXXXXX", 0x70);
  EXPECT_EQ(text(13, 7, 7), "abc   " + text(19, 7, 1));
  EXPECT_EQ(attrAt(13, 7), 0x70);
  // The last of the six cells, 13 + 6 - 1 = 18: the padding takes the field's colour too.
  EXPECT_EQ(attrAt(18, 7), 0x70);
  EXPECT_EQ(cursorCol, 14);  // after Right, at the last read
  EXPECT_EQ(cursorRow, 7);
  EXPECT_TRUE(cursorVisible);
  EXPECT_EQ(shape, CursorShape::Block);  // overwrite mode

  mode.insert = true;
  backend.keys({keys::kEnter});
  // The same 3, 2 now means the screen's own cell, outside the output window.
  input.edit(value, 3, 2, "XXXXXX", 0x1f, Coords::Absolute);
  EXPECT_EQ(text(3, 2, 6), "abc   ");
  EXPECT_EQ(attrAt(3, 2), 0x1f);
  EXPECT_EQ(shape, CursorShape::Underline);  // insert mode
}

TEST_F(FieldInputTest, InsertModeCarriesFromFieldToField) {
  std::string a = "x", b = "y";
  backend.keys({keys::kIns, keys::kEnter});
  input.edit(a, 1, 1, "XXX", 7);
  EXPECT_TRUE(mode.insert);
  backend.type("z");
  backend.key(keys::kEnter);
  input.edit(b, 1, 2, "XXX", 7);
  // The first field's Ins still holds, so "z" goes in before the "y"; overwriting would have left
  // just "z".
  EXPECT_EQ(b, "zy");
}

TEST_F(FieldInputTest, CtrlAGivesTheCharacterTableChoiceAsTyped) {
  std::vector<bool> inFieldWhenCalled;
  std::uint8_t choice = 132;  // ä
  // Captures choice by reference, so the second half of the test changes the answer without a new
  // hook.
  console.hooks().charTable = [&]() -> std::optional<std::uint8_t> {
    inFieldWhenCalled.push_back(console.inInputField());
    return choice;
  };
  std::string value;
  backend.keys({keys::kCtrlA, keys::kEnter});
  input.edit(value, 1, 1, "XXX", 7);
  EXPECT_EQ(value, "\x84");
  // A character the picture refuses beeps like a typed one.
  choice = 'x';
  value.clear();
  backend.keys({keys::kCtrlA, keys::kEnter});
  input.edit(value, 1, 1, "999", 7);
  EXPECT_EQ(value, "");
  EXPECT_EQ(backend.beeps, 1);
  EXPECT_EQ(inFieldWhenCalled, (std::vector<bool>{true, true}));
  EXPECT_FALSE(console.inInputField());  // reset after the field
}

TEST_F(FieldInputTest, CursorStateIsRestoredAfterTheField) {
  // Hidden and underlined is the opposite of what an overwriting field shows, so a state that was
  // not restored would be noticed.
  console.showCursor(false);
  console.setCursorShape(CursorShape::Underline);
  std::string value;
  backend.key(keys::kEscape);
  input.edit(value, 1, 1, "XX", 7);
  EXPECT_FALSE(console.screen().cursorVisible());
  EXPECT_EQ(console.screen().cursorShape(), CursorShape::Underline);
}

// A click in the field puts the cursor on the clicked position, or behind
// the text when the click lies beyond it; a click elsewhere does nothing
// unless the caller takes it, and then leaves the field with it.
TEST_F(FieldInputTest, ClicksPlaceTheCursorOrLeaveWhenTheCallerTakesThem) {
  // The field "Abba" in columns 10-17 of row 3.
  std::string value = "Abba";
  backend.click(11, 3);  // on the first "b"
  backend.type("X");     // overwrites it
  backend.click(17, 3);  // beyond the text: behind it
  backend.type("!");
  backend.click(40, 10);  // elsewhere: nothing
  backend.type("?");
  backend.key(keys::kEnter);
  EXPECT_EQ(input.edit(value, 10, 3, "XXXXXXXX", 0x70, Coords::Absolute), FieldExit::Next);
  // "X" replaces the first "b". Column 17 is index 7, past the four letters, so the cursor goes to
  // index 4 for "!", and the ignored click leaves it at 5 for "?".
  EXPECT_EQ(value, "AXba!?");
  EXPECT_EQ(backend.beeps, 0);

  FieldOptions options;
  options.clickLeaves = [](const MouseEvent& e) { return e.row == 5; };
  options.startPos = 2;
  value = "Abba";
  backend.type("Y");
  backend.click(40, 10);  // not taken
  backend.click(40, 5);   // taken
  EXPECT_EQ(input.edit(value, 10, 3, "XXXXXXXX", 0x70, Coords::Absolute, options),
            FieldExit::Click);
  // startPos counts from 0: 2 is the second "b", which "Y" replaces. Leaving by a click keeps what
  // was typed.
  EXPECT_EQ(value, "AbYa");
  EXPECT_EQ(input.lastClick(), (MouseEvent{MouseButton::Left, true, 40, 5}));
  EXPECT_EQ(input.lastExit(), FieldExit::Click);

  // The first position may lie no further than behind the text.
  options.startPos = 7;
  // Two characters allow positions 0 to 2, so 7 becomes 2 and "c" follows the text without a gap.
  value = "Ab";
  backend.type("c");
  backend.key(keys::kEnter);
  input.edit(value, 10, 3, "XXXXXXXX", 0x70, Coords::Absolute, options);
  EXPECT_EQ(value, "Abc");
}

}  // namespace
}  // namespace plattero::toolkit
