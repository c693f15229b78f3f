/*
 * Scripts keys and mouse events into a fake back end, runs the message box or the choice bar on
 * them and compares screen cells and answer numbers. Asking and showing with OK block until
 * answered and have closed the box by the time they return, so a test that needs the open box
 * samples it in the console's tick hook. Answers count from 1, and 0 stands for Escape. Events
 * must be queued before the blocking call; an empty script afterwards shows that they were all
 * read.
 */
#include "toolkit/message_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit_fixture.h"

namespace plattero::toolkit {
namespace {

class MessageWindowTest : public testing::ToolkitTest {
 protected:
  // The base fixture's console exists before this member is built. Each test gets a new fixture,
  // so lines and choices never carry over.
  MessageWindow box{console};
};

TEST_F(MessageWindowTest, ParsesChoiceTexts) {
  EXPECT_EQ(parseChoices("Ja/Nein/"), (std::vector<std::string>{"Ja", "Nein"}));
  EXPECT_EQ(parseChoices("Weitersuchen/Abbrechen/Drucken/"),
            (std::vector<std::string>{"Weitersuchen", "Abbrechen", "Drucken"}));
  // The empty piece between the slashes is dropped, so b becomes choice 2 and answer numbers count
  // only real texts.
  EXPECT_EQ(parseChoices("a//b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parseChoices("Ende"), (std::vector<std::string>{"Ende"}));
  EXPECT_TRUE(parseChoices("").empty());
}

TEST_F(MessageWindowTest, ShowsNonEmptyLinesFromTheFirstCentred) {
  box.setLine(0, "abc");
  box.setLine(1, "hello world");
  box.setLine(3, "after the gap");  // line 2 is empty: not shown
  EXPECT_EQ(box.shownLineCount(), 2);
  box.show();
  const Rect r = box.rect();
  EXPECT_EQ(r.width(), 11 + 2 + 2);
  EXPECT_EQ(r.height(), 2 + 2);
  EXPECT_EQ(r.col1, 33);
  EXPECT_EQ(r.row1, 11);
  EXPECT_EQ(text(33, 11, 1), "\xc9");  // double frame by default
  EXPECT_EQ(text(34, 12, 13), "     abc     ");
  EXPECT_EQ(text(34, 13, 13), " hello world ");
  EXPECT_EQ(attrAt(40, 12), box.style().attr);
  EXPECT_FALSE(console.screen().cursorVisible());
}

TEST_F(MessageWindowTest, SetLineZeroClearsAndLinesAreCut) {
  box.setLine(0, "one");
  box.setLine(1, "two");
  box.setLine(0, "new");
  EXPECT_EQ(box.shownLineCount(), 1);
  box.setLine(1, std::string(100, 'x'));
  // 78 is the screen width less the frame. A line this long leaves no room for the side blanks, so
  // the box fills columns 1 to 80.
  EXPECT_EQ(box.line(1).size(), 78u);
  box.setLine(24, "ignored");
  box.setLine(-1, "ignored");
  box.show();
  EXPECT_EQ(box.rect().col1, 1);
  EXPECT_EQ(box.rect().col2, 80);
}

TEST_F(MessageWindowTest, ShowTextReplacesAllLines) {
  box.setLine(0, "first");
  box.setLine(1, "second");
  box.show("only this");
  EXPECT_EQ(box.shownLineCount(), 1);
  EXPECT_EQ(box.line(1), "");
  EXPECT_EQ(box.rect().width(), 9 + 4);
}

TEST_F(MessageWindowTest, CloseRestoresTheScreenAndShowAgainReplacesTheWindow) {
  paintBackground();
  // Taken before either box is shown: the comparison at the end would fail if the second show had
  // saved the first box as its background.
  const auto before = snapshot();
  box.show("eins");
  box.show("zwei und mehr");  // re-showing replaces, does not stack
  EXPECT_EQ(console.windowDepth(), 1);
  box.close();
  box.close();  // a second close does nothing
  EXPECT_EQ(console.windowDepth(), 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(MessageWindowTest, MoreLinesThanRowsAreCutToTheScreen) {
  // 24 lines and two frame rows need 26 rows, one more than the screen has, so the box is clipped
  // to rows 1 to 25.
  for (int i = 0; i < 24; ++i) box.setLine(i, "line " + std::to_string(i));
  box.show();
  EXPECT_EQ(box.rect().row1, 1);
  EXPECT_EQ(box.rect().row2, 25);
}

TEST_F(MessageWindowTest, ShowWithOkWaitsOneKeyPausesAndDropsTypeAhead) {
  std::string bottom;
  int depthAtKey = -1;
  console.hooks().tick = [&] {
    // Without this check a tick after closing could overwrite the depth with 0.
    if (!box.isOpen()) return;
    bottom = text(box.rect().col1, box.rect().row2, box.rect().width());
    depthAtKey = console.windowDepth();
  };
  const std::string longText(60, 'L');
  backend.keys({keys::kEnter, Key::ch('x'), Key::ch('y')});
  const auto start = platform.millis;
  box.showWithOk(longText);
  EXPECT_EQ(box.rect().width(), 64);  // one line, as wide as the text
  // 64 columns less two corners and the four cells of " OK " leave 58, so 29 border characters
  // stand on each side.
  EXPECT_EQ(bottom, "\xc8" + std::string(29, '\xcd') + " OK " + std::string(29, '\xcd') + "\xbc");
  EXPECT_EQ(depthAtKey, 1);
  // The fake clock moves only by the pause after the key. x and y are waiting in the script by
  // then and are discarded, which leaves it empty.
  EXPECT_EQ(platform.millis - start, 250u);
  EXPECT_TRUE(backend.scriptEmpty());
  EXPECT_FALSE(box.isOpen());
  EXPECT_EQ(console.windowDepth(), 0);
}

TEST_F(MessageWindowTest, ShowWithOkOfEmptyTextShowsTheLinesSetBefore) {
  box.setLine(0, "ACHTUNG");
  box.setLine(1, " ");
  box.setLine(2, "zwei Zeilen weiter");
  int lines = 0;
  console.hooks().tick = [&] { lines = box.rect().height() - 2; };
  backend.key(keys::kEscape);
  box.showWithOk();
  EXPECT_EQ(lines, 3);
}

struct AskCase {
  const char* name;
  std::vector<Key> keys;
  int answer;
};

TEST_F(MessageWindowTest, AskChoosesWithArrowsEnterLettersAndEscape) {
  const AskCase cases[] = {
      {"enter takes the first", {keys::kEnter}, 1},
      {"right then enter", {keys::kRight, keys::kEnter}, 2},
      {"left wraps to the last", {keys::kLeft, keys::kEnter}, 2},
      {"right wraps to the first", {keys::kRight, keys::kRight, keys::kEnter}, 1},
      {"down and up move too", {keys::kDown, keys::kUp, keys::kDown, keys::kEnter}, 2},
      {"first letter, lower case", {Key::ch('n')}, 2},
      {"first letter, upper case", {Key::ch('J')}, 1},
      {"other keys are ignored", {Key::ch('x'), keys::kF1, keys::kEnter}, 1},
      {"escape answers 0", {keys::kRight, keys::kEscape}, 0},
  };
  // Set once for all cases: the choices survive each ask, while the question replaces the lines.
  box.setChoices("Ja/Nein/");
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (Key k : c.keys) backend.key(k);
    EXPECT_EQ(box.ask("Aktuelle Karte l\x94schen ?"), c.answer);
    EXPECT_FALSE(box.isOpen());
    EXPECT_TRUE(backend.scriptEmpty());
  }
}

TEST_F(MessageWindowTest, AskShowsTheChoiceBelowTheLinesWithTheHighlight) {
  box.setChoices("Ja/Nein/");
  box.setLine(0, "Check File");
  box.setLine(1, " ");
  box.setLine(2, "Wollen Sie die Datei wirklich debuggen?");
  std::string choiceRow;
  std::uint8_t jaAttr = 0, neinAttr = 0;
  int height = 0;
  console.hooks().tick = [&] {
    const Rect r = box.rect();
    height = r.height();
    choiceRow = text(r.col1 + 1, r.row2 - 1, r.width() - 2);
    const auto at = choiceRow.find(" Nein ");
    // The found position counts from 0 and the sampled text starts at col1 + 1; one more column
    // skips the leading blank and lands on the N.
    neinAttr = attrAt(r.col1 + 1 + static_cast<int>(at) + 1, r.row2 - 1);
    jaAttr = attrAt(r.col1 + 1 + static_cast<int>(choiceRow.find(" Ja ")) + 1, r.row2 - 1);
  };
  // The hook overwrites its samples at each wait, so the values checked are those after Right,
  // with "Nein" highlighted.
  backend.keys({keys::kRight, keys::kEnter});
  EXPECT_EQ(box.ask(), 2);
  EXPECT_EQ(height, 3 + 2 + 2);  // lines, blank row and choices, frame
  EXPECT_NE(choiceRow.find(" Ja    Nein "), std::string::npos);
  EXPECT_EQ(neinAttr, box.style().highlightAttr);
  EXPECT_EQ(jaAttr, box.style().attr);
  EXPECT_EQ(box.line(2), "Wollen Sie die Datei wirklich debuggen?");  // empty question keeps lines
}

TEST_F(MessageWindowTest, FourAnswersAndSharedFirstLetters) {
  box.setChoices("L\x94schen/Eintragen/Beibehalten/Alle Eintragen/");
  // Only the first letter of a choice counts: a gives 4, and e further down gives 2 although "Alle
  // Eintragen" holds an E too.
  backend.key(Key::ch('a'));
  EXPECT_EQ(box.ask("Fehler"), 4);
  backend.keys({keys::kEnd, keys::kEnter});
  EXPECT_EQ(box.ask("Fehler"), 4);
  backend.key(Key::ch('e'));
  EXPECT_EQ(box.ask("Fehler"), 2);
}

TEST_F(MessageWindowTest, ChoiceBarOnRow25RestoresTheRow) {
  console.writeAbs(1, 25, "Fusszeile", 0x70);
  // Includes the footer just written, which the bar covers and has to put back.
  const auto before = snapshot();
  ChoiceBar bar{console};
  bar.setChoices("Weitersuchen/Abbrechen/Drucken/");
  bar.setColours(0x70, 0x7f);
  std::string row;
  std::uint8_t first = 0, second = 0;
  console.hooks().tick = [&] {
    row = console.screen().rowText(25);
    const auto w = row.find(" Weitersuchen ");
    const auto a = row.find(" Abbrechen ");
    // The position counts from 0 and points at the leading blank, so + 2 is the column of the
    // first letter.
    first = attrAt(static_cast<int>(w) + 2, 25);
    second = attrAt(static_cast<int>(a) + 2, 25);
  };
  backend.keys({keys::kRight, keys::kEnter});
  EXPECT_EQ(bar.ask(), 2);
  EXPECT_NE(row.find(" Weitersuchen    Abbrechen    Drucken "), std::string::npos);
  EXPECT_EQ(first, 0x70);
  EXPECT_EQ(second, 0x7f);
  EXPECT_EQ(snapshot(), before);

  backend.key(Key::ch('d'));
  EXPECT_EQ(bar.ask(), 3);
  backend.key(keys::kEscape);
  EXPECT_EQ(bar.ask(), 0);
  bar.setChoices("Weitersuchen/Abbrechen/");
  backend.key(Key::ch('A'));
  EXPECT_EQ(bar.ask(), 2);
}

// A click on an answer answers with it; a click beside the answers, a
// release or the wheel does nothing; the right button is Escape. The
// question "Aktuelle Karte löschen ?" puts " Ja " in columns 35-38 and
// " Nein " in 41-46 of row 14.
TEST_F(MessageWindowTest, ClicksOnTheAnswersAnswer) {
  box.setChoices("Ja/Nein/");
  const std::string question = "Aktuelle Karte l\x94schen ?";
  struct ClickCase {
    const char* name;
    std::vector<MouseEvent> events;
    int answer;
  };
  const MouseButton left = MouseButton::Left;
  // The question's 24 characters make a box 28 wide from column 27; the 12 cells of answers are
  // centred in the 26 inside it, from column 35. If the release over "Nein" counted, the fourth
  // case would answer 2 instead of 1.
  const ClickCase cases[] = {
      {"Ja", {{left, true, 35, 14}}, 1},
      {"the last cell of Nein", {{left, true, 46, 14}}, 2},
      {"between the answers, then Nein", {{left, true, 39, 14}, {left, true, 41, 14}}, 2},
      {"the question, a release, the wheel, then Ja",
       {{left, true, 30, 12},
        {left, false, 41, 14},
        {MouseButton::WheelDown, true, 41, 14},
        {left, true, 38, 14}},
       1},
      {"the right button is Escape", {{MouseButton::Right, true, 35, 14}}, 0},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const MouseEvent& e : c.events) backend.mouseEvent(e);
    EXPECT_EQ(box.ask(question), c.answer);
    EXPECT_TRUE(backend.scriptEmpty());
  }
  EXPECT_EQ(backend.beeps, 0);
}

// " OK " of a one-line box "Hallo" lies in columns 38-41 of row 14: a click
// there answers, a click elsewhere does nothing.
TEST_F(MessageWindowTest, ShowWithOkAnswersAClickOnOk) {
  backend.click(20, 5);
  // One cell left of " OK ", on the bottom border.
  backend.click(37, 14);
  backend.mouseEvent(MouseEvent{MouseButton::Left, true, 41, 14});
  backend.key(Key::ch('x'));  // typed during the pause: dropped
  box.showWithOk("Hallo");
  EXPECT_TRUE(backend.scriptEmpty());
  EXPECT_FALSE(box.isOpen());

  backend.click(40, 14, MouseButton::Right);
  box.showWithOk("Hallo");
  EXPECT_TRUE(backend.scriptEmpty());
}

// The choice bar on row 25: " Weitersuchen " in columns 22-35,
// " Abbrechen " 38-48, " Drucken " 51-59.
TEST_F(MessageWindowTest, ChoiceBarAnswersClicks) {
  ChoiceBar bar{console};
  bar.setChoices("Weitersuchen/Abbrechen/Drucken/");
  const std::pair<int, int> cases[] = {{22, 1}, {48, 2}, {55, 3}};
  for (const auto& [col, answer] : cases) {
    // Both misses must be read and ignored. If one of them answered, the clicks left in the script
    // would spoil the next round.
    backend.click(36, 25);   // between two answers
    backend.click(col, 24);  // the row above
    backend.click(col, 25);
    EXPECT_EQ(bar.ask(), answer) << col;
  }
}

}  // namespace
}  // namespace plattero::toolkit
