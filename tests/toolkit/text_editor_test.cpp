/*
 * Tests the field editor on two levels. The core tests build an EditorState, set its cursor, feed
 * keys straight to applyEditorKey and compare lines, cursor and outcome, with no screen involved.
 * The later tests go through TextEditor: they queue keys or clicks on the test back end first and
 * then call edit, so every queue ends with an input that leaves the field. They then look at the
 * lines written back, the screen, the hook calls and the beeps. Cursor columns and rows count from
 * 1, and the insert mode lives outside the state, so it outlasts a single key and a single field.
 */
#include "toolkit/text_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/console.h"
#include "toolkit_fixture.h"

namespace plattero::toolkit {
namespace {

using Outcome = EditorKeyResult::Outcome;

// Removes trailing blanks only, because the editor pads its lines with them; leading blanks stay
// significant. An empty or all-blank line gives an empty string.
std::string trimmed(const std::string& s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string::npos ? std::string{} : s.substr(0, last + 1);
}

// One row of the key table. The exit is compared only when the last key leaves the field, so rows
// that stay, or leave with Next, can omit it.
struct CoreCase {
  const char* name;
  std::vector<std::string> lines;  // the field's lines before
  int col, row;                    // cursor before
  bool insert;
  std::vector<Key> keys;
  std::vector<std::string> expect;  // lines after, trailing blanks removed
  int expectCol, expectRow;
  Outcome outcome;  // of the last key
  FieldExit exit = FieldExit::Next;
};

// One character key per byte, up to the terminating zero. The cast keeps bytes above 127 from
// turning into negative codes.
std::vector<Key> typed(const char* s) {
  std::vector<Key> ks;
  for (const char* p = s; *p; ++p) ks.push_back(Key::ch(static_cast<std::uint8_t>(*p)));
  return ks;
}

// Takes the first list by value, so a braced list of keys can be passed and extended in place.
std::vector<Key> cat(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The field of the table: width 25, three lines.
TEST(EditorCoreTest, KeyTable) {
  // Control letters arrive as their place in the alphabet: N is 14, T is 20, Y is 25.
  const Key ctrlN = Key::ch(14), ctrlY = Key::ch(25), ctrlT = Key::ch(20);
  const std::vector<std::string> abc = {"alpha beta gamma", "zwei", "drei"};
  // Columns are field columns with w = 25. Tab goes 1, 10, 20 and then 25, since 30 would be
  // outside. Typing "xyz" from column 24 puts x in 24 and y in 25, where the cursor stays, so z
  // replaces y and "xz" remains. Ctrl-T in column 9 removes "ta" and the blank after it, which
  // joins "be" to "gamma".
  const CoreCase cases[] = {
      {"right and left", abc, 1, 1, false, {keys::kRight, keys::kRight, keys::kLeft}, abc, 2, 1, Outcome::Done},
      {"left stops at column 1", abc, 1, 1, false, {keys::kLeft}, abc, 1, 1, Outcome::Done},
      {"right stops at w", abc, 24, 1, false, {keys::kRight, keys::kRight}, abc, 25, 1, Outcome::Done},
      {"down and up", abc, 3, 1, false, {keys::kDown, keys::kDown, keys::kUp}, abc, 3, 2, Outcome::Done},
      {"up in line 1 leaves", abc, 3, 1, false, {keys::kUp}, abc, 3, 1, Outcome::Leave, FieldExit::Previous},
      {"down in the last line leaves", abc, 3, 3, false, {keys::kDown}, abc, 3, 3, Outcome::Leave},
      {"pgdn and pgup", abc, 3, 1, false, {keys::kPgDn}, abc, 3, 3, Outcome::Done},
      {"pgup", abc, 3, 3, false, {keys::kPgUp}, abc, 3, 1, Outcome::Done},
      {"tab to the next multiple of 10", abc, 1, 1, false, {keys::kTab}, abc, 10, 1, Outcome::Done},
      {"tab from 10 to 20", abc, 10, 1, false, {keys::kTab}, abc, 20, 1, Outcome::Done},
      {"tab at most w", abc, 20, 1, false, {keys::kTab}, abc, 25, 1, Outcome::Done},
      {"del pulls the rest left", abc, 6, 1, false, {keys::kDel}, {"alphabeta gamma", "zwei", "drei"}, 6, 1,
       Outcome::Done},
      {"backspace deletes left", abc, 7, 1, false, {keys::kBackspace}, {"alphabeta gamma", "zwei", "drei"}, 6, 1,
       Outcome::Done},
      {"backspace in column 1 does nothing", abc, 1, 2, false, {keys::kBackspace}, abc, 1, 2, Outcome::Done},
      {"end behind the last character", abc, 1, 1, false, {keys::kEnd}, abc, 17, 1, Outcome::Done},
      {"end of a blank line", {"", "", ""}, 5, 1, false, {keys::kEnd}, {"", "", ""}, 1, 1, Outcome::Done},
      {"end at most w", {std::string(30, 'x')}, 1, 1, false, {keys::kEnd}, {std::string(30, 'x'), "", ""}, 25, 1,
       Outcome::Done},
      {"home", abc, 9, 1, false, {keys::kHome}, abc, 1, 1, Outcome::Done},
      {"ctrl-right to the next word", abc, 2, 1, false, {keys::kCtrlRight}, abc, 7, 1, Outcome::Done},
      {"ctrl-right twice", abc, 2, 1, false, {keys::kCtrlRight, keys::kCtrlRight}, abc, 12, 1, Outcome::Done},
      {"ctrl-right after the last word", abc, 12, 1, false, {keys::kCtrlRight}, abc, 17, 1, Outcome::Done},
      {"ctrl-left to the word start", abc, 14, 1, false, {keys::kCtrlLeft}, abc, 12, 1, Outcome::Done},
      {"ctrl-left from a word start", abc, 12, 1, false, {keys::kCtrlLeft}, abc, 7, 1, Outcome::Done},
      {"ctrl-left at the first word", abc, 3, 1, false, {keys::kCtrlLeft}, abc, 1, 1, Outcome::Done},
      {"ctrl-n inserts an empty line", {"eins", "zwei"}, 4, 1, false, {ctrlN}, {"", "eins", "zwei"}, 4, 1,
       Outcome::Done},
      {"ctrl-n refused when the last line would fall off", abc, 1, 1, false, {ctrlN}, abc, 1, 1,
       Outcome::Refused},
      {"ctrl-y deletes the row", abc, 2, 1, false, {ctrlY}, {"zwei", "drei", ""}, 2, 1, Outcome::Done},
      {"ctrl-t deletes the word and its blanks", abc, 7, 1, false, {ctrlT}, {"alpha gamma", "zwei", "drei"}, 7, 1,
       Outcome::Done},
      {"ctrl-t in the middle of a word", abc, 9, 1, false, {ctrlT}, {"alpha begamma", "zwei", "drei"}, 9, 1,
       Outcome::Done},
      {"enter in overwrite goes to column 1 below", abc, 6, 1, false, {keys::kEnter}, abc, 1, 2, Outcome::Done},
      {"enter in insert splits the line", {"alpha beta", "zwei"}, 7, 1, true, {keys::kEnter},
       {"alpha", "beta", "zwei"}, 1, 2, Outcome::Done},
      {"enter in insert refused when text would fall off", abc, 7, 1, true, {keys::kEnter}, abc, 7, 1,
       Outcome::Refused},
      {"enter in insert at the line end of a full field moves", abc, 17, 1, true, {keys::kEnter}, abc, 1, 2,
       Outcome::Done},
      {"enter in the last line leaves", abc, 2, 3, false, {keys::kEnter}, abc, 2, 3, Outcome::Leave},
      {"escape leaves", abc, 2, 2, false, {keys::kEscape}, abc, 2, 2, Outcome::Leave, FieldExit::Escape},
      {"f10 ends", abc, 2, 2, false, {keys::kF10}, abc, 2, 2, Outcome::Leave},
      {"alt-x ends", abc, 2, 2, false, {keys::kAltX}, abc, 2, 2, Outcome::Leave},
      {"ctrl-enter ends", abc, 2, 2, false, {keys::kCtrlEnter}, abc, 2, 2, Outcome::Leave},
      {"typing overwrites", abc, 1, 2, false, typed("Dr"), {"alpha beta gamma", "Drei", "drei"}, 3, 2,
       Outcome::Done},
      {"typing inserts", abc, 1, 2, true, typed("ab"), {"alpha beta gamma", "abzwei", "drei"}, 3, 2,
       Outcome::Done},
      {"typing stops at column w", {""}, 24, 1, false, typed("xyz"), {std::string(23, ' ') + "xz", "", ""}, 25, 1,
       Outcome::Done},
      {"high characters are typed", {""}, 1, 1, false, {Key::ch(132), Key::ch(253)}, {"\x84\xfd", "", ""}, 3, 1,
       Outcome::Done},
      {"127 and 254 are not typed", {""}, 1, 1, false, {Key::ch(127), Key::ch(254)}, {"", "", ""}, 1, 1,
       Outcome::Done},
      {"ins toggles the mode", {"ab"}, 1, 1, false, cat({keys::kIns}, typed("x")), {"xab", "", ""}, 2, 1,
       Outcome::Done},
  };
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // State and mode are new for each case but shared by the keys within it; that is how Ins in
    // the last row affects the x typed after it.
    EditorState st = makeEditorState(EditorField{5, 5, 25, 3, 0x70}, c.lines);
    st.col = c.col;
    st.row = c.row;
    InsertMode mode{c.insert};
    EditorKeyResult result;
    // Each key overwrites the result, so only the outcome of the last one is checked.
    for (Key k : c.keys) result = applyEditorKey(st, k, mode, EditorSettings{});
    std::vector<std::string> got;
    for (const std::string& l : st.lines) {
      // The buffer lines are 100 characters long whatever the field width. Deleting, inserting or
      // splitting must keep that length.
      EXPECT_EQ(l.size(), 100u);
      got.push_back(trimmed(l));
    }
    std::vector<std::string> want = c.expect;
    // A row may list fewer lines than the field has; the missing ones count as empty. The
    // comparison thereby also demands exactly three lines in the state.
    want.resize(3);
    for (std::string& l : want) l = trimmed(l);
    EXPECT_EQ(got, want);
    EXPECT_EQ(st.col, c.expectCol);
    EXPECT_EQ(st.row, c.expectRow);
    EXPECT_EQ(result.outcome, c.outcome);
    if (result.outcome == Outcome::Leave) {
      EXPECT_EQ(result.exit, c.exit);
    }
  }
}

// Inserting shifts the rest of the line right, so a character in the last column or beyond would
// be pushed further out of the field. The key is refused then and the line stays as it was,
// wherever the cursor is.
TEST(EditorCoreTest, InsertIntoALineWhoseLastColumnIsUsedIsRefused) {
  struct Case {
    const char* name;
    std::string line;  // width 10
    int col;
    Outcome outcome;
    std::string expect;
  };
  // The fourth case has its Q in column 12 of a field 10 wide: blanks inside the field do not help
  // if text stands behind it. The last case has nine characters, so the shift just fills column
  // 10.
  const Case cases[] = {
      {"full line, cursor at 1", "abcdefghij", 1, Outcome::Refused, "abcdefghij"},
      {"full line, cursor at w", "abcdefghij", 10, Outcome::Refused, "abcdefghij"},
      {"only column w used", std::string(9, ' ') + "Z", 3, Outcome::Refused, std::string(9, ' ') + "Z"},
      {"text beyond w from a hook", "abc" + std::string(8, ' ') + "Q", 1, Outcome::Refused,
       "abc" + std::string(8, ' ') + "Q"},
      {"one blank left at w", "abcdefghi", 1, Outcome::Done, "xabcdefghi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorState st = makeEditorState(EditorField{1, 1, 10, 1, 7}, {c.line});
    st.col = c.col;
    InsertMode mode{true};
    EXPECT_EQ(applyEditorKey(st, Key::ch('x'), mode, EditorSettings{}).outcome, c.outcome);
    EXPECT_EQ(trimmed(st.lines[0]), trimmed(c.expect));
    EXPECT_EQ(st.lines[0].size(), 100u);
  }
  // Overwrite mode replaces the character at the cursor as before.
  EditorState st = makeEditorState(EditorField{1, 1, 10, 1, 7}, {"abcdefghij"});
  // The cursor starts in column 1, so the x replaces the a although the line is full.
  InsertMode overwrite{false};
  EXPECT_EQ(applyEditorKey(st, Key::ch('x'), overwrite, EditorSettings{}).outcome, Outcome::Done);
  EXPECT_EQ(trimmed(st.lines[0]), "xbcdefghij");
}

TEST(EditorCoreTest, SettingsSwitchOffTheWaysOut) {
  EditorSettings stay{false, false, false};
  EditorState st = makeEditorState(EditorField{1, 1, 10, 2, 7}, {"a", "b"});
  InsertMode mode;
  EXPECT_EQ(applyEditorKey(st, keys::kUp, mode, stay).outcome, Outcome::Done);
  // Moved by hand to the last line, where Down and Enter would otherwise leave.
  st.row = 2;
  EXPECT_EQ(applyEditorKey(st, keys::kDown, mode, stay).outcome, Outcome::Done);
  EXPECT_EQ(applyEditorKey(st, keys::kEnter, mode, stay).outcome, Outcome::Done);
  EXPECT_EQ(st.row, 2);
}

// The code is what the key hook receives, and -1 marks keys without one. A typed character 160 and
// Alt-D share a number, so the kind of key has to decide, not its value alone. Characters 0 and
// 255 give -1 too; passed on as they are, they would look like the end-of-editing call and F1.
TEST(EditorCoreTest, HookCodes) {
  EXPECT_EQ(editorHookCode(Key::ch('a')), -1);
  EXPECT_EQ(editorHookCode(Key::ch(160)), -1);  // typed á, not Alt-D
  EXPECT_EQ(editorHookCode(altLetter('D')), 160);
  EXPECT_EQ(editorHookCode(keys::kF1), 255);
  EXPECT_EQ(editorHookCode(Key::ch(11)), 11);  // Ctrl-K
  EXPECT_EQ(editorHookCode(Key::ch(31)), 31);
  EXPECT_EQ(editorHookCode(Key::ch(127)), 127);
  EXPECT_EQ(editorHookCode(keys::kDel), 211);
  EXPECT_EQ(editorHookCode(Key::ch(0)), -1);
  EXPECT_EQ(editorHookCode(Key::ch(255)), -1);
}

class TextEditorTest : public testing::ToolkitTest {
 protected:
  // Declared before the editor, which is constructed with it. The editor changes this object
  // itself, so tests can read the mode after edit returns.
  InsertMode mode;
  TextEditor editor{console, mode};
  // Left column, top row, width, height and colour attribute.
  const EditorField field{10, 5, 20, 3, 0x70};
};

TEST_F(TextEditorTest, EditsAndWritesLinesBackAtFieldWidth) {
  std::vector<std::string> lines = {"Interpret", "Titel"};
  backend.type("Neu");
  backend.keys({keys::kDown, keys::kDown, keys::kDown});
  EXPECT_EQ(editor.edit(lines, field), FieldExit::Next);
  EXPECT_EQ(editor.lastExit(), FieldExit::Next);
  // Two lines went in; edit extends the vector to the field height. The assertion stops the test
  // before the indexing below could run past the end.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Neuerpret" + std::string(11, ' '));
  EXPECT_EQ(lines[1], "Titel" + std::string(15, ' '));
  EXPECT_EQ(lines[2], std::string(20, ' '));
  // The default redraw drew the lines cut to w in the field colours.
  EXPECT_EQ(text(10, 5, 21), "Neuerpret" + std::string(11, ' ') + text(30, 5, 1));
  EXPECT_EQ(attrAt(10, 5), 0x70);
  // The bottom right cell of the field: column 10 + 20 - 1, row 5 + 3 - 1.
  EXPECT_EQ(attrAt(29, 7), 0x70);
}

TEST_F(TextEditorTest, KeyHookGetsCodesAfterTheCoreAndZeroAtTheEnd) {
  struct Call {
    int code, col, row;
  };
  std::vector<Call> calls;
  editor.setKeyHook([&](int code, int col, int row, EditorState&) { calls.push_back({code, col, row}); });
  std::vector<std::string> lines = {"abc"};
  backend.keys({Key::ch('x'), keys::kEnd, keys::kF1, altLetter('D'), Key::ch(11), keys::kEscape});
  EXPECT_EQ(editor.edit(lines, field), FieldExit::Escape);
  // Six keys also give six calls, but not one to one: the typed x is not reported, and the closing
  // call with 0 is added.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].code, 207);  // End, after the core moved the cursor
  // The x replaced the a, so the line still has three characters and End stands behind them.
  EXPECT_EQ(calls[0].col, 4);
  EXPECT_EQ(calls[1].code, 255);  // F1
  EXPECT_EQ(calls[2].code, 160);  // Alt-D
  EXPECT_EQ(calls[3].code, 11);   // Ctrl-K
  EXPECT_EQ(calls[4].code, 27);
  EXPECT_EQ(calls[5].code, 0);    // editing ended
}

TEST_F(TextEditorTest, HookMayChangeBufferCursorAndBlock) {
  std::vector<EditorBlock> blocksSeen;
  editor.setKeyHook([&](int code, int, int, EditorState& st) {
    if (code == 160) {  // Alt-D: put a text at the cursor
      // Eight characters replace eight, so the buffer line keeps its length.
      st.line().replace(static_cast<std::size_t>(st.col - 1), 8, "05.03.94");
      st.block = EditorBlock{1, 3, 1, 1};
      st.col = 99;  // out of the field: the editor keeps the cursor inside
    }
  });
  // This hook draws the lines itself through drawLines. It copies the block first, to record what
  // each redraw was given.
  editor.setRedrawHook([&](EditorState& st) {
    blocksSeen.push_back(st.block);
    editor.drawLines(st);
  });
  std::vector<std::string> lines = {""};
  backend.keys({altLetter('D'), Key::ch('!'), keys::kF10});
  EXPECT_EQ(editor.edit(lines, field), FieldExit::Next);
  // Column 99 was pulled back to 20, the last one of the field, so the "!" lands there after
  // eleven blanks.
  EXPECT_EQ(lines[0].substr(0, 20), "05.03.94           !");
  // Redrawn at the start, after every key, and once more at the end.
  ASSERT_EQ(blocksSeen.size(), 5u);
  // Index 0 is the redraw before the first key, 1 the one after Alt-D, 4 the closing one.
  EXPECT_FALSE(blocksSeen[0].marked());
  EXPECT_TRUE(blocksSeen[1].marked());
  EXPECT_FALSE(blocksSeen[4].marked());  // no block after editing
}

TEST_F(TextEditorTest, CursorShapeFollowsTheModeAndCtrlAWorks) {
  std::vector<CursorShape> shapes;
  console.hooks().tick = [&] { shapes.push_back(console.screen().cursorShape()); };
  console.hooks().charTable = [&]() -> std::optional<std::uint8_t> { return 225; };
  std::vector<std::string> lines = {"ab"};
  // The first Ins switches to insert, so the character chosen through Ctrl-A goes in front of "ab"
  // instead of over the a. The second Ins switches back before Escape.
  backend.keys({keys::kIns, keys::kCtrlA, keys::kIns, keys::kEscape});
  editor.edit(lines, field);
  // The number of ticks is not fixed, so only a minimum is required and only the first two shapes
  // are checked.
  ASSERT_GE(shapes.size(), 4u);
  EXPECT_EQ(shapes[0], CursorShape::Block);      // overwrite
  EXPECT_EQ(shapes[1], CursorShape::Underline);  // insert
  // The literal is split because a and b are hex digits and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(lines[0].substr(0, 3), "\xe1" "ab");
  EXPECT_FALSE(mode.insert);
}

TEST_F(TextEditorTest, RefusedKeysBeepAndModeCarriesToTheNextField) {
  std::vector<std::string> lines = {"a", "b", "c"};
  // All three lines are used, so Ctrl-N is refused with one beep. Editing goes on, and Ins still
  // takes effect.
  backend.keys({Key::ch(14), keys::kIns, keys::kEscape});
  editor.edit(lines, field);
  EXPECT_EQ(backend.beeps, 1);
  EXPECT_TRUE(mode.insert);
  std::vector<std::string> other = {"yz"};
  backend.keys({Key::ch('x'), keys::kEscape});
  editor.edit(other, field);
  // Insert mode from the first field still holds; overwriting would have given "xz".
  EXPECT_EQ(other[0].substr(0, 3), "xyz");
}

// The field of TextEditorTest lies in columns 10-29, rows 5-7. A click puts
// the cursor on its line at its column, or behind the line's text.
TEST_F(TextEditorTest, ClicksPlaceTheCursorOrLeaveWhenTheCallerTakesThem) {
  std::vector<std::string> lines = {"Interpret", "Titel"};
  // Screen column 11 is field column 2, because the field starts in column 10.
  backend.click(11, 5);  // the "n" of line 1
  backend.type("N");
  backend.click(28, 6);  // beyond "Titel": behind it
  backend.type("!");
  backend.click(12, 7);  // a blank line: its first column
  backend.type("x");
  backend.click(50, 20);  // elsewhere: nothing
  backend.key(keys::kEscape);
  EXPECT_EQ(editor.edit(lines, field), FieldExit::Escape);
  EXPECT_EQ(lines[0].substr(0, 9), "INterpret");
  EXPECT_EQ(lines[1].substr(0, 6), "Titel!");
  EXPECT_EQ(lines[2].substr(0, 1), "x");

  EditorOptions options;
  options.startClick = MouseEvent{MouseButton::Left, true, 13, 6};
  // The same click at row 20 was ignored above without this callback; now it ends the edit, and
  // lastClick keeps it for the caller.
  options.clickLeaves = [](const MouseEvent& e) { return e.row == 20; };
  lines = {"abc", "defgh"};
  backend.type("Z");
  backend.click(50, 20);
  EXPECT_EQ(editor.edit(lines, field, options), FieldExit::Click);
  EXPECT_EQ(lines[1].substr(0, 5), "defZh");
  EXPECT_EQ(editor.lastClick().row, 20);
}

}  // namespace
}  // namespace plattero::toolkit
