/*
 * Runs the pull-down menu on scripted keys and clicks and checks the pick, the screen and the open
 * windows. A run blocks until an item is chosen, which returns true, or until the quit flag is
 * set, which returns false. The command hook sees a key before the menu interprets it, so most
 * tests end a script with F9: the hook notes the state and sets the flag. The pick is shared with
 * the caller and carries menu and item from one run to the next, while a pulled menu stays on the
 * console until it is closed. The remaining tests check the parsing of definitions, the bar width,
 * the hot keys and the colours.
 */
#include "toolkit/pulldown_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/program_exit.h"
#include "toolkit_fixture.h"

namespace plattero::toolkit {
namespace {

using testing::cp437;

// Three menus; menu 2 has two items sharing the letter K.
const MenuDefinition kSmall = {
    "\\ Datei ", "Laden", "Speichern", "\\ Bearbeiten ", "Kopieren", "Einf\x81gen", "Kurz", "alles",
    "\\ Hilfe ",  "Info",  "\\\\",
};

// The program's real menu tree, entries as stored.
MenuDefinition realTree() {
  // The first capital letter of an entry is its hot key, wherever it stands: "zUrück" answers to
  // U, "löSche" to S. An entry without a capital, such as "datencache", has none, so changing the
  // case of a letter here changes the keys.
  const char* const utf8[] = {
      "\\ Datei ", "Auswählen       F3", "Neue Datei anlegen", "Directory", "Löschen", "Umbenennen",
      "Hinzuladen", "Kalender       ^F6", "Screen Saver    ^X", "Exit         Alt-X",
      "\\ Karte ", "Editieren          F2", "Neu           INS, F4", "Löschen       DEL, F8",
      "Wiederherstellen", "Duplizieren", "MatchCode ändern", "als kartei Schreiben",
      "\\ suchFunktionen ", "nach eXaktem MatchCode", "nach Inhalt im MatchCode",
      "nach Titel/Interpr. suchen", "im titelverZeichnis suchen", "Vorwärts blättern      PgDn",
      "zUrück   blättern      PgUp", "Erste Karte", "letzte Karte", "Liste der MatchCodes    F10",
      "\\ Markieren ", "Markiere Karte              +", "Karte nicht markieren       -",
      "nach Inhalt im matchCode", "nach Titel/Interp. markieren", "nach titelverZ.  markieren",
      "Alle Markierungen aufheben", "Nächste   markierte Karte", "Vorherige markierte Karte",
      "löSche alle markierten Karten", "Liste der markierten Karten", "markierte -> Datei",
      "\\ Ausdrucken ", "Karteikarte", "Liste der Titel", "Alle Karten drucken",
      "Liste:markierte Karten", "alle Markierten Karten",
      "\\ Setup ", "Pulldownmenü", "Hintergrund", "Fußzeile", "Online-Help", "Nachrichten",
      "Menüschatten   ", "Uhr            ", "sCreen Save    ", "Tastenklick    ", "datencache      ",
      "Drucker", "Steuercodes", "Kartengröße 24 ", "Info  Shift-F10", "\\\\",
  };
  MenuDefinition def;
  // Screen texts hold one byte per cell, whereas an umlaut takes two bytes in UTF-8; unconverted
  // entries would come out too wide.
  for (const char* e : utf8) def.push_back(cp437(e));
  return def;
}

class PullDownMenuTest : public testing::ToolkitTest {
 protected:
  PullDownMenuTest() {
    // F9 ends a run through the quit flag and records what the hook saw.
    menu.setCommandHook([this](Key key, int m, int item) {
      seen.push_back({m, item});
      if (key == keys::kF9) quit = true;
    });
  }

  // Runs the menu over `script` followed by F9; returns the state the hook
  // saw at F9.
  MenuPick runUntilF9(const std::vector<Key>& script, const MenuDefinition& def = kSmall) {
    // Works only with a command hook that records into seen and sets quit at F9. A test that
    // installs its own hook must do both before calling this.
    for (Key k : script) backend.key(k);
    backend.key(keys::kF9);
    // The run before left the flag set; without the reset this run would end at its first key.
    quit = false;
    EXPECT_FALSE(menu.runMenu(def, quit));
    // The flag ends the run before F9 is interpreted, so the last record is the state that the
    // script led to.
    return MenuPick{seen.back().currentMenu, seen.back().currentItem};
  }

  // Pick and errors are declared before the menu because members are built in this order and the
  // menu's constructor takes both.
  MenuPick pick;
  std::ostringstream errors;
  PullDownMenu menu{console, pick, errors};
  bool quit = false;
  std::vector<MenuPick> seen;
};

struct NavCase {
  const char* name;
  std::vector<Key> keys;
  int menu, item;  // what the hook sees afterwards (item 0: bar idle)
};

TEST_F(PullDownMenuTest, KeyTableOfIdleBarAndPulledMenu) {
  const Key a = Key::ch('a'), b = Key::ch('b'), d = Key::ch('D');
  // Menu 1 has two items and menu 3 has one, which gives the wrap cases: Down three times goes 1,
  // 2, 1, and Left from menu 1 lands on 3. Each menu remembers its own item: Down, Down, Right,
  // Left leaves menu 1 on item 2 and comes back to it.
  const NavCase cases[] = {
      {"start idle on menu 1", {}, 1, 0},
      {"right", {keys::kRight}, 2, 0},
      {"left wraps to last", {keys::kLeft}, 3, 0},
      {"right wraps to first", {keys::kRight, keys::kRight, keys::kRight}, 1, 0},
      {"end then home", {keys::kEnd}, 3, 0},
      {"home", {keys::kEnd, keys::kHome}, 1, 0},
      {"up on idle bar does nothing", {keys::kUp}, 1, 0},
      {"escape on idle bar does nothing", {keys::kEscape}, 1, 0},
      {"enter pulls down", {keys::kEnter}, 1, 1},
      {"down pulls down", {keys::kDown}, 1, 1},
      {"down moves", {keys::kDown, keys::kDown}, 1, 2},
      {"down wraps to item 1", {keys::kDown, keys::kDown, keys::kDown}, 1, 1},
      {"up wraps to last", {keys::kDown, keys::kUp}, 1, 2},
      {"end and home on items", {keys::kDown, keys::kEnd}, 1, 2},
      {"home on items", {keys::kDown, keys::kEnd, keys::kHome}, 1, 1},
      {"escape closes", {keys::kDown, keys::kEscape}, 1, 0},
      {"right pulled stays pulled", {keys::kDown, keys::kRight}, 2, 1},
      {"left pulled wraps", {keys::kDown, keys::kLeft}, 3, 1},
      {"lower-case hot key of a title", {b}, 2, 1},
      {"hot key of the current menu does nothing", {d}, 1, 0},
      {"alt letter on idle bar", {altLetter('H')}, 3, 1},
      {"alt letter of current menu does nothing", {altLetter('D')}, 1, 0},
      {"alt letter switches pulled menu", {keys::kDown, altLetter('B')}, 2, 1},
      {"letter without item does nothing", {keys::kDown, Key::ch('Z')}, 1, 1},
      {"other keys only reach the hook", {keys::kF2, Key::ch('+')}, 1, 0},
      {"remembered item after escape", {keys::kDown, keys::kDown, keys::kEscape, keys::kDown}, 1, 2},
      {"remembered item after switching", {keys::kDown, keys::kDown, keys::kRight, keys::kLeft}, 1, 2},
      {"hot key letters of items do not pull down", {a}, 1, 0},
  };
  for (const NavCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pick and a new menu for each case, so no remembered item reaches the next one. The
    // untouched pick starts on menu 1 with the bar idle.
    MenuPick local;
    std::ostringstream err;
    PullDownMenu m{console, local, err};
    bool q = false;
    MenuPick at{};
    m.setCommandHook([&](Key key, int mm, int item) {
      at = {mm, item};
      if (key == keys::kF9) q = true;
    });
    for (Key k : c.keys) backend.key(k);
    backend.key(keys::kF9);
    EXPECT_FALSE(m.runMenu(kSmall, q));
    EXPECT_EQ(at.currentMenu, c.menu);
    EXPECT_EQ(at.currentItem, c.item);
    // The caller's pick follows the navigation even when the run ends by the flag and nothing was
    // chosen.
    EXPECT_EQ(local.currentMenu, c.menu);
    EXPECT_EQ(local.currentItem, c.item);
    EXPECT_EQ(console.windowDepth(), c.item == 0 ? 0 : 1);
    // A run that ends by the flag leaves its menu on the shared console; left open, it would add
    // to the window depth in the next case.
    m.closePulledMenu();
    EXPECT_TRUE(backend.scriptEmpty());
  }
}

struct ChoiceCase {
  const char* name;
  std::vector<Key> keys;
  int menu, item;
};

TEST_F(PullDownMenuTest, ChoosingItems) {
  // None of these scripts has an F9: the choice itself ends the run. In the last case End goes to
  // menu 3, Enter pulls it down, and Up wraps from its only item to the same item.
  const ChoiceCase cases[] = {
      {"enter on highlighted", {keys::kDown, keys::kEnter}, 1, 1},
      {"letter of item", {keys::kDown, Key::ch('s')}, 1, 2},
      {"shared letter selects the first", {Key::ch('B'), Key::ch('K')}, 2, 1},
      {"letter in the middle of the text", {Key::ch('B'), Key::ch('E')}, 2, 2},
      {"enter after wrap", {keys::kEnd, keys::kEnter, keys::kUp, keys::kEnter}, 3, 1},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuPick local;
    std::ostringstream err;
    PullDownMenu m{console, local, err};
    bool q = false;
    for (Key k : c.keys) backend.key(k);
    EXPECT_TRUE(m.runMenu(kSmall, q));
    EXPECT_EQ(local.currentMenu, c.menu);
    EXPECT_EQ(local.currentItem, c.item);
    EXPECT_TRUE(m.isPulled());  // the menu stays down during the command
    m.closePulledMenu();
    EXPECT_EQ(console.windowDepth(), 0);
  }
}

TEST_F(PullDownMenuTest, NextRunShowsTheChosenItemAgain) {
  backend.keys({keys::kDown, keys::kDown, keys::kEnter});
  ASSERT_TRUE(menu.runMenu(kSmall, quit));
  EXPECT_EQ(pick.currentItem, 2);
  // The command closed the menu; the next run pulls it down again.
  menu.closePulledMenu();
  // Closing between runs leaves the pick alone, and that is how the next run knows which item to
  // show. Closing from the hook during a run sets the item to 0 instead.
  EXPECT_EQ(pick.currentItem, 2);
  MenuPick at = runUntilF9({});
  EXPECT_EQ(at.currentMenu, 1);
  EXPECT_EQ(at.currentItem, 2);
  EXPECT_TRUE(menu.isPulled());
  // A run with item 0 starts on the idle bar.
  menu.closePulledMenu();
  // The caller may write the pick between runs to choose where the next one starts; item 0 asks
  // for the idle bar on that menu.
  pick = MenuPick{2, 0};
  at = runUntilF9({});
  EXPECT_EQ(at.currentMenu, 2);
  EXPECT_EQ(at.currentItem, 0);
}

TEST_F(PullDownMenuTest, RememberedItemOutOfRangeFallsBackToItemOne) {
  pick = MenuPick{3, 9};  // menu 3 has one item
  const MenuPick at = runUntilF9({});
  EXPECT_EQ(at.currentMenu, 3);
  // The fallback is item 1 and not 0, so the menu still comes up pulled down.
  EXPECT_EQ(at.currentItem, 1);
}

TEST_F(PullDownMenuTest, DrawsBarAndPulledWindow) {
  paintBackground();
  const auto before = snapshot();
  // B pulls menu 2 down on "Kopieren" and Down moves to "Einfügen", so one item is seen plain and
  // the other highlighted.
  backend.key(Key::ch('B'));
  backend.key(keys::kDown);
  backend.key(keys::kF9);
  // At F9 the hook looks at the screen.
  std::string bar, itemRow1, itemRow2, bottom;
  std::uint8_t hotAttr = 0, selAttr = 0, shadowAttr = 0;
  menu.settings().shadow = true;
  // Replaces the fixture's hook, so it has to set quit itself. The screen is read here while the
  // run is still going on.
  menu.setCommandHook([&](Key key, int, int) {
    if (key != keys::kF9) return;
    bar = text(1, 1, 30);
    itemRow1 = text(9, 3, 12);
    itemRow2 = text(9, 4, 12);
    // The frame starts one column left of the title, at 9. The top border is row 2, the four items
    // take rows 3 to 6 and the bottom border is row 7.
    bottom = text(9, 7, 12);
    hotAttr = attrAt(11, 3);   // the K of "Kopieren", not highlighted
    // Column 11 holds the E, which as the hot key has a colour of its own; column 12 shows the
    // plain highlight.
    selAttr = attrAt(12, 4);   // inside the highlighted "Einfügen"
    // The frame ends in column 20, so 21 is the first column of the shadow.
    shadowAttr = attrAt(21, 4);
    quit = true;
  });
  EXPECT_FALSE(menu.runMenu(kSmall, quit));
  EXPECT_EQ(bar, "  Datei   Bearbeiten   Hilfe  ");
  // Window under " Bearbeiten " (title at column 10), items padded to "Einfügen".
  EXPECT_EQ(itemRow1, "\xb3 Kopieren \xb3");
  EXPECT_EQ(itemRow2, "\xb3 Einf\x81gen \xb3");
  EXPECT_EQ(bottom, "\xc0" + std::string(10, '\xc4') + "\xd9");
  const PullDownSettings& s = menu.settings();
  EXPECT_EQ(hotAttr, s.hotKeyAttr);
  EXPECT_EQ(selAttr, s.selectedAttr);
  EXPECT_EQ(shadowAttr, 8);
  // Closing restores the screen beneath exactly (the bar row aside).
  menu.closePulledMenu();
  const auto after = snapshot();
  // The first 80 cells are row 1, where the bar stays after the menu is closed; comparison starts
  // with row 2.
  for (std::size_t i = 80; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]) << "cell " << i;
}

TEST_F(PullDownMenuTest, HookRunsBeforeInterpretationWithUpperCasedKey) {
  std::vector<Key> keysSeen;
  menu.setCommandHook([&](Key key, int, int) {
    keysSeen.push_back(key);
    if (key == keys::kF9) quit = true;
  });
  backend.keys({Key::ch('b'), keys::kF9});
  menu.runMenu(kSmall, quit);
  ASSERT_EQ(keysSeen.size(), 2u);
  // Letters are turned to upper case before the hook is called, so a hook has to compare with
  // capitals.
  EXPECT_EQ(keysSeen[0], Key::ch('B'));
}

TEST_F(PullDownMenuTest, EndWithPickReturnsAsIfChosen) {
  menu.setCommandHook([&](Key key, int, int) {
    if (key == keys::kF3) menu.endWithPick(1, 1);
  });
  // End goes to menu 3 and Down pulls it down, so the pick set at F3 differs from the menu then
  // open.
  backend.keys({keys::kEnd, keys::kDown, keys::kF3});
  EXPECT_TRUE(menu.runMenu(kSmall, quit));
  EXPECT_EQ(pick.currentMenu, 1);
  EXPECT_EQ(pick.currentItem, 1);
  // Unlike an item chosen by key, which leaves its menu down during the command, ending from the
  // hook closes the menu.
  EXPECT_FALSE(menu.isPulled());
  EXPECT_EQ(console.windowDepth(), 0);
  // The bar highlights menu 1 again.
  EXPECT_EQ(attrAt(2, 1), menu.settings().selectedAttr);
  // The next run shows menu 1 pulled down on item 1.
  menu.setCommandHook([&](Key key, int m, int item) {
    // The earlier hook of this test recorded nothing. Without this push the helper would call
    // back() on an empty vector.
    seen.push_back({m, item});
    if (key == keys::kF9) quit = true;
  });
  const MenuPick at = runUntilF9({});
  EXPECT_EQ(at.currentMenu, 1);
  EXPECT_EQ(at.currentItem, 1);
}

TEST_F(PullDownMenuTest, HideAroundClosesAndReopens) {
  int depthInside = -1;
  std::string beneath;
  menu.setCommandHook([&](Key key, int, int) {
    if (key == keys::kF5) {
      // The menu is closed before the function runs and pulled down again after it, so the new
      // window saves the changed background. Had the menu stayed open, the text would land on the
      // window and closing would bring the old cells back.
      menu.hideAround([&] {
        depthInside = console.windowDepth();
        console.writeAbs(1, 3, "FORM", 7);  // redraws what lies beneath
      });
    }
    if (key == keys::kF9) quit = true;
  });
  backend.keys({keys::kDown, keys::kDown, keys::kF5, keys::kF9});
  menu.runMenu(kSmall, quit);
  EXPECT_EQ(depthInside, 0);
  EXPECT_TRUE(menu.isPulled());
  // The highlight comes back on item 2, where it was before the menu was hidden.
  EXPECT_EQ(pick.currentItem, 2);
  menu.closePulledMenu();
  EXPECT_EQ(text(1, 3, 4), "FORM");  // the redraw survived the reopened menu
}

TEST_F(PullDownMenuTest, HideAroundOnIdleBarJustRuns) {
  bool ran = false;
  // Called with no run started and no menu down: the function still runs, and nothing is pulled
  // down afterwards.
  menu.hideAround([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(menu.isPulled());
}

TEST_F(PullDownMenuTest, ClosePulledMenuFromHookLeavesBarIdle) {
  menu.setCommandHook([&](Key key, int m, int item) {
    seen.push_back({m, item});
    if (key == keys::kF5) menu.closePulledMenu();
    if (key == keys::kF9) quit = true;
  });
  // Down pulls menu 1 down on item 1, the hook closes it at F5, and at F9 the same run reports
  // item 0.
  const MenuPick at = runUntilF9({keys::kDown, keys::kF5});
  EXPECT_EQ(at.currentItem, 0);
  EXPECT_EQ(console.windowDepth(), 0);
}

TEST_F(PullDownMenuTest, QuitFlagEndsTheRunBeforeTheKeyIsInterpreted) {
  menu.setCommandHook([&](Key key, int, int) {
    // Enter on the idle bar would pull the menu down. The flag is looked at between the hook and
    // the interpretation, so the key has no further effect.
    if (key == keys::kEnter) quit = true;
  });
  backend.keys({keys::kEnter});
  EXPECT_FALSE(menu.runMenu(kSmall, quit));
  EXPECT_FALSE(menu.isPulled());
}

TEST_F(PullDownMenuTest, EscapeMayEndTheIdleBarWhenSet) {
  menu.settings().escapeEndsIdleBar = true;
  // The first Escape closes the menu and the second ends the run. It returns false with quit still
  // false, so a caller using this setting cannot take a false result as proof that the flag was
  // set.
  backend.keys({keys::kDown, keys::kEscape, keys::kEscape});
  EXPECT_FALSE(menu.runMenu(kSmall, quit));
  EXPECT_TRUE(backend.scriptEmpty());
}

TEST_F(PullDownMenuTest, MouseReferenceResetBeforeEveryKey) {
  backend.mouse = true;
  runUntilF9({keys::kDown, keys::kUp, keys::kRight});
  // Three scripted keys and F9 make four waits, with one reset for each.
  EXPECT_EQ(backend.mouseResets, 4);
}

TEST_F(PullDownMenuTest, RedrawBarShowsChangedTexts) {
  // A copy that can be changed while the menu runs on it. The redraw reads it again, so the
  // running menu works on the caller's definition, which must live as long as the run.
  MenuDefinition def = kSmall;
  menu.setCommandHook([&](Key key, int, int) {
    if (key == keys::kF5) {
      def[2] = "Speichern unter";
      menu.redrawBar();
    }
    if (key == keys::kF9) quit = true;
  });
  backend.keys({keys::kDown, keys::kF5, keys::kF9});
  menu.runMenu(def, quit);
  // Entry 2 of the definition is item 2 of menu 1, in row 4. The frame is column 1 and a blank
  // column 2, so the text starts in column 3.
  EXPECT_EQ(text(3, 4, 15), "Speichern unter");
  // The pulled window is replaced by one for the longer text, not covered by a second window.
  EXPECT_EQ(console.windowDepth(), 1);
}

TEST_F(PullDownMenuTest, ScriptRunsOutClearly) {
  // With nothing queued and no flag set the menu goes on waiting; the back end throws instead of
  // letting the test hang.
  EXPECT_THROW(menu.runMenu(kSmall, quit), ScriptExhausted);
}

struct ErrorCase {
  const char* name;
  MenuDefinition def;
  int rule;
};

TEST_F(PullDownMenuTest, InvalidDefinitionsEndTheProgram) {
  // Each of these goes just past a limit: nine menus where eight are allowed, 18 items where 17
  // are.
  MenuDefinition nineMenus, eighteenItems = {"\\ A "}, longTitles;
  for (int i = 0; i < 9; ++i) nineMenus.push_back("\\M");
  for (int i = 0; i < 18; ++i) eighteenItems.push_back("Item");
  eighteenItems.push_back("\\ B ");
  // With a gap of one after each title the bar reaches 1 + 2 + 41 + 39 - 1 = 82, past the 80
  // columns.
  longTitles = {"\\" + std::string(40, 'T'), "\\" + std::string(38, 'U'), "\\\\"};
  const ErrorCase cases[] = {
      {"first entry no title", {"Item", "\\ A ", "\\ B ", "\\\\"}, 1},
      {"title too short", {"\\ A ", "\\", "\\\\"}, 2},
      {"nine menus", nineMenus, 3},
      {"eighteen items", eighteenItems, 4},
      {"no menu", {"\\\\"}, 5},
      {"empty definition", {}, 5},
      {"one menu", {"\\ A ", "x", "\\\\"}, 6},
      {"bar too wide", longTitles, 7},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuPick local;
    std::ostringstream err;
    PullDownMenu m{console, local, err};
    bool q = false;
    // The program end arrives as an exception, which lets the loop go on to the next case. The
    // status is 0 even for these errors; only the number written to the stream tells the rules
    // apart.
    try {
      m.runMenu(c.def, q);
      ADD_FAILURE() << "no ProgramExit";
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(err.str(), "PullDown-Error " + std::to_string(c.rule) + "\n");
  }
}

TEST_F(PullDownMenuTest, LimitsThemselvesAreValid) {
  MenuDefinition def = {"\\ A "};
  // Each count is the largest allowed: 17 items in the first menu, and seven more titles for eight
  // menus in all. A result of 0 means that no rule is broken.
  for (int i = 0; i < 17; ++i) def.push_back("Item");
  for (int i = 0; i < 7; ++i) def.push_back("\\M");
  def.push_back("\\\\");
  std::vector<Menu> menus;
  EXPECT_EQ(parseMenuDefinition(def, menus), 0);
  EXPECT_EQ(menus.size(), 8u);
  EXPECT_EQ(menus[0].items.size(), 17u);
  // Two-character title and no end marker are fine too.
  EXPECT_EQ(parseMenuDefinition({"\\A", "x", "\\B"}, menus), 0);
}

TEST_F(PullDownMenuTest, BarExtentIsKeptInEightBits) {
  std::vector<Menu> menus(8, Menu{std::string(29, 'T'), {}});
  // Start column 1, plus 2, plus eight titles of 29 with a gap of one, less 1, gives 242, which
  // still fits in eight bits. Starting at 30 gives 271, which comes back as 271 - 256 = 15.
  EXPECT_EQ(barExtent(menus, 1, 1), 1 + 2 + 8 * 30 - 1);
  EXPECT_EQ(barExtent(menus, 30, 1), (30 + 2 + 8 * 30 - 1) % 256);
}

TEST_F(PullDownMenuTest, RealTreeHotKeysAndShape) {
  const MenuDefinition def = realTree();
  std::vector<Menu> menus;
  ASSERT_EQ(parseMenuDefinition(def, menus), 0);
  EXPECT_EQ(barExtent(menus, 1, 1), 68);
  // Two strings for each menu: the title's letter, then one letter per item. The blank in the last
  // string holds the place of "datencache", so the letters after it keep their item numbers.
  const std::vector<std::string> hot = {
      "D", "ANDLUHKSE", "K", "ENLWDMS", "F", "XITZVUEKL", "M", "MKITZANVSLD", "A", "KLALM",
      "S", "PHFONMUCT DSKI"};
  ASSERT_EQ(menus.size(), 6u);
  for (std::size_t m = 0; m < menus.size(); ++m) {
    SCOPED_TRACE(menus[m].title);
    EXPECT_EQ(std::string(1, hotKeyOf(menus[m].title)), hot[2 * m]);
    std::string items;
    // An item without a hot key yields 0, which is turned into a blank to match the table.
    for (const std::string& item : menus[m].items) items.push_back(hotKeyOf(item) ? hotKeyOf(item) : ' ');
    EXPECT_EQ(items, hot[2 * m + 1]);
  }
}

TEST_F(PullDownMenuTest, RealTreeLettersChooseTheFirstSharingItem) {
  const MenuDefinition def = realTree();
  struct Case {
    Key menuKey;
    char letter;
    int menu, item;
  };
  // Only the first capital counts, so S in menu 6 passes over "sCreen Save", whose letter is C,
  // and reaches "Steuercodes" as item 12.
  const Case cases[] = {
      {altLetter('A'), 'L', 5, 2},   // "Liste:markierte Karten" is reached by arrows only
      {altLetter('S'), 'D', 6, 11},  // "datencache" has no hot key: D is "Drucker"
      {altLetter('S'), 'S', 6, 12},
      {altLetter('F'), 'x', 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    MenuPick local;
    std::ostringstream err;
    PullDownMenu m{console, local, err};
    bool q = false;
    // The Alt letter pulls the menu down on the idle bar and the second letter chooses at once,
    // without Enter.
    backend.keys({c.menuKey, Key::ch(static_cast<std::uint8_t>(c.letter))});
    EXPECT_TRUE(m.runMenu(def, q));
    EXPECT_EQ(local.currentMenu, c.menu);
    EXPECT_EQ(local.currentItem, c.item);
    m.closePulledMenu();
  }
}

// The mouse on the menu of kSmall: titles " Datei " in columns 2-8,
// " Bearbeiten " 10-21, " Hilfe " 23-29; menu 1 pulled down is the window
// of columns 1-13, rows 2-5, its items in rows 3 and 4.
TEST_F(PullDownMenuTest, ClicksOnTitlesAndItems) {
  struct ClickCase {
    const char* name;
    std::vector<std::pair<int, int>> clicks;  // (col, row) of left clicks
    int menu, item;                           // the hook's view at F9
  };
  // Clicks act in order. In the second case column 23 pulls menu 3 down and column 29, on the same
  // title, closes it again. In the frame case neither the left border nor the top border changes
  // anything, so item 1 stays highlighted.
  const ClickCase cases[] = {
      {"a title pulls its menu down", {{12, 1}}, 2, 1},
      {"the first and last cell of a title", {{23, 1}, {29, 1}}, 3, 0},
      {"the title of the menu down closes it", {{3, 1}, {8, 1}}, 1, 0},
      {"another title switches", {{3, 1}, {25, 1}}, 3, 1},
      {"the gap between titles is outside", {{3, 1}, {9, 1}}, 1, 0},
      {"beside a menu closes it", {{3, 1}, {40, 12}}, 1, 0},
      {"the frame of a menu does nothing", {{3, 1}, {1, 3}, {5, 2}}, 1, 1},
      {"outside with the bar idle does nothing", {{40, 12}, {60, 1}}, 1, 0},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuPick local;
    std::ostringstream err;
    PullDownMenu m{console, local, err};
    bool q = false;
    MenuPick at{};
    m.setCommandHook([&](Key key, int mm, int item) {
      if (key == keys::kF9) {
        at = MenuPick{mm, item};
        q = true;
      }
    });
    for (const auto& [col, row] : c.clicks) backend.click(col, row);
    backend.key(keys::kF9);
    EXPECT_FALSE(m.runMenu(kSmall, q));
    EXPECT_EQ(at.currentMenu, c.menu);
    EXPECT_EQ(at.currentItem, c.item);
    m.closePulledMenu();
  }

  // A click on an item chooses it: runMenu returns with the pick.
  backend.click(3, 1);
  // Row 4 is the second item of menu 1. The click both highlights and chooses it, with no Enter.
  backend.click(6, 4);
  EXPECT_TRUE(menu.runMenu(kSmall, quit));
  EXPECT_EQ(pick.currentMenu, 1);
  EXPECT_EQ(pick.currentItem, 2);
  EXPECT_EQ(backend.beeps, 0);

  // A double click on an item chooses it once: its second press reaches
  // the menu pulled down again after the command and is passed over; a
  // click after the double-click time chooses it again.
  platform.advance(1000);
  // The pause before this keeps the press from being paired with the earlier click on the same
  // cell. The pick still names menu 1, so no click on the title is needed.
  backend.click(6, 4);
  EXPECT_TRUE(menu.runMenu(kSmall, quit));
  // A flag of its own, so that the fixture's quit stays false for the last run of this test.
  bool stop = false;
  menu.setCommandHook([&](Key key, int, int) {
    if (key == keys::kF9) stop = true;
  });
  backend.click(6, 4);
  backend.key(keys::kF9);
  // False shows that the second press chose nothing: had it counted, the run would have returned
  // true with F9 still unread.
  EXPECT_FALSE(menu.runMenu(kSmall, stop));
  EXPECT_TRUE(menu.isPulled());
  platform.advance(401);
  backend.click(6, 4);
  EXPECT_TRUE(menu.runMenu(kSmall, quit));
  EXPECT_EQ(pick.currentItem, 2);
}

TEST_F(PullDownMenuTest, ClicksOffTheMenuGoToTheClickHookFirst) {
  std::vector<std::pair<MouseEvent, int>> offered;  // the event and the item seen
  menu.setClickHook([&](const MouseEvent& e, int, int item) {
    // Releases may be offered as well; only presses are kept, so each click counts once.
    if (e.press) offered.emplace_back(e, item);
    return e.row == 25;  // the hook takes clicks on the last row
  });
  backend.click(3, 1);    // pulls menu 1 down: not offered
  backend.click(40, 25);  // taken by the hook: the menu stays down
  backend.click(6, 3);    // an item: chosen, not offered
  EXPECT_TRUE(menu.runMenu(kSmall, quit));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].first, (MouseEvent{MouseButton::Left, true, 40, 25}));
  EXPECT_EQ(offered[0].second, 1);  // with menu 1 down, item 1 highlighted
  EXPECT_EQ(pick.currentItem, 1);

  // Not taken: the menu closes; the right button is Escape.
  menu.closePulledMenu();
  offered.clear();
  // The pick still holds item 1, so this run starts with menu 1 down and Down moves to item 2. The
  // left click is refused by the hook and closes the menu, the next Down pulls it down again, and
  // the right click closes it as Escape.
  backend.keys({keys::kDown});
  backend.click(40, 12);
  backend.key(keys::kDown);
  backend.click(40, 12, MouseButton::Right);
  bool quitFlag = false;
  menu.setCommandHook([&](Key key, int, int) {
    if (key == keys::kF9) quitFlag = true;
  });
  backend.key(keys::kF9);
  EXPECT_FALSE(menu.runMenu(kSmall, quitFlag));
  EXPECT_FALSE(menu.isPulled());
  EXPECT_EQ(offered.size(), 1u);  // the right press is Escape, a key
}

TEST_F(PullDownMenuTest, ColoursFromThePullDownPair) {
  // A highlighted item swaps the pair 0, 7 to 7, 0. The hot key colour 4 takes the first place in
  // both, giving 4, 7 and 4, 0.
  const PullDownSettings s = pullDownColours(PullDownSettings{}, 0, 7, 4);
  EXPECT_EQ(s.normalAttr, makeAttr(0, 7));
  EXPECT_EQ(s.hotKeyAttr, makeAttr(4, 7));
  EXPECT_EQ(s.selectedAttr, makeAttr(7, 0));
  EXPECT_EQ(s.selectedHotKeyAttr, makeAttr(4, 0));
}

}  // namespace
}  // namespace plattero::toolkit
