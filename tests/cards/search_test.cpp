// The searches as scenarios on the test back end: where each word search
// stops, what it highlights, which card is current afterwards, and what
// mark mode leaves in the records and the mark file.
#include "cards/search.h"

#include <gtest/gtest.h>

#include "cards/card_form.h"
#include "list_app.h"
#include "platform/program_exit.h"

namespace plattero::cards {
namespace {

using shell::SearchMode;
using shell::SearchTarget;
using storage::CardRecord;
using testing::ListApp;
using toolkit::Key;
namespace keys = toolkit::keys;
using VS = std::vector<std::string>;

Key ch(char c) { return Key::ch(static_cast<std::uint8_t>(c)); }

struct CardText {
  std::string key;
  std::string artist, title, label;
  VS left, right;  // title directory lines from line 1
};

void addCard(ListApp& app, const CardText& t) {
  CardRecord card{};
  storage::clearCard(card);
  card.matchCode.assign(t.key);
  card.artist.assign(t.artist);
  card.title.assign(t.title);
  card.labelSource.assign(t.label);
  for (std::size_t i = 0; i < t.left.size(); ++i) card.titleListLeft[i].assign(t.left[i]);
  for (std::size_t i = 0; i < t.right.size(); ++i) card.titleListRight[i].assign(t.right[i]);
  std::string k = t.key;
  ASSERT_TRUE(app.ctx.engine.AddCard(app.ctx.WorkCardFile, card, k));
}

// A small collection: keys in order ABBA, BEATLES, OUVERTÜRE 1, Ouvertüre 2,
// QUEEN, ÄRZTE (Ä sorts after the ASCII letters).
// clang-format off
const std::vector<CardText> kCollection = {
    {"ABBA", "Abba", "Dancing Queen", "Polar", {"Waterloo"}, {"2:45"}},
    {"BEATLES", "The Beatles", "Abbey Road", "Apple", {"Come Together", "", "Yesterday"},
     {"Yesterday once more"}},
    {"OUVERT\x9ARE 1", "Mozart", "Ouvert\x81ren", "Decca", {}, {}},
    {"Ouvert\x81re 2", "Haydn", "", "", {}, {}},
    {"QUEEN", "Queen", "Innuendo", "EMI", {"Bohemian Rhapsody"}, {}},
    {"\x8ERZTE", "Die \x8Erzte", "Schrei nach M\x84" "dchen", "", {}, {}},
};
// clang-format on

// Where a search stopped: the current card and the text highlighted in
// white on black (its first cell and its characters).
struct Stop {
  std::string key;
  int col = 0;
  int row = 0;
  std::string text;
  bool operator==(const Stop&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stop& s) {
  return os << s.key << " @" << s.col << "," << s.row << " '" << s.text << "'";
}

// Records a Stop each time the choice bar waits for its answer.
void watchStops(ListApp& app, std::vector<Stop>& stops) {
  auto tick = app.console.hooks().tick;
  app.console.hooks().tick = [&app, &stops, tick] {
    if (tick) tick();
    if (app.row(25).find("Weitersuchen") == std::string::npos) return;
    Stop stop{app.currentKey(), 0, 0, ""};
    for (int r = 4; r <= 23 && stop.col == 0; ++r)
      for (int c = 4; c <= 77; ++c) {
        if (app.console.screen().at(c, r).attr != toolkit::makeAttr(15, 0)) continue;
        if (stop.col == 0) {
          stop.col = c;
          stop.row = r;
        }
        if (r == stop.row) stop.text += static_cast<char>(app.console.screen().at(c, r).ch);
      }
    stops.push_back(stop);
  };
}

void search(ListApp& app, SearchTarget target, SearchMode mode) {
  app.ctx.commands.searchCards(app.ctx, target, mode);
}

// Every word search over the collection, to its end ("Weitersuchen" at
// every stop): letter case folds for a to z only.
TEST(Search, WordSearchesStopAtEveryCardHoldingTheWord) {
  struct Case {
    SearchTarget target;
    std::string word;
    std::vector<Stop> stops;
  };
  // clang-format off
  const Case cases[] = {
      // Title of one card, artist of a later one, in key order.
      {SearchTarget::TitleArtist, "queen",
       {{"ABBA", 26, 7, "Queen"}, {"QUEEN", 18, 6, "Queen"}}},
      {SearchTarget::TitleArtist, "ABB", {{"ABBA", 18, 6, "Abb"}, {"BEATLES", 18, 7, "Abb"}}},
      // Umlauts are not folded: "ä" finds "ä" only, "Ä" finds "Ä" only.
      {SearchTarget::TitleArtist, "m\x84" "d", {{"\x8ERZTE", 30, 7, "M\x84" "d"}}},
      {SearchTarget::TitleArtist, "\x84rz", {}},
      {SearchTarget::TitleArtist, "\x8Erz", {{"\x8ERZTE", 22, 6, "\x8Erz"}}},
      {SearchTarget::TitleArtist, "ouvert\x81", {{"OUVERT\x9ARE 1", 18, 7, "Ouvert\x81"}}},
      {SearchTarget::TitleArtist, "emi", {{"QUEEN", 18, 8, "EMI"}}},
      // Left line 3 and right line 1 of one card: the right line counts first.
      {SearchTarget::TitleDirectory, "YESTER", {{"BEATLES", 43, 14, "Yester"}}},
      {SearchTarget::TitleDirectory, "rhaps", {{"QUEEN", 14, 14, "Rhaps"}}},
      {SearchTarget::TitleDirectory, "45", {{"ABBA", 45, 14, "45"}}},
      {SearchTarget::MatchCode, "ouvert",
       {{"OUVERT\x9ARE 1", 19, 4, "OUVERT"}, {"Ouvert\x81re 2", 19, 4, "Ouvert"}}},
      {SearchTarget::MatchCode, "ouvert\x81re", {{"Ouvert\x81re 2", 19, 4, "Ouvert\x81re"}}},
      {SearchTarget::MatchCode, "eat", {{"BEATLES", 20, 4, "EAT"}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    ListApp app;
    app.open({});
    for (const CardText& t : kCollection) addCard(app, t);
    app.ctx.commands.showLastCard(app.ctx);  // "ÄRZTE", which the search starts before
    std::vector<Stop> stops;
    watchStops(app, stops);
    app.backend.type(c.word);
    app.backend.key(keys::kEnter);
    for (std::size_t i = 0; i < c.stops.size(); ++i) app.backend.key(ch('W'));
    app.backend.key(keys::kEnter);  // the end message
    search(app, c.target, SearchMode::Search);
    EXPECT_EQ(stops, c.stops) << "word " << c.word;
    const std::string end = c.target == SearchTarget::MatchCode
                                ? "Es wurden keine (weiteren) Karten gefunden!"
                                : "Keine (weiteren) Karten gefunden!";
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), end) << "word " << c.word;
    // The last card found is current; without one, the card current before.
    EXPECT_EQ(app.currentKey(), c.stops.empty() ? "\x8ERZTE" : c.stops.back().key) << c.word;
    EXPECT_TRUE(app.indexOnCurrent()) << c.word;
    EXPECT_TRUE(app.backend.scriptEmpty()) << c.word;
  }
}

// The edges of the searched texts: the last line of each title-directory
// column (the right one is the 18th line), and a word that ends at the last
// character of a text filled to its capacity.
TEST(Search, FindsAWordOnTheLastLineAndAtTheLastCharacterOfAText) {
  struct Case {
    const char* name;
    CardText card;
    SearchTarget target;
    std::string word;
    Stop stop;
  };
  const std::string title = std::string(54, 'x') + "Queen";  // 59 characters
  const std::string left = std::string(30, '-') + "Queen";   // 35
  const std::string right = std::string(29, '-') + "Queen";  // 34
  const std::string key = std::string(53, 'K') + "QUEEN";    // 58
  // clang-format off
  const Case cases[] = {
      {"right column, line 9", {"C", "", "", "", {}, {"", "", "", "", "", "", "", "", "Bohemian"}},
       SearchTarget::TitleDirectory, "bohem", {"C", 43, 22, "Bohem"}},
      {"left column, line 9", {"C", "", "", "", {"", "", "", "", "", "", "", "", "Bohemian"}, {}},
       SearchTarget::TitleDirectory, "bohem", {"C", 5, 22, "Bohem"}},
      {"full title", {"C", "", title, "", {}, {}}, SearchTarget::TitleArtist, "queen",
       {"C", 72, 7, "Queen"}},
      {"full label", {"C", "", "", title, {}, {}}, SearchTarget::TitleArtist, "queen",
       {"C", 72, 8, "Queen"}},
      {"full left line", {"C", "", "", "", {left}, {}}, SearchTarget::TitleDirectory, "queen",
       {"C", 35, 14, "Queen"}},
      {"full right line 9", {"C", "", "", "", {}, {"", "", "", "", "", "", "", "", right}},
       SearchTarget::TitleDirectory, "queen", {"C", 72, 22, "Queen"}},
      {"full MatchCode", {key, "", "", "", {}, {}}, SearchTarget::MatchCode, "queen",
       {key, 72, 4, "QUEEN"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListApp app;
    app.open({});
    addCard(app, {"A", "", "", "", {}, {}});
    addCard(app, c.card);
    addCard(app, {"Z", "", "", "", {}, {}});
    app.ctx.commands.showFirstCard(app.ctx);
    std::vector<Stop> stops;
    watchStops(app, stops);
    app.backend.type(c.word);
    app.backend.key(keys::kEnter);
    app.backend.key(ch('A'));  // "Abbrechen" at the stop
    search(app, c.target, SearchMode::Search);
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(stops, std::vector<Stop>{c.stop});
  }
}

// Escape typed while the pass runs, seen at the very step that reaches the
// end of the card file: the pass ends without the end message.
TEST(Search, EscapeAtTheEndOfThePassShowsNoEndMessage) {
  ListApp app;
  app.open({});
  addCard(app, {"ABBA", "Abba", "", "", {}, {}});
  app.platform.millisPerReading = 50;  // every step may look at the keys
  app.backend.type("abba");
  app.backend.key(keys::kEnter);
  app.backend.idle(1);        // nothing typed at the first step
  app.backend.key(ch('W'));   // "Weitersuchen" at ABBA
  app.backend.key(keys::kEscape);  // typed before the next step, the last
  search(app, SearchTarget::TitleArtist, SearchMode::Search);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_FALSE(app.backend.shownAnywhere("Keine (weiteren) Karten gefunden!"));
  EXPECT_EQ(app.currentKey(), "ABBA");
}

// A key of the card index that names record 0 (the data file's header) is
// damage of the index: a search through the texts ends in the data-error
// path, as reading that card would, instead of passing over it.
TEST(Search, AKeyNamingRecordZeroEndsInTheDataErrorPath) {
  ListApp app;
  app.open({"ABBA", "QUEEN"});
  std::string zero = "HEADER";
  app.ctx.engine.InsertKey(app.ctx.WorkCardFile.index, 0, zero);
  app.backend.type("nothing");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEnter);  // the data-error window
  EXPECT_THROW(search(app, SearchTarget::TitleArtist, SearchMode::Search), platform::ProgramExit);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.engine.IoStatus(), 1012);
}

TEST(Search, AbbrechenLeavesTheCardFoundCurrent) {
  ListApp app;
  app.open({});
  for (const CardText& t : kCollection) addCard(app, t);
  app.ctx.commands.showFirstCard(app.ctx);
  app.backend.type("e");
  app.backend.key(keys::kEnter);
  app.backend.keys({ch('W'), ch('A')});  // on at ABBA ("Queen"), stop at BEATLES
  search(app, SearchTarget::TitleArtist, SearchMode::Search);
  EXPECT_EQ(app.currentKey(), "BEATLES");
  EXPECT_EQ(app.text(19, 4, 8), "BEATLES ");
  EXPECT_TRUE(app.indexOnCurrent());
  EXPECT_TRUE(app.backend.scriptEmpty());
  // Escape at a stop stops too.
  app.backend.key(keys::kEnter);  // the word "e" is offered again
  app.backend.key(keys::kEscape);
  search(app, SearchTarget::TitleArtist, SearchMode::Search);
  EXPECT_EQ(app.currentKey(), "ABBA");
}

TEST(Search, TheWordIsKeptPerKindAndSharedByBothModes) {
  ListApp app;
  app.open({});
  for (const CardText& t : kCollection) addCard(app, t);
  SearchWords& words = app.module->words;
  app.backend.type("abb");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);  // the first stop
  search(app, SearchTarget::TitleArtist, SearchMode::Search);
  EXPECT_EQ(words.TextSearchWord, "abb");
  // Escape in the input box: nothing searched, the word stays.
  app.backend.type("xyz");
  app.backend.key(keys::kEscape);
  search(app, SearchTarget::TitleArtist, SearchMode::Mark);
  EXPECT_EQ(words.TextSearchWord, "abb");
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  // Mark mode offers the same word: Enter takes it.
  app.backend.key(keys::kEnter);
  search(app, SearchTarget::TitleArtist, SearchMode::Mark);
  EXPECT_EQ(app.markFileOnDisk(), (VS{"ABBA", "BEATLES"}));
  EXPECT_EQ(words.MatchCodeSearchWord, "");
  EXPECT_EQ(words.DirectorySearchWord, "");
}

TEST(Search, MarkModeMarksEveryCardFoundAndKeepsTheCurrentCard) {
  ListApp app;
  app.open({"A1", "A2", "A3", "B1", "B2"}, {"A1", "B1"});
  app.ctx.commands.showLastCard(app.ctx);
  app.backend.type("a");
  app.backend.key(keys::kEnter);
  search(app, SearchTarget::MatchCode, SearchMode::Mark);
  EXPECT_EQ(app.ctx.state.MarkedCount, 4u);
  EXPECT_EQ(app.markFileOnDisk(), (VS{"A1", "A2", "A3", "B1"}));
  for (const std::string k : {"A1", "A2", "A3", "B1"}) EXPECT_EQ(app.markOnDisk(k), "*") << k;
  EXPECT_EQ(app.markOnDisk("B2"), "");
  EXPECT_EQ(app.currentKey(), "B2");
  EXPECT_TRUE(app.indexOnCurrent());

  // The empty word marks every card; the current card, marked now, shows it.
  app.backend.key(keys::kDel);
  app.backend.key(keys::kEnter);
  app.ctx.commands.searchCards(app.ctx, SearchTarget::MatchCode, SearchMode::Mark);
  EXPECT_EQ(app.ctx.state.MarkedCount, 5u);
  EXPECT_EQ(app.ctx.state.CurrentCard.mark.str(), "*");
  EXPECT_EQ(app.text(5, 4, 1), "*");
}

// A disk too full to mark: one warning, and the pass ends there. Cards
// already marked before it pass without a warning.
TEST(Search, MarkModeOnANearlyFullDiskWarnsOnceAndStops) {
  ListApp app;
  app.open(ListApp::numbered(6), {"K01"});
  app.platform.freeDisk = 5000;
  app.backend.type("K");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEnter);  // the one warning
  search(app, SearchTarget::MatchCode, SearchMode::Mark);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "W A R N U N G !");
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  EXPECT_EQ(app.markFileOnDisk(), (VS{"K01"}));
}

// Escape typed while a pass runs ends it after the card being tested: the
// cards before it are marked, none after; no end message in search mode.
TEST(Search, EscapeDuringAPassEndsIt) {
  ListApp app;
  const VS all = ListApp::numbered(300);
  app.open(all);
  app.platform.millisPerReading = 1;  // the clock runs while the pass works
  app.backend.key(keys::kEnter);      // the empty word: every card
  app.backend.key(keys::kEscape);     // typed during the pass
  const int presentsBefore = app.backend.presents;
  search(app, SearchTarget::MatchCode, SearchMode::Mark);
  const std::uint32_t marked = app.ctx.state.MarkedCount;
  EXPECT_GT(marked, 0u);
  EXPECT_LT(marked, 300u);
  EXPECT_EQ(app.markFileOnDisk(), VS(all.begin(), all.begin() + marked));
  // The screen went out every 40 ms or so, never once per card.
  EXPECT_LT(app.backend.presents - presentsBefore, 30);

  // Search mode: the word is on the last card only; Escape ends the pass
  // before it, without the end message (which would wait for a key).
  ListApp other;
  other.open(all);
  other.platform.millisPerReading = 1;
  other.backend.type("K300");
  other.backend.key(keys::kEnter);
  other.backend.key(keys::kEscape);
  search(other, SearchTarget::MatchCode, SearchMode::Search);
  EXPECT_TRUE(other.backend.scriptEmpty());
  EXPECT_EQ(other.ctx.dialogs.messageBox.line(0), "");
  EXPECT_EQ(other.currentKey(), "K001");
  EXPECT_TRUE(other.indexOnCurrent());
}

TEST(Search, ProgressLineDuringAPass) {
  ListApp app;
  app.open(ListApp::numbered(200));
  std::vector<std::string> feet;
  auto tick = app.console.hooks().tick;
  app.console.hooks().tick = [&] {
    if (tick) tick();
    feet.push_back(app.ctx.dialogs.messageLine.text());
  };
  app.backend.type("K100");
  app.backend.key(keys::kEnter);
  app.backend.key(ch('W'));
  app.backend.key(keys::kEnter);
  search(app, SearchTarget::MatchCode, SearchMode::Search);
  // At the stop on K100, the 100th of 200 cards, the foot line beneath the
  // choice bar holds the figure 50; at the end message, 100.
  ASSERT_EQ(feet.size(), 7u);  // 4 letters and Enter in the box, the stop, the end
  EXPECT_EQ(feet[5], "Bitte warten...  ( 50%)   [ESC] beendet");
  EXPECT_EQ(feet[6], "");  // cleared for the end message
  EXPECT_EQ(app.currentKey(), "K100");
}

TEST(Search, ExactMatchCode) {
  ListApp app;
  app.open({"ABBA", "QUEEN", "TOTO"});
  app.backend.type("QUEEN");
  app.backend.key(keys::kEnter);
  app.ctx.commands.findExactMatchCode(app.ctx);
  EXPECT_EQ(app.currentKey(), "QUEEN");
  EXPECT_EQ(app.text(19, 4, 6), "QUEEN ");
  EXPECT_TRUE(app.indexOnCurrent());
  // Letter case counts; no partial match.
  for (const std::string typed : {"queen", "QUEE"}) {
    app.backend.type(typed);
    app.backend.key(keys::kEnter);
    app.ok();
    app.ctx.commands.findExactMatchCode(app.ctx);
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "MatchCode nicht vorhanden!") << typed;
    EXPECT_EQ(app.currentKey(), "QUEEN") << typed;
    EXPECT_TRUE(app.indexOnCurrent()) << typed;
  }
  app.backend.type("TOTO");
  app.backend.key(keys::kEscape);
  app.ctx.commands.findExactMatchCode(app.ctx);
  EXPECT_EQ(app.currentKey(), "QUEEN");
}

TEST(Search, FindWordFoldsOnlyAToZ) {
  struct Case {
    std::string text, word;
    std::size_t position;
  };
  // clang-format off
  const Case cases[] = {
      {"Beatles", "EAT", 2}, {"BEATLES", "eat", 2}, {"abc", "abcd", 0},
      {"M\x84" "dchen", "M\x84" "D", 1}, {"M\x84" "dchen", "M\x8E" "D", 0},
      {"\x9A" "ber", "\x81" "ber", 0}, {"x", "", 1}, {"", "", 0}, {"", "a", 0},
      {"a[b", "A{B", 0},  // "[" and "{" are no letters
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(findWord(c.text, c.word), c.position) << c.text << " / " << c.word;
}

}  // namespace
}  // namespace plattero::cards
