// The pass of a word search (WordScan) against a plain reading of every
// card in key order: on a card file of several read blocks, with texts
// that tempt a block-wise test (the word in bytes after a text's length,
// across two neighbouring texts, in a length byte, behind a damaged length
// byte) and with deleted cards whose records still hold the word.
#include "cards/word_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cards/search.h"
#include "storage/storage_fixture.h"

namespace plattero::cards {
namespace {

using shell::SearchTarget;
using storage::CardRecord;

std::string filled(std::size_t n, char fill, std::string_view tail) {
  std::string s(n, fill);
  s.append(tail);
  return s;
}

class WordScanTest : public storage::testing::EngineTest {
 protected:
  WordScanTest() {
    engine.CreateCardFile(cards, dir.file("K.DAT"), 967, dir.file("K.MUS"), 58);
  }
  ~WordScanTest() override { engine.CloseCardFile(cards); }

  // The texts of the kind hold the word, as the search's own test reads
  // them field by field.
  static bool holds(const CardRecord& c, SearchTarget target, const std::string& word) {
    if (target == SearchTarget::MatchCode) return findWord(c.matchCode.view(), word) != 0;
    if (target == SearchTarget::TitleArtist)
      return findWord(c.artist.view(), word) != 0 || findWord(c.title.view(), word) != 0 ||
             findWord(c.labelSource.view(), word) != 0;
    for (int i = 0; i < storage::kTitleLines; ++i) {
      if (findWord(c.titleListLeft[i].view(), word) != 0 ||
          findWord(c.titleListRight[i].view(), word) != 0)
        return true;
    }
    return false;
  }

  // Every key in order with whether its card holds the word, by WordScan
  // and by NextCard; on Found the card must be the stored one.
  void expectSamePass(SearchTarget target, const std::string& word) {
    SCOPED_TRACE("word '" + word + "' kind " + std::to_string(static_cast<int>(target)));
    std::vector<std::pair<std::string, bool>> expected, seen;
    CardRecord card;
    std::string key;
    engine.RewindCards(cards);
    while (engine.NextCard(cards, card, key)) expected.emplace_back(key, holds(card, target, word));
    engine.RewindCards(cards);
    WordScan scan(engine, cards, target, word);
    for (WordScan::Step step; (step = scan.next(card, key)) != WordScan::Step::End;) {
      seen.emplace_back(key, step == WordScan::Step::Found);
      if (step == WordScan::Step::Found) {
        EXPECT_EQ(card.matchCode.str(), key);
      }
    }
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], expected[i]) << "card " << i;
  }

  storage::CardFile cards;
};

TEST_F(WordScanTest, FindsWhatAPlainPassFindsOverManyBlocks) {
  std::mt19937 rng(7);
  const char* const pieces[] = {"love", "LoVe", "lov", "ove", "l", "x", " ", "\x84", "Interlude",
                                "interlud", "INTER", "lude", "L"};
  auto text = [&](std::size_t capacity) {
    std::string t;
    while (t.size() < capacity && rng() % 4 != 0) t += pieces[rng() % std::size(pieces)];
    return t.substr(0, capacity);
  };
  std::vector<std::string> keys;
  for (int i = 0; i < 700; ++i) {
    CardRecord c{};
    c.matchCode.assign("K" + std::to_string(rng() % 100000) + text(20));
    c.artist.assign(text(59));
    c.title.assign(text(59));
    c.labelSource.assign(text(59));
    for (int l = 0; l < storage::kTitleLines; ++l) {
      c.titleListLeft[l].assign(text(35));
      c.titleListRight[l].assign(text(34));
    }
    switch (i % 7) {
      case 0:  // the word only in the bytes after a text's length
        c.title.assign("xxlove");
        c.title.length = 3;
        c.titleListRight[4].assign("Interlude");
        c.titleListRight[4].length = 8;
        break;
      case 1:  // across two neighbouring texts, and a length byte of the first letter
        c.artist.assign(filled(56, 'x', "LO"));
        c.title.assign("VE");
        c.titleListLeft[2].assign(std::string(35, 'i'));
        c.titleListLeft[3].assign("NTERLUDE");
        c.labelSource.assign(std::string("OVE").append(56, 'y'));
        c.labelSource.length = 'L';
        c.titleListRight[0].assign(std::string("NTERLUDE").append(26, 'y'));
        c.titleListRight[0].length = 'I';
        break;
      case 2:  // a damaged length byte is read as the capacity
        c.labelSource.assign(filled(55, 'z', "love"));
        c.labelSource.length = 200;
        c.titleListRight[8].assign(filled(25, 'z', "interlude"));
        c.titleListRight[8].length = 255;
        break;
      default:
        break;
    }
    std::string k = c.matchCode.str();
    if (engine.AddCard(cards, c, k)) keys.push_back(k);
  }
  // Deleted cards keep their texts in freed records.
  for (std::size_t i = 0; i < keys.size(); i += 5) ASSERT_TRUE(engine.DeleteCard(cards, keys[i]));

  for (const SearchTarget target :
       {SearchTarget::MatchCode, SearchTarget::TitleArtist, SearchTarget::TitleDirectory}) {
    for (const std::string word : {"love", "LOVE", "interlude", "l", "k1", "\x84", "", "zzzz"})
      expectSamePass(target, word);
  }
}

TEST_F(WordScanTest, EmptyCardFileAndCardsAddedAfterTheScanBegan) {
  CardRecord card;
  std::string key;
  {
    WordScan scan(engine, cards, SearchTarget::TitleArtist, "a");
    EXPECT_EQ(scan.next(card, key), WordScan::Step::End);
  }
  // A scan made on the empty file still sees records added behind it.
  engine.RewindCards(cards);
  WordScan scan(engine, cards, SearchTarget::TitleArtist, "abba");
  CardRecord c{};
  c.matchCode.assign("A");
  c.artist.assign("Abba");
  std::string k = "A";
  ASSERT_TRUE(engine.AddCard(cards, c, k));
  engine.RewindCards(cards);
  EXPECT_EQ(scan.next(card, key), WordScan::Step::Found);
  EXPECT_EQ(key, "A");
  EXPECT_EQ(scan.next(card, key), WordScan::Step::End);
}

}  // namespace
}  // namespace plattero::cards
