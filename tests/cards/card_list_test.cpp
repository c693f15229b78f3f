// The two card lists as scenarios on the test back end: what the page shows
// at each key, the card made current on leaving, and the marks in the
// records and in the mark file.
#include "cards/card_list.h"

#include <gtest/gtest.h>

#include "cards/marks.h"
#include "list_app.h"

namespace plattero::cards {
namespace {

using shell::CardSet;
using testing::ListApp;
using testing::ListView;
using toolkit::Key;
namespace keys = toolkit::keys;
using VS = std::vector<std::string>;

Key ch(char c) { return Key::ch(static_cast<std::uint8_t>(c)); }

void runList(ListApp& app, CardSet set) { app.ctx.commands.cardList(app.ctx, set); }

CardLists& lists(ListApp& app) { return app.module->lists; }

// One expected view: the first and last key on the page, the bar, banners.
struct Page {
  std::string first;
  std::string last;
  int bar;
  bool startBanner;
  bool endBanner;
};

void expectPage(const ListView& v, const Page& p, const std::string& what) {
  EXPECT_TRUE(v.open) << what;
  EXPECT_EQ(v.first(), p.first) << what;
  EXPECT_EQ(v.last(), p.last) << what;
  EXPECT_EQ(v.bar, p.bar) << what;
  EXPECT_EQ(v.startBanner, p.startBanner) << what;
  EXPECT_EQ(v.endBanner, p.endBanner) << what;
}

// Paging through files of 0 to 33 cards: opening, End, PgUp, PgDn, Home,
// sixteen times Down, then Enter.
TEST(CardList, PagingAtTheEdges) {
  struct Case {
    int cards;
    Page open, end, pgUp, pgDn, home, downs;
    std::string current;  // after Enter
    std::string topKey;   // listTopKey after leaving
  };
  const Case cases[] = {
      {0,
       {"", "", 1, false, false},
       {"", "", 1, false, true},
       {"", "", 1, true, false},
       {"", "", 1, false, true},
       {"", "", 1, true, false},
       {"", "", 1, false, true},
       "",
       ""},
      {1,
       {"K01", "K01", 1, true, false},
       {"K01", "K01", 1, false, true},
       {"K01", "K01", 1, true, false},
       {"K01", "K01", 1, false, true},
       {"K01", "K01", 1, true, false},
       {"K01", "K01", 1, false, true},
       "K01",
       "K01"},
      {5,
       {"K01", "K05", 1, true, false},
       {"K01", "K05", 5, false, true},
       {"K01", "K05", 1, true, false},
       {"K01", "K05", 5, false, true},
       {"K01", "K05", 1, true, false},
       {"K01", "K05", 5, false, true},
       "K05",
       "K01"},
      {16,
       {"K01", "K16", 1, false, false},
       {"K01", "K16", 16, false, true},
       {"K01", "K16", 1, true, false},
       {"K01", "K16", 16, false, true},
       {"K01", "K16", 1, true, false},
       {"K01", "K16", 16, false, true},
       "K16",
       "K01"},
      {17,
       {"K01", "K16", 1, false, false},
       {"K02", "K17", 16, false, true},
       {"K01", "K16", 1, true, false},
       {"K02", "K17", 16, false, true},
       {"K01", "K16", 1, true, false},
       {"K02", "K17", 16, false, false},
       "K17",
       "K02"},
      {33,
       {"K01", "K16", 1, false, false},
       {"K18", "K33", 16, false, true},
       {"K02", "K17", 16, false, false},
       {"K18", "K33", 16, false, false},
       {"K01", "K16", 1, true, false},
       {"K02", "K17", 16, false, false},
       "K17",
       "K02"},
  };
  for (const Case& c : cases) {
    ListApp app;
    app.open(ListApp::numbered(c.cards));
    app.watch();
    app.backend.keys({keys::kEnd, keys::kPgUp, keys::kPgDn, keys::kHome});
    for (int i = 0; i < 16; ++i) app.backend.key(keys::kDown);
    app.backend.key(keys::kEnter);
    runList(app, CardSet::All);
    const std::string n = std::to_string(c.cards) + " cards, ";
    ASSERT_EQ(app.views.size(), 21u) << n;
    expectPage(app.views[0], c.open, n + "opened");
    expectPage(app.views[1], c.end, n + "End");
    expectPage(app.views[2], c.pgUp, n + "PgUp");
    expectPage(app.views[3], c.pgDn, n + "PgDn");
    expectPage(app.views[4], c.home, n + "Home");
    expectPage(app.views[20], c.downs, n + "16 x Down");
    for (const ListView& v : app.views) {
      EXPECT_EQ(v.keys.size(), static_cast<std::size_t>(std::min(c.cards, 16))) << n;
      EXPECT_GE(v.bar, 1) << n;
      EXPECT_LE(v.bar, std::max<int>(1, static_cast<int>(v.keys.size()))) << n;
    }
    EXPECT_EQ(app.currentKey(), c.current) << n;
    EXPECT_EQ(lists(app).all.listTopKey, c.topKey) << n;
    if (c.cards > 0) {
      EXPECT_TRUE(app.indexOnCurrent()) << n;
    }
    EXPECT_FALSE(app.view().open) << n;
  }
}

TEST(CardList, ReopensOnThePageItWasLeftWithTheBarOnTop) {
  ListApp app;
  app.open(ListApp::numbered(40));
  app.backend.keys({keys::kPgDn, keys::kDown, keys::kDown, keys::kEscape});
  runList(app, CardSet::All);
  EXPECT_EQ(app.currentKey(), "K19");  // Escape takes the highlighted card too
  EXPECT_TRUE(app.indexOnCurrent());
  EXPECT_EQ(app.text(19, 4, 4), "K19 ");  // and shows it in the form
  app.ctx.commands.showNextCard(app.ctx);
  app.watch();
  app.backend.key(keys::kEnter);
  runList(app, CardSet::All);
  expectPage(app.views.at(0), {"K17", "K32", 1, false, false}, "reopened");
  EXPECT_EQ(app.currentKey(), "K17");
  // A top key whose card is gone falls back to the first card.
  std::string gone = "K17";
  app.ctx.engine.DeleteCard(app.ctx.WorkCardFile, gone);
  app.views.clear();
  app.backend.key(keys::kEnter);
  runList(app, CardSet::All);
  expectPage(app.views.at(0), {"K01", "K16", 1, false, false}, "top card deleted");
}

TEST(CardList, QuickSearchGoesToTheFirstKeyAtOrAfterTheTypedText) {
  // 21 cards: Alpha, Beta, Gamma and 18 more after them.
  VS cardKeys = {"Alpha", "Beta", "Gamma"};
  for (const std::string& k : ListApp::numbered(18, "Z")) cardKeys.push_back(k);
  ListApp app;
  app.open(cardKeys);
  app.watch();
  app.backend.keys(
      {ch('B'), ch('e'), ch('x'), ch('G'), keys::kBackspace, ch('G'), ch('b'), keys::kEnter});
  const int beepsBefore = app.backend.beeps;
  runList(app, CardSet::All);
  ASSERT_EQ(app.views.size(), 8u);
  EXPECT_EQ(app.views[1].first(), "Beta");
  EXPECT_EQ(app.views[1].foot, "B*");
  EXPECT_EQ(app.views[2].foot, "Be*");
  // "Bex": the first key from it on is Gamma, which does not hold it.
  EXPECT_EQ(app.views[3].first(), "Beta");
  EXPECT_EQ(app.views[3].foot, "Be*");
  EXPECT_EQ(app.views[4].foot, "Be*");                 // "BeG" finds nothing either
  EXPECT_EQ(app.views[5].foot.substr(0, 5), "[Up,D");  // Backspace empties the text
  EXPECT_EQ(app.views[6].first(), "Gamma");
  EXPECT_EQ(app.views[6].bar, 1);
  // Lower case sorts after all capitals: "Gb" finds nothing.
  EXPECT_EQ(app.views[7].foot, "G*");
  EXPECT_EQ(app.backend.beeps - beepsBefore, 3);
  EXPECT_EQ(app.currentKey(), "Gamma");

  // With 20 cards typing does nothing.
  ListApp small;
  small.open(ListApp::numbered(20));
  small.watch();
  small.backend.keys({ch('K'), ch('1'), keys::kEnter});
  runList(small, CardSet::All);
  EXPECT_EQ(small.views[2].first(), "K01");
  EXPECT_EQ(small.views[2].foot.substr(0, 5), "[Up,D");
  EXPECT_EQ(small.backend.beeps, 0);
}

// A blank is a character of the quick search like any other: "THE B"
// reaches "THE BAND", not a key after "THEB".
TEST(CardList, ABlankExtendsTheQuickSearch) {
  VS cardKeys = {"THE BAND", "THE BEATLES", "THEATRE"};
  for (const std::string& k : ListApp::numbered(18, "Z")) cardKeys.push_back(k);
  ListApp app;
  app.open(cardKeys);
  app.watch();
  app.backend.type("THE B");
  app.backend.key(keys::kEnter);
  runList(app, CardSet::All);
  ASSERT_EQ(app.views.size(), 6u);
  EXPECT_EQ(app.views[4].foot, "THE *");
  EXPECT_EQ(app.views[5].foot, "THE B*");
  EXPECT_EQ(app.views[5].highlighted(), "THE BAND");
  EXPECT_EQ(app.backend.beeps, 0);
  EXPECT_EQ(app.currentKey(), "THE BAND");
}

// The quick search holds at most 58 characters, the length of a key: in
// the list of marked cards the 59th beeps and the page stays where it is.
TEST(CardList, TheFiftyNinthQuickSearchCharacterInTheMarkedListBeeps) {
  const std::string longest(58, 'A');
  VS cardKeys = {longest, "B1"};
  for (const std::string& k : ListApp::numbered(19, "C")) cardKeys.push_back(k);
  ListApp app;
  app.open(cardKeys, {longest, "B1", "C05"});
  app.watch();
  app.backend.type(longest);
  app.backend.key(ch('A'));  // the 59th
  app.backend.key(keys::kEnter);
  runList(app, CardSet::Marked);
  ASSERT_EQ(app.views.size(), 60u);
  EXPECT_EQ(app.views[58].foot, longest + "*");
  EXPECT_EQ(app.views[58].highlighted(), longest);
  EXPECT_EQ(app.views[59].foot, longest + "*");
  EXPECT_EQ(app.views[59].keys, app.views[58].keys);
  EXPECT_EQ(app.views[59].highlighted(), longest);
  EXPECT_EQ(app.backend.beeps, 1);
  EXPECT_EQ(app.currentKey(), longest);
}

TEST(CardList, PlusAndMinusMarkTheHighlightedCard) {
  ListApp app;
  app.open(ListApp::numbered(5));
  app.watch();
  app.backend.keys(
      {keys::kDown, ch('+'), ch('+'), keys::kDown, ch('+'), ch('-'), keys::kUp, keys::kEnter});
  runList(app, CardSet::All);
  EXPECT_EQ(app.views[2].starred, (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  EXPECT_EQ(app.markFileOnDisk(), (VS{"K02"}));
  EXPECT_EQ(app.markOnDisk("K02"), "*");
  EXPECT_EQ(app.markOnDisk("K03"), " ");  // marked and unmarked again
  EXPECT_EQ(app.markOnDisk("K01"), "");
  EXPECT_EQ(app.currentKey(), "K02");
  EXPECT_EQ(app.ctx.state.CurrentCard.mark.str(), "*");
}

TEST(CardList, MinusInTheListOfMarkedCards) {
  ListApp app;
  app.open(ListApp::numbered(6), {"K02", "K04", "K06"});
  app.watch();
  // The bar on K04, "-": K06 moves up under the bar; "-" again: the bar
  // goes back to K02; "-" on the last one leaves the list on it.
  app.backend.keys({keys::kDown, ch('-'), ch('-'), ch('-')});
  runList(app, CardSet::Marked);
  ASSERT_EQ(app.views.size(), 4u);
  EXPECT_EQ(app.views[0].keys, (VS{"K02", "K04", "K06"}));
  EXPECT_EQ(app.views[2].keys, (VS{"K02", "K06"}));
  EXPECT_EQ(app.views[2].bar, 2);
  EXPECT_EQ(app.views[3].keys, (VS{"K02"}));
  EXPECT_EQ(app.views[3].bar, 1);
  EXPECT_FALSE(app.view().open);
  EXPECT_EQ(app.currentKey(), "K02");
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  EXPECT_EQ(app.markFileOnDisk(), VS{});
  for (const std::string k : {"K02", "K04", "K06"}) EXPECT_EQ(app.markOnDisk(k), " ") << k;
  EXPECT_TRUE(app.indexOnCurrent());

  // No marked card: no list.
  app.ok();
  runList(app, CardSet::Marked);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Es sind keine Karten markiert!");
}

TEST(CardList, QuickSearchInTheListOfMarkedCards) {
  ListApp app;
  app.open(ListApp::numbered(30), {"K05", "K12", "K20", "K21"});
  app.watch();
  // "K2" goes to K20, "K1" to K12. "K13": the first marked key from it on
  // is K20, which does not begin with it: the bar goes there and the "3" is
  // dropped without a beep. "Z": no marked key from it on, a beep.
  app.backend.keys({ch('K'), ch('2'), keys::kBackspace, ch('K'), ch('1'), ch('3'), keys::kBackspace,
                    ch('Z'), keys::kEnter});
  runList(app, CardSet::Marked);
  ASSERT_EQ(app.views.size(), 9u);
  // The four marked cards fill one page; the bar moves to the card found.
  EXPECT_EQ(app.views[2].keys, (VS{"K05", "K12", "K20", "K21"}));
  EXPECT_EQ(app.views[2].highlighted(), "K20");
  EXPECT_EQ(app.views[5].highlighted(), "K12");
  EXPECT_EQ(app.views[6].highlighted(), "K20");
  EXPECT_EQ(app.views[6].foot, "K1*");
  EXPECT_EQ(app.views[8].highlighted(), "K20");  // "Z" found nothing
  EXPECT_EQ(app.views[8].foot.substr(0, 5), "[Up,D");
  EXPECT_EQ(app.backend.beeps, 1);
  EXPECT_EQ(app.currentKey(), "K20");
}

// Shift-Up and Shift-Down, which the help names, Ctrl-Left and Ctrl-Right,
// and Ctrl-A and Ctrl-F (for a console without the other two) all jump.
TEST(CardList, ShiftAndCtrlArrowsJumpToTheMarkedCards) {
  struct Keys {
    const char* name;
    void (*press)(toolkit::TestBackend&, bool forward);
  };
  const Keys kinds[] = {
      {"Ctrl-Left/Right",
       [](toolkit::TestBackend& b, bool fwd) { b.key(fwd ? keys::kCtrlRight : keys::kCtrlLeft); }},
      {"Shift-Up/Down",
       [](toolkit::TestBackend& b, bool fwd) { b.shifted(fwd ? keys::kDown : keys::kUp); }},
      {"Ctrl-A/F", [](toolkit::TestBackend& b, bool fwd) { b.key(Key::ch(fwd ? 6 : 1)); }},
  };
  for (const Keys& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ListApp app;
    app.open(ListApp::numbered(40), {"K03", "K30"});
    app.watch();
    for (bool forward : {true, true, true, false}) kind.press(app.backend, forward);
    app.backend.key(keys::kEnter);
    runList(app, CardSet::All);
    EXPECT_EQ(app.views[1].first(), "K03");
    EXPECT_EQ(app.views[2].first(), "K25");  // K30 with the last 16 cards
    EXPECT_EQ(app.views[2].bar, 6);
    EXPECT_EQ(app.views[3].first(), "K25");  // no marked card after K30: a beep
    EXPECT_EQ(app.backend.beeps, 1);
    EXPECT_EQ(app.views[4].first(), "K03");
    EXPECT_EQ(app.currentKey(), "K03");
    EXPECT_TRUE(app.indexOnCurrent());
  }
}

// In the list of marked cards the next row is the next marked card:
// Shift-Down moves the bar as Down does; Ctrl-Right does nothing there.
TEST(CardList, ShiftArrowsInTheListOfMarkedCardsMoveTheBar) {
  ListApp app;
  app.open(ListApp::numbered(40), {"K03", "K07", "K30"});
  app.watch();
  app.backend.shifted(keys::kDown);
  app.backend.shifted(keys::kDown);
  app.backend.shifted(keys::kUp);
  app.backend.keys({keys::kCtrlRight, Key::ch(6), keys::kEnter});
  runList(app, CardSet::Marked);
  EXPECT_EQ(app.views[1].highlighted(), "K07");
  EXPECT_EQ(app.views[2].highlighted(), "K30");
  EXPECT_EQ(app.views[3].highlighted(), "K07");
  EXPECT_EQ(app.views[5].highlighted(), "K07");
  EXPECT_EQ(app.currentKey(), "K07");
}

// A mark key whose card is missing is never listed nor made current; it
// is removed from the mark file on the way.
TEST(CardList, StaleMarkKeysAreSkippedAndRemoved) {
  ListApp app;
  app.open(ListApp::numbered(5), {"K02", "K04"});
  app.addStaleMark("K03X");
  app.addStaleMark("K05X");
  EXPECT_EQ(app.ctx.state.MarkedCount, 4u);
  app.watch();
  app.backend.keys({keys::kDown, keys::kDown, keys::kEnd, keys::kEnter});
  runList(app, CardSet::Marked);
  EXPECT_EQ(app.views[0].keys, (VS{"K02", "K04"}));
  EXPECT_EQ(app.views[2].bar, 2);
  EXPECT_EQ(app.currentKey(), "K04");
  EXPECT_TRUE(app.indexOnCurrent());
  EXPECT_EQ(app.ctx.state.MarkedCount, 2u);
  EXPECT_EQ(app.markFileOnDisk(), (VS{"K02", "K04"}));

  // Only stale keys: the list does not open.
  ListApp lone;
  lone.open(ListApp::numbered(3));
  lone.addStaleMark("GONE");
  lone.watch();
  lone.ok();
  runList(lone, CardSet::Marked);
  EXPECT_EQ(lone.ctx.dialogs.messageBox.line(0), "Es sind keine Karten markiert!");
  for (const ListView& v : lone.views) EXPECT_FALSE(v.open);
  EXPECT_EQ(lone.ctx.state.MarkedCount, 0u);
  EXPECT_EQ(lone.markFileOnDisk(), VS{});
  EXPECT_EQ(lone.currentKey(), "K01");
}

TEST(CardList, HelpAndTheDebuggerKey) {
  ListApp app;
  app.open(ListApp::numbered(3));
  std::string currentAtDebugger;
  bool listClosed = false;
  app.ctx.commands.fileDebugger = [&](shell::AppContext& ctx) {
    currentAtDebugger = ctx.state.CurrentCard.matchCode.str();
    listClosed = !app.view().open;
  };
  app.backend.key(keys::kF1);
  app.ok();
  app.backend.keys({keys::kDown, ch('~')});
  runList(app, CardSet::All);
  const shell::MessageBox& box = app.ctx.dialogs.messageBox;
  EXPECT_EQ(box.line(0), "- Listenfunktionen -");
  EXPECT_EQ(box.line(2), "Oben  \x1E : Balken nach oben bewegen ");
  EXPECT_EQ(box.line(12), "Shift \x1E : vorherige markierte Karte");
  EXPECT_EQ(box.line(14), "A..Z    : Schnellsuche             ");
  EXPECT_EQ(box.shownLines(), 15);
  EXPECT_EQ(currentAtDebugger, "K02");
  EXPECT_TRUE(listClosed);
}

TEST(CardList, RowsAndWindowAsDrawn) {
  ListApp app;
  app.open({"ABBA", std::string(58, 'L')}, {"ABBA"});
  app.backend.key(keys::kEnter);
  bool checked = false;
  app.watch();
  auto tick = app.console.hooks().tick;
  app.console.hooks().tick = [&] {
    tick();
    if (checked) return;
    checked = true;
    const toolkit::Screen& s = app.console.screen();
    EXPECT_EQ(s.at(6, 3).ch, 218);  // single frame from column 6, row 3
    EXPECT_EQ(s.at(73, 23).ch, 217);
    EXPECT_EQ(app.text(7, 4, 65),
              "            Aufsteigend sortierte Karteikarten-Liste             ");
    // Two cards: the page could not be filled from before the first one.
    EXPECT_EQ(app.text(8, 5, 64),
              std::string(23, '\xC4') + " Anfang der Liste " + std::string(23, '\xC4'));
    // The highlighted row: "►", the row text, "◄", black on light grey.
    EXPECT_EQ(app.text(8, 6, 64), "\x10* ABBA" + std::string(56, ' ') + "\x11");
    EXPECT_EQ(s.at(8, 6).attr, toolkit::makeAttr(0, 7));
    EXPECT_EQ(s.at(71, 6).attr, toolkit::makeAttr(0, 7));
    // Another row: a blank, two blanks, the key filled up to 60, a blank.
    EXPECT_EQ(app.text(8, 7, 64), "   " + std::string(58, 'L') + "   ");
    EXPECT_EQ(s.at(8, 7).attr, app.ctx.settings.messages.attr());
    EXPECT_EQ(app.text(8, 22, 64), std::string(64, ' '));
    EXPECT_EQ(app.view().foot,
              "[Up,Down,PgUp,PgDn,Home,End]:Bl\x84ttern/Anfang/Ende  [+,-]:Auswahl  [ESC]:Abbruch");
  };
  runList(app, CardSet::All);
  EXPECT_TRUE(checked);
}

// The mouse on a list: list row r is screen row r + 5, the banner rows are
// rows 5 and 22. A click puts the bar on a filled row, a second click on
// the bar's row within the double-click time is Enter, the banner rows
// page, the wheel scrolls the page by three cards, the right button is
// Escape; anything else does nothing, without a beep.
TEST(CardList, ClicksAndTheWheel) {
  using toolkit::MouseButton;
  {
    ListApp app;
    app.open(ListApp::numbered(40));
    app.watch();
    app.backend.click(30, 8);  // row 3
    app.backend.idle(500);
    app.backend.click(30, 8);  // too late for a double click
    app.backend.click(5, 15);  // beside the window
    app.backend.click(30, 4);  // the title row
    app.backend.click(30, 8);  // the bar's row ...
    app.backend.click(60, 8);  // ... again, soon enough: Enter
    runList(app, CardSet::All);
    EXPECT_EQ(app.currentKey(), "K03");
    EXPECT_TRUE(app.indexOnCurrent());
    EXPECT_EQ(app.views.back().bar, 3);
    EXPECT_EQ(app.backend.beeps, 0);
  }
  {
    ListApp app;
    app.open(ListApp::numbered(40));
    app.watch();
    app.backend.click(30, 10);         // the bar on K05
    app.backend.wheel(30, 12, false);  // K04..K19, the bar still on K05
    app.backend.wheel(30, 12, false);  // K07..K22: K05 is gone, the bar on the top row
    app.backend.wheel(30, 12, true);   // K04..K19, the bar with its card K07
    app.backend.wheel(75, 12, true);   // beside the window: nothing
    app.backend.mouseEvent({MouseButton::Left, true, 30, 22});   // the end banner row: PgDn
    app.backend.mouseEvent({MouseButton::Left, true, 30, 5});    // the start banner row: PgUp
    app.backend.mouseEvent({MouseButton::Right, true, 30, 12});  // Escape
    runList(app, CardSet::All);
    std::vector<Page> pages;
    for (const ListView& v : app.views) {
      const Page p{v.first(), v.last(), v.bar, v.startBanner, v.endBanner};
      if (pages.empty() || pages.back().first != p.first || pages.back().bar != p.bar)
        pages.push_back(p);
    }
    ASSERT_EQ(pages.size(), 7u);
    expectPage(app.views.front(), {"K01", "K16", 1, false, false}, "opened");
    EXPECT_EQ(pages[1].bar, 5);
    EXPECT_EQ(pages[2].first, "K04");
    EXPECT_EQ(pages[2].bar, 2);
    EXPECT_EQ(pages[3].first, "K07");
    EXPECT_EQ(pages[3].bar, 1);
    EXPECT_EQ(pages[4].first, "K04");
    EXPECT_EQ(pages[4].bar, 4);
    EXPECT_EQ(pages[5].first, "K20");  // PgDn from K04..K19
    EXPECT_EQ(pages[6].first, "K04");  // and PgUp back
    EXPECT_EQ(app.currentKey(), "K07");
    EXPECT_EQ(app.backend.beeps, 0);
  }
  {
    // A short list: empty rows take no click, the wheel shows the banners.
    ListApp app;
    app.open(ListApp::numbered(5));
    app.watch();
    app.backend.click(30, 15);  // row 10: empty
    app.backend.wheel(30, 12, false);
    app.backend.key(keys::kEnter);
    runList(app, CardSet::All);
    EXPECT_EQ(app.currentKey(), "K01");
    EXPECT_TRUE(app.views.back().endBanner);
    EXPECT_EQ(app.views.back().bar, 1);
    EXPECT_EQ(app.backend.beeps, 0);
  }
  {
    // The list of marked cards takes the same clicks.
    ListApp app;
    app.open(ListApp::numbered(10), {"K02", "K04", "K06"});
    app.backend.click(30, 8);  // row 3: K06
    app.backend.click(30, 8);
    runList(app, CardSet::Marked);
    EXPECT_EQ(app.currentKey(), "K06");
  }
}

}  // namespace
}  // namespace plattero::cards
