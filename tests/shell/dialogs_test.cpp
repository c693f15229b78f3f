// The standard dialogs: sizes, answers, masks and keys.
#include <gtest/gtest.h>

#include "shell/test_app.h"

namespace plattero::shell {
namespace {

namespace keys = toolkit::keys;
using testing::TestApp;
using toolkit::Key;

// The cast matters where `char` is signed: without it a code page character above 127 would be
// sign-extended to a negative value on its way into the key.
Key ch(char c) { return Key::ch(static_cast<std::uint8_t>(c)); }

TEST(MessageBox, LongTextMakesAOneLineBoxAsWideAsTheText) {
  TestApp app;
  const std::string text(70, 'x');
  app.ctx.dialogs.messageBox.show(text);
  // The box is found by its text, not at a fixed position. Rows count from 1, so 0 can mean "not
  // found", and the ASSERT below stops the test before `col` is computed from npos.
  int row = 0;
  for (int r = 1; r <= 25; ++r)
    if (app.row(r).find(text) != std::string::npos) row = r;
  ASSERT_NE(row, 0);
  const int col = static_cast<int>(app.row(row).find(text)) + 1;
  // `col` is the 1-based column of the first x; a blank and the frame stand left of it, hence col
  // - 2. The width is 70 characters of text plus two on either side, 74.
  EXPECT_EQ(app.text(col - 2, row, 74), "\xBA " + text + " \xBA");
  EXPECT_EQ(app.console.screen().at(col - 2, row - 1).ch, 201);  // top frame line
  EXPECT_EQ(app.console.screen().at(col - 2, row + 1).ch, 200);  // bottom frame line
  EXPECT_EQ(app.ctx.dialogs.messageBox.shownLines(), 1);
  app.ctx.dialogs.messageBox.close();
  EXPECT_EQ(app.row(row), std::string(80, ' '));
}

TEST(MessageBox, ShowWithOkWaitsForOneKeyAndDropsKeysTypedAhead) {
  TestApp app;
  // No idle() separates the three keys, so a and b count as typed ahead. The empty script shows
  // that the box swallowed them instead of leaving them to the next reader.
  app.backend.keys({keys::kEnter, ch('a'), ch('b')});
  app.ctx.dialogs.messageBox.showWithOk("Hallo");
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.backend.shownAnywhere(" OK "));
  EXPECT_FALSE(app.ctx.dialogs.messageBox.isOpen());
  EXPECT_EQ(app.platform.millis, 250u);
}

TEST(YesNoPrompt, Answers) {
  // `answer` is the 1-based choice, 1 for "Ja" and 2 for "Nein". Enter takes the highlighted
  // choice, which is "Ja" at first; a letter answers without Enter, and Escape counts as "Nein".
  struct Case {
    std::vector<Key> keys;
    int answer;
  } cases[] = {
      {{keys::kEnter}, 1},
      {{keys::kRight, keys::kEnter}, 2},
      {{keys::kRight, keys::kRight, keys::kEnter}, 1},  // wraps
      {{ch('n')}, 2},
      {{ch('J')}, 1},
      {{keys::kEscape}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TestApp app;
    for (Key k : c.keys) app.backend.key(k);
    EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.ask("Aktuelle Karte l\x94schen ?"), c.answer);
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_TRUE(app.backend.shownAnywhere("Aktuelle Karte l\x94schen ?"));
    // shownAnywhere() also finds text of earlier screens, so only the window depth proves that the
    // prompt has gone.
    EXPECT_EQ(app.console.windowDepth(), 0);
  }
}

TEST(InputBox, MaskRestrictsWhatMayBeTyped) {
  // A refused character beeps and changes nothing; the first accepted one replaces the preset
  // value. With "99" and "24", a beeps, 5 discards "24", x beeps and 7 gives "57". Enter alone
  // keeps the preset, and "AAA" accepts the blank but not the 1.
  struct Case {
    const char* mask;
    const char* value;
    const char* typed;
    const char* result;
    int beeps;
  } cases[] = {
      {"99", "24", "a5x7", "57", 2},  // card size: digits only
      {"99", "", "", "", 0},
      {"XXXX", "ab", "", "ab", 0},
      {"AAA", "", "a1 b", "a b", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask + std::string("/") + c.typed);
    TestApp app;
    app.backend.type(c.typed);
    app.backend.key(keys::kEnter);
    // The literal is split after \xE1 because the following e is a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(app.ctx.dialogs.inputBox.ask("Neue Kartengr\x94\xE1" "e?", c.mask, c.value), c.result);
    EXPECT_FALSE(app.ctx.dialogs.inputBox.escaped());
    EXPECT_EQ(app.backend.beeps, c.beeps);
    EXPECT_TRUE(app.backend.shownAnywhere("Neue Kartengr\x94\xE1" "e?"));
  }
}

TEST(InputBox, EscapeIsReported) {
  TestApp app;
  app.backend.key(keys::kEscape);
  // Escape hands back the preset just as a bare Enter would, so callers must ask escaped() to tell
  // the two apart.
  EXPECT_EQ(app.ctx.dialogs.inputBox.ask("Name?", "XXXXXXXX", "OPERN"), "OPERN");
  EXPECT_TRUE(app.ctx.dialogs.inputBox.escaped());
}

TEST(ColourPicker, KeysChangeTheColoursInPlace) {
  // Every case starts from foreground 0 and background 7. In the fifth, Up wraps to the third
  // line, where Right and Left only beep; Down wraps back to the first and Right makes the
  // foreground 1. Escape ends the dialog but keeps the changes made so far.
  struct Case {
    std::vector<Key> keys;
    int fg, bg, beeps;
  } cases[] = {
      {{keys::kRight, keys::kEnter, keys::kEnter, keys::kEnter}, 1, 7, 0},  // Enter on line 3 ends
      {{keys::kLeft, ch('e')}, 15, 7, 0},  // wraps from 0 to 15
      {{ch('h'), keys::kRight, keys::kEscape}, 0, 8, 0},
      {{ch('H'), keys::kLeft, ch('V'), keys::kLeft, keys::kEscape}, 15, 6, 0},
      {{keys::kUp, keys::kRight, keys::kLeft, keys::kDown, keys::kRight, keys::kEscape}, 1, 7, 2},
      {{keys::kDown, keys::kDown, keys::kDown, keys::kRight, keys::kEnter, keys::kEnter,
        keys::kEnter},
       1, 7, 0},  // Down wraps from the third line to the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.fg) + "/" + ::testing::PrintToString(c.bg));
    TestApp app;
    for (Key k : c.keys) app.backend.key(k);
    std::uint8_t fg = 0, bg = 7;
    app.ctx.dialogs.colourPicker.pick("Pulldownmen\x81", fg, bg);
    EXPECT_EQ(fg, c.fg);
    EXPECT_EQ(bg, c.bg);
    EXPECT_EQ(app.backend.beeps, c.beeps);
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.console.windowDepth(), 0);
  }
}

TEST(ColourPicker, BoxAndLines) {
  TestApp app;
  app.backend.key(keys::kEscape);
  std::uint8_t fg = 15, bg = 3;
  app.ctx.dialogs.colourPicker.pick("Nachrichten", fg, bg);
  // Earlier frames are searched because the box is closed once pick() returns. Frame rows and
  // substr() count from 0: the box runs from row 13 to row 20 and from column 18 to column 71,
  // with the title in its top line.
  EXPECT_TRUE(app.backend.anyFrame([](const auto& fr) {
    return fr[12].substr(17, 1) == "\xC9" && fr[12].substr(70, 1) == "\xBB" &&
           fr[19].substr(17, 1) == "\xC8" && fr[12].find("Nachrichten") != std::string::npos;
  }));
  EXPECT_TRUE(app.backend.shownAnywhere("Vordergrund"));
  EXPECT_TRUE(app.backend.shownAnywhere("Hintergrund"));
  EXPECT_TRUE(app.backend.shownAnywhere("Ende & Farben sichern"));
}

TEST(MessageLine, ShowCentresAndConfirmRestores) {
  TestApp app;
  MessageLine& line = app.ctx.dialogs.messageLine;
  line.show("Die Datenbank wird geschlossen...");
  // The text has 33 characters, which leaves 47 blanks: 23 on the left, and the odd one goes to
  // the right.
  EXPECT_EQ(app.row(25), std::string(23, ' ') + "Die Datenbank wird geschlossen..." + std::string(24, ' '));
  // Taken while the message is still up, so the last check proves that confirm() brings back the
  // earlier text and not just an empty line.
  const std::string before = app.row(25);
  app.backend.key(ch('x'));
  line.confirm();
  EXPECT_TRUE(app.backend.shown(25, "Mit einer [Taste] best\x84tigen"));
  EXPECT_EQ(app.row(25), before);
}

TEST(SearchChoiceBar, ChoicesOnTheFootLine) {
  // Each choice in the list ends with a slash, and answers count from 1. Escape gives 0 here,
  // unlike the yes/no prompt, where it equals the second choice.
  struct Case {
    const char* choices;
    Key key;
    int answer;
  } cases[] = {
      {"Weitersuchen/Abbrechen/Drucken/", ch('d'), 3},
      {"Weitersuchen/Abbrechen/", ch('A'), 2},
      {"Weitersuchen/Abbrechen/", keys::kEnter, 1},
      {"Weitersuchen/Abbrechen/", keys::kEscape, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choices);
    TestApp app;
    app.ctx.dialogs.searchChoiceBar.setChoices(c.choices);
    app.backend.key(c.key);
    EXPECT_EQ(app.ctx.dialogs.searchChoiceBar.ask(), c.answer);
    EXPECT_TRUE(app.backend.shown(25, "Weitersuchen"));
    EXPECT_EQ(app.row(25), std::string(80, ' '));
  }
}

TEST(DiskErrorBox, ShowsItsEightLines) {
  TestApp app;
  // The key is queued first because report() runs to its end within the call, so the test could
  // not answer it later.
  app.backend.key(keys::kEnter);
  app.ctx.dialogs.diskErrorBox.report();
  EXPECT_EQ(app.ctx.dialogs.diskErrorBox.shownLines(), 8);
  EXPECT_TRUE(app.backend.shownAnywhere("ACHTUNG: Fehler beim Zugriff auf Disk/Platte"));
  EXPECT_TRUE(app.backend.shownAnywhere("Fehler beheben und noch einmal versuchen"));
}

TEST(StandardDialogs, MonochromeDisplayForcesMessageColours) {
  TestApp app;
  // Must be set before applyColours(), which is handed the result of monochrome() as it stands at
  // the call.
  app.backend.monochrome = true;
  app.ctx.dialogs.applyColours(app.ctx.settings, app.ctx.monochrome());
  // The forced pair is written back into the settings too. The extra parentheses keep the macro
  // from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(app.ctx.settings.messages, (ColourPair{0, 7}));
  EXPECT_EQ(app.ctx.dialogs.messageBox.attr(), toolkit::makeAttr(0, 7));
  // Colours set later are overridden as well: 14 on 1 is asked for, yet the attribute stays 0 on
  // 7.
  app.ctx.dialogs.messageLine.setColours({14, 1});
  EXPECT_EQ(app.ctx.dialogs.messageLine.attr(), toolkit::makeAttr(0, 7));
}

}  // namespace
}  // namespace plattero::shell
