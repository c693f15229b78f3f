// The card lists, marking by word and deleting the marked cards in a real
// terminal, on a copy of the old program's card file SAMMLUNG (600 cards,
// 41 marked); the card file and the mark file are read back from disk after
// the program has ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "e2e/tmux_session.h"
#include "platform/cp437.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"

namespace plattero::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPlattero = std::string(PLATTERO_BIN_DIR) + "/plattero";
const fs::path kLegacy = fs::path(PLATTERO_FIXTURES_DIR) / "legacy";

// What a card file holds on disk: its cards' keys, the keys whose record
// says "*", and the keys of its mark file (in its order).
struct OnDisk {
  std::set<std::string> cards;
  std::set<std::string> starred;
  std::vector<std::string> markFile;
};

OnDisk readBack(const fs::path& base) {
  OnDisk disk;
  storage::Engine engine;
  engine.startUp(1'000'000);
  storage::CardFile cards;
  engine.OpenCardFile(cards, base.string() + ".DAT", storage::kCardRecordLength,
                      base.string() + ".MUS", storage::kCardKeyLength);
  EXPECT_TRUE(engine.IoOk());
  storage::CardRecord card{};
  std::string key;
  while (engine.NextCard(cards, card, key)) {
    disk.cards.insert(key);
    if (card.mark.str() == "*") disk.starred.insert(key);
  }
  engine.CloseCardFile(cards);
  storage::KeyIndex marks;
  engine.OpenKeyIndex(marks, base.string() + ".TAG", storage::kCardKeyLength);
  EXPECT_TRUE(engine.IoOk());
  storage::RecordNumber n = 0;
  key.clear();
  while (engine.StepNext(marks, n, key)) disk.markFile.push_back(key);
  engine.CloseKeyIndex(marks);
  return disk;
}

// Folds a to z onto A to Z, as the word searches do.
std::string folded(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

class ListsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kPlattero)) GTEST_SKIP() << "plattero is not built";
    std::string templ = (fs::temp_directory_path() / "plattero-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    for (const char* ext : {".DAT", ".MUS", ".TAG"})
      fs::copy_file(kLegacy / (std::string("SAMMLUNG") + ext),
                    dir_ / (std::string("SAMMLUNG") + ext));
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  std::string command() const {
    return "cd " + shellQuote(dir_.string()) + " && TERM=xterm " + shellQuote(kPlattero) +
           " SAMMLUNG; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600";
  }

  // Waits until a message has gone from the screen (a message box throws
  // away keys typed while it closes).
  static bool gone(TmuxSession& tmux, const std::string& text) {
    return tmux.waitUntil([&] { return tmux.capture().find(text) == std::string::npos; });
  }

  static void quit(TmuxSession& tmux) {
    tmux.sendKeys({"M-x"});
    ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
  }

  fs::path dir_;
};

TEST_F(ListsEndToEnd, PickMarkByWordAndDeleteTheMarkedCards) {
  const OnDisk before = readBack(kLegacy / "SAMMLUNG");
  ASSERT_EQ(before.cards.size(), 600u);
  ASSERT_EQ(before.markFile.size(), 41u);
  // The cards whose artist, title or label holds "haydn", read from the copy.
  std::set<std::string> haydn;
  {
    storage::Engine engine;
    engine.startUp(1'000'000);
    storage::CardFile cards;
    const std::string base = (dir_ / "SAMMLUNG").string();
    engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
    storage::CardRecord card{};
    std::string key;
    while (engine.NextCard(cards, card, key))
      for (const auto* text : {&card.artist, &card.title})
        if (folded(text->str()).find("HAYDN") != std::string::npos) haydn.insert(key);
    for (const std::string& k : haydn) {
      std::string probe = k;
      ASSERT_TRUE(engine.FindCard(cards, card, probe, true));
    }
    engine.CloseCardFile(cards);
  }
  ASSERT_FALSE(haydn.empty());

  TmuxSession tmux(command(), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("SAMMLUNG (600/41)")) << tmux.capture();

  // F10, quick search "Mozart", two rows down, "+", Enter.
  tmux.sendKeys({"F10"});
  ASSERT_TRUE(tmux.waitFor("Aufsteigend sortierte Karteikarten-Liste")) << tmux.capture();
  tmux.type("Mozart");
  ASSERT_TRUE(tmux.waitFor("Mozart*")) << tmux.capture();
  EXPECT_TRUE(tmux.waitFor("\u25BA  Mozart - Konzert Nr. 10")) << tmux.capture();
  tmux.sendKeys({"Down", "Down"});
  tmux.type("+");
  ASSERT_TRUE(tmux.waitFor("\u25BA* Mozart - Konzert Nr. 22")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: Mozart - Konzert Nr. 22")) << tmux.capture();
  ASSERT_TRUE(tmux.waitFor("SAMMLUNG (600/42)")) << tmux.capture();

  // The list of marked cards from the menu: End, Escape.
  tmux.sendKeys({"M-m"});
  ASSERT_TRUE(tmux.waitFor("Liste der markierten Karten")) << tmux.capture();
  tmux.type("L");
  ASSERT_TRUE(tmux.waitFor("\u25BA* BRAHMS - MESSE NR. 12")) << tmux.capture();
  tmux.sendKeys({"End"});
  ASSERT_TRUE(tmux.waitFor("Ende der Liste")) << tmux.capture();
  const std::string lastMarked = platform::cp437ToUtf8(before.markFile.back());
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor("Markiere Karte")) << tmux.capture();  // pulled down again
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: " + lastMarked)) << tmux.capture();

  // Mark by word in artist and title: "haydn". (Down pulls the menu of the
  // idle bar down; Alt-M does nothing on the menu already current.)
  tmux.sendKeys({"Down"});
  ASSERT_TRUE(tmux.waitFor("Markiere Karte")) << tmux.capture();
  tmux.type("T");
  ASSERT_TRUE(tmux.waitFor("Suchwort in Interpret/Titel/Firma/Quelle:")) << tmux.capture();
  tmux.type("haydn");
  tmux.sendKeys({"Enter"});
  std::set<std::string> marked(before.markFile.begin(), before.markFile.end());
  marked.insert("Mozart - Konzert Nr. 22");
  marked.insert(haydn.begin(), haydn.end());
  const std::string count = std::to_string(marked.size());
  ASSERT_TRUE(tmux.waitFor("SAMMLUNG (600/" + count + ")")) << tmux.capture();

  // Delete them all: the question names the number; "Ja".
  tmux.type("S");
  ASSERT_TRUE(tmux.waitFor(count + " Karten l\u00F6schen ?")) << tmux.capture();
  tmux.type("J");
  const std::string left = std::to_string(600 - marked.size());
  ASSERT_TRUE(tmux.waitFor("SAMMLUNG (" + left + "/0)")) << tmux.capture();
  quit(tmux);

  const OnDisk after = readBack(dir_ / "SAMMLUNG");
  EXPECT_TRUE(after.markFile.empty());
  EXPECT_TRUE(after.starred.empty());
  std::set<std::string> expected;
  for (const std::string& k : before.cards)
    if (!marked.count(k)) expected.insert(k);
  EXPECT_EQ(after.cards, expected);
}

TEST_F(ListsEndToEnd, SearchesAndEscapeTakesTheHighlightedCard) {
  TmuxSession tmux(command(), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("SAMMLUNG (600/41)")) << tmux.capture();
  // The exact key, letter case counting.
  tmux.sendKeys({"M-f"});
  ASSERT_TRUE(tmux.waitFor("nach eXaktem MatchCode")) << tmux.capture();
  tmux.type("X");
  ASSERT_TRUE(tmux.waitFor("Geben Sie den gesuchten MatchCode ein!")) << tmux.capture();
  tmux.type("mozart - konzert nr. 21");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("MatchCode nicht vorhanden!")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(gone(tmux, "MatchCode nicht vorhanden!")) << tmux.capture();
  tmux.type("X");
  ASSERT_TRUE(tmux.waitFor("Geben Sie den gesuchten MatchCode ein!")) << tmux.capture();
  tmux.type("Mozart - Konzert Nr. 21");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(gone(tmux, "Geben Sie den gesuchten MatchCode ein!")) << tmux.capture();
  tmux.sendKeys({"Escape"});  // the menu pulled down again covers the key
  ASSERT_TRUE(tmux.waitFor("MatchCode: Mozart - Konzert Nr. 21")) << tmux.capture();
  tmux.sendKeys({"Down"});
  ASSERT_TRUE(tmux.waitFor("nach Inhalt im MatchCode")) << tmux.capture();

  // A word in the MatchCode: the first stop, then "Abbrechen".
  tmux.type("I");
  ASSERT_TRUE(tmux.waitFor("Suchwort im MatchCode")) << tmux.capture();
  tmux.type("sonate nr. 1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("Weitersuchen")) << tmux.capture();
  ASSERT_TRUE(tmux.waitFor("SONATE NR. 1")) << tmux.capture();
  const std::string shown = tmux.capture();
  const auto at = shown.find("MatchCode: ");
  ASSERT_NE(at, std::string::npos);
  const std::string stopKey = shown.substr(at + 11, shown.find("  ", at + 11) - at - 11);
  tmux.type("A");
  ASSERT_TRUE(tmux.waitFor("suchFunktionen")) << tmux.capture();
  // F10 now opens on the first page; Escape after a move takes that card.
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(gone(tmux, "nach eXaktem MatchCode")) << tmux.capture();
  tmux.sendKeys({"F10"});
  ASSERT_TRUE(tmux.waitFor("Aufsteigend sortierte Karteikarten-Liste")) << tmux.capture();
  tmux.sendKeys({"Down"});
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: BACH - LIEDER NR. 31")) << tmux.capture();
  EXPECT_NE(stopKey.find("SONATE NR. 1"), std::string::npos) << stopKey;
  quit(tmux);
}

// Shift-Down and Shift-Up, as tmux (and xterm, VTE, kitty) send them, jump
// to the next and previous marked card in the list of all cards.
TEST_F(ListsEndToEnd, ShiftArrowsJumpToTheMarkedCards) {
  const OnDisk before = readBack(kLegacy / "SAMMLUNG");
  ASSERT_GE(before.markFile.size(), 3u);
  const std::string first = *before.cards.begin();
  // The marked cards after the first card of the list, in key order.
  std::vector<std::string> after;
  for (const std::string& k : before.markFile)
    if (k > first) after.push_back(platform::cp437ToUtf8(k));
  ASSERT_GE(after.size(), 2u);

  TmuxSession tmux(command(), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("SAMMLUNG (600/41)")) << tmux.capture();
  tmux.sendKeys({"F10"});
  ASSERT_TRUE(tmux.waitFor("Aufsteigend sortierte Karteikarten-Liste")) << tmux.capture();
  tmux.sendKeys({"S-Down"});
  ASSERT_TRUE(tmux.waitFor("\u25BA* " + after[0])) << tmux.capture();
  tmux.sendKeys({"S-Down"});
  ASSERT_TRUE(tmux.waitFor("\u25BA* " + after[1])) << tmux.capture();
  tmux.sendKeys({"S-Up"});
  ASSERT_TRUE(tmux.waitFor("\u25BA* " + after[0])) << tmux.capture();
  tmux.sendKeys({"C-Right"});
  ASSERT_TRUE(tmux.waitFor("\u25BA* " + after[1])) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: " + after[1])) << tmux.capture();
  quit(tmux);
}

}  // namespace
}  // namespace plattero::e2e
