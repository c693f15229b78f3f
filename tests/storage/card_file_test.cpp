// Card files and marks, and a card file written by the old program.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/cp437.h"
#include "storage/status.h"
#include "storage_fixture.h"

namespace plattero::storage {
namespace {

using testing::readBytes;

// Each test starts on an empty card file (.DAT with its key index .MUS) and a separate, empty mark
// index (.TAG). Both indexes use key length 58, and the data file's record length is 967. These
// numbers must be repeated on every open, as in reopen. A failed ASSERT in SetUp keeps the test
// body from running.
class CardFileTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    base = dir.file("KARTEI");
    engine.CreateCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
    ASSERT_TRUE(engine.IoOk());
    engine.CreateKeyIndex(marks, base + ".TAG", 58);
  }
  static CardRecord card(const std::string& key, const std::string& artist = "") {
    CardRecord c;
    c.matchCode.assign(key);
    c.artist.assign(artist);
    return c;
  }
  bool add(const std::string& key, const std::string& artist = "") {
    std::string k = key;
    return engine.AddCard(cards, card(key, artist), k);
  }
  // Closes both files and opens them again, so that what follows is answered from what was written
  // to disk. A failed ASSERT here leaves this function but does not stop the calling test.
  void reopen() {
    engine.CloseCardFile(cards);
    engine.CloseKeyIndex(marks);
    engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
    ASSERT_TRUE(engine.IoOk());
    engine.OpenKeyIndex(marks, base + ".TAG", 58);
    ASSERT_TRUE(engine.IoOk());
  }

  std::string base;
  CardFile cards;
  KeyIndex marks;
};

// Both files are closed before their sizes are taken, so nothing is still held in memory. The
// empty data file is already one record long: slot 0 is the header, and cards are numbered from 1.
TEST_F(CardFileTest, NewCardFileSizes) {
  engine.CloseCardFile(cards);
  engine.CloseKeyIndex(marks);
  EXPECT_EQ(std::filesystem::file_size(base + ".DAT"), 967u);
  EXPECT_EQ(std::filesystem::file_size(base + ".MUS"), 1345u);
  EXPECT_EQ(std::filesystem::file_size(base + ".TAG"), 1345u);
}

// A find that is not exact goes to the first key not below the text and then succeeds if that key
// contains the text, not necessarily at its start.
TEST_F(CardFileTest, FindCardNotExactNeedsTheTextInTheKey) {
  add("BEATLES", "The Beatles");
  add("GENESIS", "Genesis");
  // With BEATLES and GENESIS stored, "E" lands on GENESIS and is found, because GENESIS contains
  // an E. "D" lands there too but fails, having no D, and still leaves GENESIS in the key. The
  // empty text matches the first key, and "Z" lies past the last one. An empty keyAfter on a
  // failed search means that the key is not checked.
  struct Case {
    const char* text;
    bool found;
    const char* keyAfter;
  } cases[] = {{"BEA", true, "BEATLES"},
               {"E", true, "GENESIS"},
               {"D", false, "GENESIS"},
               {"", true, "BEATLES"},
               {"Z", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The record starts with a recognizable match code, so that a failed find can be shown to
    // leave the caller's record alone.
    CardRecord found = card("untouched");
    std::string key = c.text;
    EXPECT_EQ(engine.FindCard(cards, found, key, false), c.found);
    EXPECT_EQ(engine.IoOk(), c.found);
    if (c.found) {
      EXPECT_EQ(found.matchCode.view(), c.keyAfter);
      EXPECT_EQ(key, c.keyAfter);
    } else {
      EXPECT_EQ(found.matchCode.view(), "untouched");
      if (*c.keyAfter) {
        EXPECT_EQ(key, c.keyAfter);
      }
    }
  }
  // The cursor stays on GENESIS after the failed search for D, and the find
  // has reached its record.
  CardRecord found;
  std::string key = "D";
  engine.FindCard(cards, found, key, false);
  EXPECT_EQ(engine.FoundRecordNumber(), 2);
  // GENESIS is the last key, so there is no next card. That failed step moves the cursor, which is
  // why the search for D is repeated before PrevCard is tried.
  EXPECT_FALSE(engine.NextCard(cards, found, key));
  key = "D";
  engine.FindCard(cards, found, key, false);
  EXPECT_TRUE(engine.PrevCard(cards, found, key));
  EXPECT_EQ(key, "BEATLES");
}

TEST_F(CardFileTest, AddRefusesExistingKeyAndStoreOverwrites) {
  ASSERT_TRUE(add("ABBA", "first"));
  const auto before = readBytes(base + ".DAT");
  // Refusing the duplicate must not write the second artist anywhere, so the data file is compared
  // byte for byte.
  EXPECT_FALSE(add("ABBA", "second"));
  EXPECT_EQ(readBytes(base + ".DAT"), before);
  std::string key = "ABBA";
  // Storing under an existing key rewrites the card in place: it keeps record 1, and the live
  // count stays at 1.
  EXPECT_TRUE(engine.StoreCard(cards, card("ABBA", "third"), key));
  CardRecord found;
  key = "ABBA";
  ASSERT_TRUE(engine.FindCard(cards, found, key, true));
  EXPECT_EQ(found.artist.view(), "third");
  EXPECT_EQ(engine.FoundRecordNumber(), 1);
  EXPECT_EQ(engine.LiveRecordCount(cards.data), 1);
}

TEST_F(CardFileTest, DeleteUpdateAndSteps) {
  add("A");
  add("B");
  add("C");
  std::string key = "B";
  EXPECT_TRUE(engine.DeleteCard(cards, key));
  // B was the second card added, so its record 2 now heads the free list.
  EXPECT_EQ(cards.data.freeHead(), 2);
  key = "B";
  // Once the key is gone, a second delete, an update and an exact find all report failure; the
  // update does not add the card anew.
  EXPECT_FALSE(engine.DeleteCard(cards, key));
  EXPECT_FALSE(engine.UpdateCard(cards, card("B"), key));
  CardRecord c;
  key = "B";
  EXPECT_FALSE(engine.FindCard(cards, c, key, true));
  engine.RewindCards(cards);
  std::vector<std::string> order;
  while (engine.NextCard(cards, c, key)) order.push_back(c.matchCode.str());
  EXPECT_EQ(order, (std::vector<std::string>{"A", "C"}));
  // The loop above ran off the end, so stepping back from there gives the last card. C keeps
  // record 3, as deleting B renumbers nothing.
  EXPECT_TRUE(engine.PrevCard(cards, c, key));
  EXPECT_EQ(key, "C");
  EXPECT_EQ(engine.FoundRecordNumber(), 3);
  // The next card takes the freed record.
  add("D");
  EXPECT_EQ(engine.FoundRecordNumber(), 2);
}

// The mark field has three states: empty on a card never marked, "*" on a marked one, and a blank
// once the mark is taken off. The mark index has to agree with the field at each step.
TEST_F(CardFileTest, MarksLeaveIoOkAndCountAfterReopen) {
  add("A");
  add("B");
  add("C");
  add("D");
  for (const char* k : {"A", "C", "D"}) {
    CardRecord c;
    std::string key = k;
    ASSERT_TRUE(engine.FindCard(cards, c, key, true));
    // MarkCard updates the caller's record as well as the files, so the second call sees a marked
    // card and returns false. That refusal is not an I/O failure, and IoOk stays true.
    EXPECT_TRUE(engine.MarkCard(cards, marks, c));
    EXPECT_EQ(c.mark.view(), "*");
    EXPECT_FALSE(engine.MarkCard(cards, marks, c));  // no second time
    EXPECT_TRUE(engine.IoOk());
  }
  CardRecord b;
  std::string key = "B";
  engine.FindCard(cards, b, key, true);
  // Unmarking a card that has no mark is refused and leaves the field empty instead of turning it
  // into a blank.
  EXPECT_FALSE(engine.UnmarkCard(cards, marks, b));
  EXPECT_TRUE(b.mark.empty());
  reopen();
  EXPECT_EQ(engine.CountMarks(marks), 3);
  EXPECT_TRUE(engine.IoOk());

  CardRecord c;
  key = "C";
  engine.FindCard(cards, c, key, true);
  EXPECT_EQ(c.mark.view(), "*");
  EXPECT_TRUE(engine.IsMarked(marks, c));
  EXPECT_TRUE(engine.UnmarkCard(cards, marks, c));
  EXPECT_EQ(c.mark.view(), " ");
  EXPECT_FALSE(engine.IsMarked(marks, c));
  // Reading the card again shows that the blank was stored in the data file and not just set in
  // the record in memory.
  key = "C";
  engine.FindCard(cards, c, key, true);
  EXPECT_EQ(c.mark.view(), " ");
  EXPECT_EQ(engine.CountMarks(marks), 2);

  // IoOk stays as it was, false after a failed find.
  key = "none";
  engine.FindCard(cards, c, key, true);
  ASSERT_FALSE(engine.IoOk());
  EXPECT_EQ(engine.CountMarks(marks), 2);
  // The failed find left card C in the record, and its mark was removed above.
  EXPECT_FALSE(engine.IsMarked(marks, c));
  EXPECT_FALSE(engine.IoOk());
}

TEST_F(CardFileTest, MarkingACardThatIsNotStoredChangesNothing) {
  CardRecord loose = card("NOT STORED");
  EXPECT_FALSE(engine.MarkCard(cards, marks, loose));
  EXPECT_TRUE(loose.mark.empty());
  EXPECT_EQ(engine.CountMarks(marks), 0);
}

TEST_F(CardFileTest, KeyNamingNoDataRecordIsFatal) {
  std::string key = "GHOST";
  // The key goes straight into the index, bypassing AddCard, so that index and data file disagree.
  // FindCard must treat this as a fatal error and not as a card that was not found.
  engine.InsertKey(cards.index, 5, key);  // the data file has no record 5
  CardRecord c;
  key = "GHOST";
  expectFatal(kStatusBadRecordNumber, [&] { engine.FindCard(cards, c, key, true); });
}

TEST_F(CardFileTest, APassOverADataFileCutShorterUnderneathEndsInTheReadError) {
  // The pass reads the records through the file mapped into memory; another
  // program cutting the file is a read error, not a crash.
  for (int i = 0; i < 50; ++i) add("K" + std::to_string(i));
  std::vector<CardRecord> batch;
  std::string key;
  ASSERT_EQ(engine.NextCards(cards, batch, key, 10), 10u);
  // Five slots remain: the header and records 1 to 4. In key order K0 (record 1) and K1 (record 2)
  // are still there, but the next key, K10, names record 11, which lies past the new end.
  std::filesystem::resize_file(base + ".DAT", 967 * 5);
  engine.RewindCards(cards);
  key.clear();
  // The limit of 100 exceeds the 50 cards, so this one call has to run into the missing records.
  expectFatal(kStatusReadFailed, [&] { engine.NextCards(cards, batch, key, 100); });
}

TEST_F(CardFileTest, NextCardsReadsWhatNextCardWouldInBatches) {
  // Cards added in no order, some deleted, so that record order and key
  // order differ and neighbouring records are read together.
  std::vector<std::string> keys;
  // 7919 shares no factor with 1000, so the 700 keys are all different while their order is
  // scattered: K0, K919, K838 and so on.
  for (int i = 0; i < 700; ++i) {
    const std::string key = "K" + std::to_string(i * 7919 % 1000);
    add(key, "Artist " + key);
    keys.push_back(key);
  }
  // Every fourth card goes, 175 in all, which leaves 525.
  for (int i = 0; i < 700; i += 4) {
    std::string key = keys[static_cast<std::size_t>(i)];
    ASSERT_TRUE(engine.DeleteCard(cards, key));
  }
  // 525 is a multiple of 1 and of 7, so with these limits the last batch is full and one more call
  // returns nothing. With 64 the ninth batch holds the remaining 13 cards, and with 2000 a single
  // call takes everything.
  for (const std::size_t max : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{2000}}) {
    SCOPED_TRACE(max);
    // What NextCard gives, card by card.
    std::vector<std::pair<std::string, RecordNumber>> expected;
    std::vector<std::string> artists;
    CardRecord c;
    std::string key;
    engine.RewindCards(cards);
    while (engine.NextCard(cards, c, key)) {
      expected.emplace_back(key, engine.FoundRecordNumber());
      artists.push_back(c.artist.str());
    }
    engine.RewindCards(cards);
    std::vector<CardRecord> batch;
    std::vector<RecordNumber> records;
    std::size_t at = 0;
    key.clear();
    for (;;) {
      const std::size_t n = engine.NextCards(cards, batch, key, max, &records);
      // IoOk is false only for an empty batch; a short one that still holds cards counts as
      // success.
      ASSERT_EQ(engine.IoOk(), n > 0);
      ASSERT_EQ(batch.size(), n);
      for (std::size_t i = 0; i < n; ++i, ++at) {
        ASSERT_LT(at, expected.size());
        EXPECT_EQ(batch[i].matchCode.view(), expected[at].first);
        EXPECT_EQ(batch[i].artist.view(), artists[at]);
        EXPECT_EQ(records[i], expected[at].second);
      }
      if (n > 0) {
        // After a batch, the key and the found record number describe its last card, as if
        // NextCard had been called n times.
        EXPECT_EQ(key, expected[at - 1].first);
        EXPECT_EQ(engine.FoundRecordNumber(), expected[at - 1].second);
      }
      // Fewer cards than asked for means that the end was reached.
      if (n < max) break;
      // The cursor stands where NextCard would leave it.
      if (at >= 2 && at < expected.size()) {
        // One step back and one forward must give the last two cards of the pass again and put the
        // cursor back for the next batch. This needs two cards already read and at least one still
        // to come.
        ASSERT_TRUE(engine.PrevCard(cards, c, key));
        EXPECT_EQ(key, expected[at - 2].first);
        ASSERT_TRUE(engine.NextCard(cards, c, key));
        EXPECT_EQ(key, expected[at - 1].first);
      }
    }
    EXPECT_EQ(at, expected.size());
    // At the end the cursor is reset: a further call starts again.
    ASSERT_EQ(engine.NextCards(cards, batch, key, 1), 1u);
    EXPECT_EQ(batch[0].matchCode.view(), expected.front().first);
  }
}

TEST_F(CardFileTest, AddCardsWritesTheFilesOfAddCardOneByOne) {
  // Two card files worked on alike: cards added, some deleted (a free
  // list), then many more cards, among them keys that exist and a key twice,
  // once card by card and once in batches.
  auto work = [&](const std::string& name, bool batched) {
    // Each run works on its own pair of files, and the two runs differ in the last stage alone, so
    // any difference in the files comes from AddCards.
    CardFile f;
    engine.CreateCardFile(f, dir.file(name) + ".DAT", 967, dir.file(name) + ".MUS", 58);
    for (int i = 0; i < 600; ++i) {
      std::string key = "K" + std::to_string(i * 7919 % 1000);
      engine.AddCard(f, card(key, "A" + key), key);
    }
    // 120 cards are deleted, so the first new cards take freed records and later ones extend the
    // file.
    for (int i = 0; i < 600; i += 5) {
      std::string key = "K" + std::to_string(i * 7919 % 1000);
      engine.DeleteCard(f, key);
    }
    std::vector<CardRecord> more;
    // 31 shares no factor with 1400, so the first 1400 keys are different and the last 100 repeat
    // the first 100.
    for (int i = 0; i < 1500; ++i) more.push_back(card("N" + std::to_string(i * 31 % 1400), "B"));
    // K919 was added for i = 1 in the first loop and survived the deletes, which took multiples of
    // 5. With the 100 repeats that makes 101 refusals out of 1501 cards.
    more.push_back(card("K919"));  // exists
    std::vector<RecordNumber> numbers;
    std::size_t added = 0;
    if (batched) {
      for (std::size_t first = 0; first < more.size(); first += 300) {
        std::vector<const CardRecord*> batch;
        // The batch holds pointers into more, which must therefore not grow or be changed until
        // AddCards returns.
        for (std::size_t i = first; i < std::min(more.size(), first + 300); ++i) batch.push_back(&more[i]);
        std::vector<RecordNumber> part;
        added += engine.AddCards(f, batch, part);
        numbers.insert(numbers.end(), part.begin(), part.end());
      }
    } else {
      for (const CardRecord& c : more) {
        std::string key = c.matchCode.str();
        const bool ok = engine.AddCard(f, c, key);
        // A refused card is entered as 0, the value AddCards has to report in its place; real
        // record numbers start at 1.
        numbers.push_back(ok ? engine.FoundRecordNumber() : 0);
        added += ok ? 1 : 0;
      }
    }
    // Closing writes out what is still in memory, so the files can be compared afterwards.
    engine.CloseCardFile(f);
    return std::make_pair(added, numbers);
  };
  const auto single = work("EINZELN", false);
  const auto batched = work("STAPEL", true);
  EXPECT_EQ(single.first, 1400u);
  // Compares the count of added cards and the record number of each card in turn.
  EXPECT_EQ(batched, single);
  for (const char* ext : {".DAT", ".MUS"}) {
    EXPECT_EQ(readBytes(dir.file("STAPEL") + ext), readBytes(dir.file("EINZELN") + ext)) << ext;
  }
}

TEST(CardRecordTest, ClearCardSetsOnlyTheLengths) {
  CardRecord c;
  // Filling the record with a byte other than 0 makes every byte that clearCard writes stand out.
  std::memset(static_cast<void*>(&c), 0xB0, sizeof c);
  clearCard(c);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
  // Offsets of the length bytes in front of the text fields. The two loops below add nine fields
  // 36 bytes apart from 328 and nine 35 bytes apart from 652. The last of these ends at 652 + 9 *
  // 35 = 967, the record length.
  const std::size_t lengthOffsets[] = {0,   2,   61,  121, 181, 241, 251, 255, 265,
                                       274, 283, 285, 287, 289, 291, 293, 295, 323};
  std::vector<bool> isLength(sizeof c, false);
  for (std::size_t o : lengthOffsets) isLength[o] = true;
  for (int i = 0; i < 9; ++i) isLength[328 + 36 * static_cast<std::size_t>(i)] = true;
  for (int i = 0; i < 9; ++i) isLength[652 + 35 * static_cast<std::size_t>(i)] = true;
  for (std::size_t i = 0; i < sizeof c; ++i) {
    ASSERT_EQ(bytes[i], isLength[i] ? 0 : 0xB0) << "byte " << i;
  }
}

// The legacy fixture: a card file written by the old program.
class LegacyCardFileTest : public testing::EngineTest {
 protected:
  struct Entry {
    std::string key;  // code page 437
    RecordNumber record;
    std::string mark;  // "-" for an empty mark field
  };

  // Works on copies in the test's own directory, so the fixture files stay as they are. The
  // manifest has one card per line, as key, record number and mark separated by tabs; empty lines
  // and lines starting with # are skipped.
  void SetUp() override {
    const std::string from = std::string(PLATTERO_FIXTURES_DIR) + "/legacy/SAMMLUNG.";
    for (const char* ext : {"DAT", "MUS", "TAG"}) {
      std::filesystem::copy_file(from + ext, dir.file(std::string("SAMMLUNG.") + ext));
    }
    std::ifstream in(std::string(PLATTERO_FIXTURES_DIR) + "/legacy/manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string key, record, mark;
      std::getline(fields, key, '\t');
      std::getline(fields, record, '\t');
      std::getline(fields, mark, '\t');
      // The manifest is UTF-8 but the card file holds code page 437, so the key is converted once
      // here and can then be compared byte for byte.
      manifest.push_back({platform::utf8ToCp437(key), std::stoi(record), mark});
    }
    base = dir.file("SAMMLUNG");
    engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
    ASSERT_TRUE(engine.IoOk());
    engine.OpenKeyIndex(marks, base + ".TAG", 58);
    ASSERT_TRUE(engine.IoOk());
  }

  // The entries stand in the key order of the index; the tests walk both side by side and rely on
  // this.
  std::vector<Entry> manifest;
  std::string base;
  CardFile cards;
  KeyIndex marks;
};

TEST_F(LegacyCardFileTest, EveryKeyRecordAndMarkInBothDirections) {
  ASSERT_EQ(manifest.size(), 600u);
  // 608 slots are the header, 600 live cards and 7 freed records.
  EXPECT_EQ(engine.SlotCount(cards.data), 608);
  EXPECT_EQ(engine.LiveRecordCount(cards.data), 600);
  CardRecord c;
  std::string key;
  std::size_t i = 0;
  while (engine.NextCard(cards, c, key)) {
    ASSERT_LT(i, manifest.size());
    const Entry& e = manifest[i++];
    ASSERT_EQ(key, e.key);
    ASSERT_EQ(engine.FoundRecordNumber(), e.record);
    ASSERT_EQ(c.matchCode.view(), e.key);
    ASSERT_EQ(e.mark == "-" ? std::string() : e.mark, c.mark.str()) << e.key;
    // The mark index must agree with the mark field: a blank or empty field means that the card
    // has no entry there.
    ASSERT_EQ(engine.IsMarked(marks, c), e.mark == "*") << e.key;
  }
  EXPECT_EQ(i, manifest.size());
  // The forward pass ended past the last card with i at 600, so stepping back visits the same
  // entries in reverse down to 0.
  while (engine.PrevCard(cards, c, key)) {
    ASSERT_GT(i, 0u);
    const Entry& e = manifest[--i];
    ASSERT_EQ(key, e.key);
    ASSERT_EQ(engine.FoundRecordNumber(), e.record);
  }
  EXPECT_EQ(i, 0u);
  EXPECT_EQ(engine.CountMarks(marks), 41);

  const auto cardIndex = testing::readIndex(base + ".MUS", 58);
  // An empty error text means that readIndex found nothing wrong with the file's structure.
  EXPECT_EQ(cardIndex.error, "");
  EXPECT_EQ(cardIndex.depth, 3);
  const auto markIndex = testing::readIndex(base + ".TAG", 58);
  EXPECT_EQ(markIndex.error, "");
  EXPECT_EQ(markIndex.depth, 2);
}

TEST_F(LegacyCardFileTest, FreeListOrderAndExactFinds) {
  // Records freed by the old program come back head first.
  const std::vector<RecordNumber> freed = {596, 431, 390, 362, 327, 306, 262};
  EXPECT_EQ(cards.data.freeHead(), 596);
  EXPECT_EQ(cards.data.freeCount(), 7);
  for (const Entry& e : manifest) {
    std::string key = e.key;
    CardRecord c;
    ASSERT_TRUE(engine.FindCard(cards, c, key, true)) << e.key;
    ASSERT_EQ(engine.FoundRecordNumber(), e.record);
  }
  // Each added card takes the record at the head of the free list, so the numbers come back in
  // exactly this order.
  for (RecordNumber expected : freed) {
    CardRecord c;
    std::string key = "NEU " + std::to_string(expected);
    c.matchCode.assign(key);
    ASSERT_TRUE(engine.AddCard(cards, c, key));
    EXPECT_EQ(engine.FoundRecordNumber(), expected);
  }
  CardRecord c;
  std::string key = "NEU LAST";
  engine.AddCard(cards, c, key);
  // The free list is used up, so the card goes into a new slot at the end. Slots 0 to 607 existed,
  // which makes it 608.
  EXPECT_EQ(engine.FoundRecordNumber(), 608);
  engine.CloseCardFile(cards);
  const auto img = testing::readIndex(base + ".MUS", 58);
  EXPECT_EQ(img.error, "");
  // The 600 old keys, 7 in freed records and 1 in the new slot.
  EXPECT_EQ(img.keys.size(), 608u);
}

TEST_F(LegacyCardFileTest, ModifiedClosedAndReopened) {
  // Work on the old program's files as the main program does: unmark and
  // delete every fifth card, mark every seventh of the rest, change one
  // card's artist, add cards; then close, reopen and check everything.
  std::map<std::string, std::string> expected;  // key -> mark after the changes
  for (const Entry& e : manifest) expected[e.key] = e.mark == "-" ? "" : e.mark;
  for (std::size_t i = 0; i < manifest.size(); ++i) {
    std::string key = manifest[i].key;
    CardRecord c;
    ASSERT_TRUE(engine.FindCard(cards, c, key, true)) << key;
    // The branches fall through when a call is refused: a card that is already marked makes
    // MarkCard return false, and if its number is also divisible by 11, as 77 is, it is then
    // unmarked. The expected mark changes only when the engine reports success.
    if (i % 5 == 0) {
      // The mark has to go before the card does, or its key would stay in the mark index and the
      // final count would be too high. A false result just means that there was no mark.
      engine.UnmarkCard(cards, marks, c);
      ASSERT_TRUE(engine.DeleteCard(cards, key)) << key;
      expected.erase(manifest[i].key);
    } else if (i % 7 == 0 && engine.MarkCard(cards, marks, c)) {
      expected[manifest[i].key] = "*";
    } else if (i % 11 == 0 && engine.UnmarkCard(cards, marks, c)) {
      expected[manifest[i].key] = " ";
    }
  }
  CardRecord changed;
  // Entry 1 is divisible by none of 5, 7 and 11, so the loop left this card in place with its mark
  // unchanged.
  std::string key = manifest[1].key;
  ASSERT_TRUE(engine.FindCard(cards, changed, key, true));
  changed.artist.assign("Neu");
  ASSERT_TRUE(engine.StoreCard(cards, changed, key));
  for (int i = 0; i < 30; ++i) {
    CardRecord c;
    key = "ZUGANG " + std::to_string(100 + i);
    c.matchCode.assign(key);
    ASSERT_TRUE(engine.AddCard(cards, c, key));
    expected[c.matchCode.str()] = "";
  }
  engine.CloseCardFile(cards);
  engine.CloseKeyIndex(marks);

  // The data file's header carries the root page field through unchanged.
  const auto header = readBytes(base + ".DAT");
  EXPECT_EQ(testing::int32At(header, 8), 0);
  // The record length is stored low byte first: 0xC7 + 0x03 * 256 = 967.
  EXPECT_EQ(header[12] | header[13] << 8, 967);

  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_TRUE(engine.IoOk());
  engine.OpenKeyIndex(marks, base + ".TAG", 58);
  ASSERT_TRUE(engine.IoOk());
  // 120 of the 600 cards were deleted and 30 added, so 510 are expected.
  EXPECT_EQ(engine.LiveRecordCount(cards.data), static_cast<std::int32_t>(expected.size()));
  CardRecord c;
  key.clear();
  auto it = expected.begin();
  std::int32_t markedCount = 0;
  while (engine.NextCard(cards, c, key)) {
    ASSERT_NE(it, expected.end());
    ASSERT_EQ(key, it->first);
    ASSERT_EQ(c.matchCode.view(), it->first);
    ASSERT_EQ(c.mark.str(), it->second) << key;
    ASSERT_EQ(engine.IsMarked(marks, c), it->second == "*") << key;
    if (it->second == "*") ++markedCount;
    ++it;
  }
  // Reaching the end of the map shows that no expected card was missing from the walk; the check
  // inside the loop catches surplus ones.
  EXPECT_EQ(it, expected.end());
  EXPECT_EQ(engine.CountMarks(marks), markedCount);
  key = manifest[1].key;
  ASSERT_TRUE(engine.FindCard(cards, c, key, true));
  EXPECT_EQ(c.artist.view(), "Neu");
  engine.CloseCardFile(cards);
  engine.CloseKeyIndex(marks);
  const auto cardIndex = testing::readIndex(base + ".MUS", 58);
  EXPECT_EQ(cardIndex.error, "");
  EXPECT_EQ(cardIndex.keys.size(), expected.size());
  const auto markIndex = testing::readIndex(base + ".TAG", 58);
  EXPECT_EQ(markIndex.error, "");
  EXPECT_EQ(markIndex.keys.size(), static_cast<std::size_t>(markedCount));
}

}  // namespace
}  // namespace plattero::storage
