// The menu tree, the CommandHook's key table and the dispatch rules, run
// through the real pull-down menu.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/command_log.h"
#include "shell/lifecycle.h"
#include "shell/menu_tree.h"
#include "shell/setup_menu.h"
#include "shell/test_app.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {
namespace {

namespace keys = toolkit::keys;
using testing::CommandLog;
using testing::TestApp;
using toolkit::Key;

Key ch(char c) { return Key::ch(static_cast<std::uint8_t>(c)); }

class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    log.install(app.ctx.commands);
    app.backend.key(keys::kEnter);  // the about box
    app.backend.idle(1);
  }
  // Runs the program with the queued keys, then Alt-X and the closing box;
  // returns the calls after start-up (up to the shut-down).
  std::vector<std::string> run() {
    app.backend.key(keys::kAltX);
    app.backend.idle(1);
    app.backend.key(keys::kEnter);
    EXPECT_EQ(runApplication(app.ctx, CommandLine{}, errors), 0);
    EXPECT_TRUE(app.backend.scriptEmpty());
    std::vector<std::string> calls;
    bool started = false;
    for (const std::string& c : log.calls) {
      if (c == "writeProfile") break;
      if (started) calls.push_back(c);
      if (c == "showCurrentCard" && !started) started = true;
    }
    return calls;
  }
  void keys(std::initializer_list<Key> ks) { app.backend.keys(ks); }

  TestApp app;
  CommandLog log;
  std::ostringstream errors;
};

using Calls = std::vector<std::string>;

TEST(MenuTree, IsAValidDefinitionOfSixMenus) {
  const toolkit::MenuDefinition def = buildMenuDefinition();
  std::vector<toolkit::Menu> menus;
  ASSERT_EQ(toolkit::parseMenuDefinition(def, menus), 0);
  ASSERT_EQ(menus.size(), 6u);
  const std::size_t items[] = {9, 7, 9, 11, 5, 14};
  for (std::size_t m = 0; m < 6; ++m) EXPECT_EQ(menus[m].items.size(), items[m]) << m + 1;
  EXPECT_EQ(toolkit::barExtent(menus, 1, 1), 68);
  EXPECT_EQ(def.back(), "\\\\");
  EXPECT_EQ(toolkit::hotKeyOf("datencache      "), 0);
}

TEST_F(MenuTest, ShortcutKeysRunTheirCommandsInsideTheMenu) {
  struct Case {
    Key key;
    const char* call;
  } cases[] = {
      {keys::kF2, "editCard"},          {keys::kCtrlEnter, "editCard"},
      {keys::kF4, "newCard"},           {keys::kIns, "newCard"},
      {keys::kF10, "cardList all"},     {keys::kPgDn, "showNextCard"},
      {keys::kCtrlRight, "showNextCard"}, {Key::ch(6), "showNextCard"},
      {keys::kPgUp, "showPreviousCard"}, {keys::kCtrlLeft, "showPreviousCard"},
      {keys::kCtrlA, "showPreviousCard"}, {keys::kF1, "help 1,0"},
  };
  Calls expected;
  for (const Case& c : cases) {
    app.backend.key(c.key);
    expected.push_back(c.call);
  }
  keys({ch('+'), ch('-')});
  for (const char* c : {"markCurrent", "showMarkField", "unmarkCurrent", "showMarkField"})
    expected.push_back(c);
  EXPECT_EQ(run(), expected);
}

TEST_F(MenuTest, DelAndF8AskButTheMenuItemDeletesAtOnce) {
  keys({keys::kDel, keys::kEnter});              // "Ja"
  keys({keys::kF8, keys::kRight, keys::kEnter});  // "Nein"
  keys({keys::kF8, ch('n')});
  keys({keys::kDel, keys::kEscape});
  keys({toolkit::altLetter('K'), ch('l')});       // Karte / Löschen: no question
  keys({keys::kEscape});
  EXPECT_EQ(run(), (Calls{"deleteCurrentCard", "deleteCurrentCard"}));
  EXPECT_TRUE(app.backend.shownAnywhere("Aktuelle Karte l\x94schen ?"));
}

TEST_F(MenuTest, HotKeysOfThePrintAndSetupMenus) {
  // "L" in Ausdrucken chooses "Liste der Titel"; "D" in Setup "Drucker"
  // ("datencache" has no hot key).
  keys({toolkit::altLetter('A'), ch('l'), keys::kEscape});
  keys({toolkit::altLetter('S'), ch('d'), keys::kEscape});
  EXPECT_EQ(run(), (Calls{"printerReady", "printCardList all", "setup 11"}));
}

TEST_F(MenuTest, MarkedCardsAreRequiredBeforeThePrinterIsAsked) {
  // Ausdrucken, item 4 by arrows; Markieren, "Nächste markierte Karte".
  keys({toolkit::altLetter('A'), keys::kDown, keys::kDown, keys::kDown, keys::kEnter,
        keys::kEnter});
  app.backend.idle(1);
  keys({keys::kEscape, toolkit::altLetter('M'), ch('n'), keys::kEnter});
  app.backend.idle(1);
  keys({keys::kF1, keys::kEscape});
  EXPECT_EQ(run(), (Calls{"help 4,7"}));
  EXPECT_TRUE(app.backend.shownAnywhere("Es sind keine Karten markiert!"));
}

TEST_F(MenuTest, MenuPositionAfterCommandsAndWrapping) {
  keys({keys::kEscape, keys::kF1});                          // idle bar: nothing
  keys({ch('d'), keys::kF1});                                // its own hot key: nothing
  keys({keys::kEnter, keys::kF1, keys::kEscape});            // pulled down
  keys({keys::kDown, keys::kF1, keys::kEscape});             // pulled down too
  keys({toolkit::altLetter('K'), ch('w'), keys::kF1});      // same menu and item again
  keys({keys::kF3, keys::kF1});                              // F3 from another menu
  keys({toolkit::altLetter('S'), keys::kRight, keys::kF1});  // menu 6 wraps to 1
  keys({keys::kUp, keys::kF1, keys::kEscape});               // item 1 wraps to the last
  keys({keys::kLeft, keys::kF1});                            // idle bar wraps to menu 6
  EXPECT_EQ(run(), (Calls{"help 1,0", "help 1,0", "help 1,1", "help 1,1", "restoreCard", "help 2,4",
                          "selectCardFile", "help 1,1", "help 1,1", "help 1,9", "help 6,0"}));
}

TEST_F(MenuTest, DispatchRules) {
  Commands& c = app.ctx.commands;
  auto menuState = [this] { return std::string(app.ctx.menu->isPulled() ? " pulled" : " closed"); };
  c.searchCards = [&](AppContext&, SearchTarget t, SearchMode m) {
    log.calls.push_back(std::string(m == SearchMode::Mark ? "mark " : "search ") +
                        std::to_string(static_cast<int>(t)) + menuState());
  };
  c.printCurrentCard = [&](AppContext&) { log.calls.push_back("printCurrentCard" + menuState()); };
  c.calendar = [&](AppContext& ctx) {
    log.calls.push_back(ctx.state.calendarActive ? "calendar active" : "calendar inactive");
  };
  keys({toolkit::altLetter('F'), ch('i')});  // rule 1: closed first
  keys({ch('z')});  // pulled down again afterwards: "z" picks "im titelverZeichnis"
  // Escape leaves the bar idle: there "f" names the current menu and "z" no
  // menu, so both do nothing; Enter pulls the menu down and "z" picks.
  keys({keys::kEscape, ch('f'), ch('z'), keys::kEnter, ch('z')});
  keys({ch('e'), ch('k')});                  // rule 4: shown after positioning
  keys({toolkit::altLetter('M'), ch('m'), ch('t')});  // rule 5: mark field afterwards
  keys({toolkit::altLetter('A'), ch('k'), keys::kF1});  // rule 3: hidden around, then down again
  keys({toolkit::altLetter('D'), ch('k')});              // rule 7
  keys({keys::kEscape});
  EXPECT_EQ(run(), (Calls{"search 0 closed", "search 2 closed", "search 2 closed", "showFirstCard", "showCurrentCard",
                          "showLastCard", "showCurrentCard", "markCurrent", "showMarkField",
                          "mark 1 pulled", "showMarkField", "printerReady",
                          "printCurrentCard closed", "help 5,1", "calendar active"}));
  EXPECT_FALSE(app.ctx.state.calendarActive);
}

TEST_F(MenuTest, FootLineIsRefreshedAfterEveryKey) {
  app.ctx.commands.newCard = [this](AppContext&) { app.addCard("AIDA"); };
  std::string foot;
  app.ctx.commands.showHelp = [&](AppContext&, int, int) { foot = app.row(25); };
  keys({keys::kF4, keys::kF1});
  run();
  EXPECT_NE(foot.find("PLATTERO (1/0)"), std::string::npos);
}

TEST_F(MenuTest, ShiftF10ShowsTheAboutBoxAndInfoAddsTheInformationBox) {
  app.ctx.commands.setupCommand = setupCommand;  // the Setup menu itself
  keys({keys::kShiftF10, keys::kEnter});
  keys({toolkit::altLetter('S'), ch('i'), keys::kEnter});  // about box ...
  app.backend.idle(1);
  keys({keys::kEnter});  // ... then the information box
  app.backend.idle(1);
  keys({keys::kEscape});
  run();
  EXPECT_TRUE(app.backend.shownAnywhere("Informationsservice: Plattero 1.00"));
  int aboutBoxes = 0;
  bool inBox = false;
  for (const auto& f : app.backend.frames) {
    const bool now = f[5].find("P L A T T E R O") != std::string::npos;
    if (now && !inBox) ++aboutBoxes;
    inBox = now;
  }
  EXPECT_EQ(aboutBoxes, 3);  // start, Shift-F10, Info
}

TEST_F(MenuTest, ScreenSaverFromTheMenuAndWithCtrlX) {
  keys({keys::kEnter, ch('s')});  // Datei / Screen Saver
  app.backend.idle(10'000);       // the tens digit of the seconds changes meanwhile
  keys({ch('x')});                // ends the saver and is not delivered
  app.backend.idle(1);
  keys({keys::kEscape, keys::kCtrlX, ch('y')});  // Ctrl-X in any wait
  app.backend.idle(1);
  keys({keys::kF1});
  EXPECT_EQ(run(), (Calls{"help 1,0"}));
  EXPECT_TRUE(app.backend.shown(1, "Anwendung noch aktiv..."));
}

// The foot line "F1:Hilfe  F2:Editieren  F4:Neu  F8:Löschen  F10:Liste
// PLATTERO (0/0)" is centred from column 6: F1:Hilfe in columns 6-13,
// F2:Editieren 16-27, F4:Neu 30-35, F8:Löschen 38-47, F10:Liste 50-58.
// A click on one does what its key does, with the bar idle or a menu down;
// the gaps and the name do nothing.
TEST_F(MenuTest, ClicksOnTheFootLineLegendAreItsKeys) {
  for (int col : {6, 27, 30, 14, 65, 58}) app.backend.click(col, 25);
  app.backend.click(38, 25);
  keys({keys::kEnter});  // "Ja" to "Aktuelle Karte löschen ?"
  keys({keys::kDown});   // menu 1 pulled down
  app.backend.click(13, 25);
  keys({keys::kEscape});
  EXPECT_EQ(run(), (Calls{"help 1,0", "editCard", "newCard", "cardList all", "deleteCurrentCard",
                          "help 1,1"}));
  EXPECT_EQ(app.backend.beeps, 0);
}

// A double click on the card form with no menu down edits the card from
// the clicked field; a single click does nothing, and with a menu down the
// first click closes the menu.
TEST_F(MenuTest, DoubleClickOnTheCardFormEditsTheCard) {
  app.ctx.commands.editCardAt = [this](AppContext&, const toolkit::MouseEvent& e) {
    log.calls.push_back("editCardAt " + std::to_string(e.col) + "," + std::to_string(e.row));
    return e.row != 3;
  };
  app.backend.click(20, 9);
  app.backend.idle(500);
  app.backend.click(20, 9);   // too late: a single click
  app.backend.click(20, 9);   // a double click
  keys({keys::kDown});        // menu 1 pulled down
  app.backend.click(44, 12);  // closes it
  app.backend.click(44, 12);  // the second click of the double click: the bar is idle now
  keys({keys::kF1});
  EXPECT_EQ(run(), (Calls{"editCardAt 20,9", "editCardAt 44,12", "help 1,0"}));
}

}  // namespace
}  // namespace plattero::shell
