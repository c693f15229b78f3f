// The files the engine writes, byte for byte: long fixed sequences of card
// and key operations (adds, deletes, marks, updates, flushes, reopenings,
// pages split, merged, freed and reused, records freed and reused) end in
// files whose checksums were taken from the engine that wrote card files
// before its page cache grew. Whatever the engine keeps in memory, and when,
// the files after a flush or close must not change by one byte: not the
// pages, not their numbers, not the free lists, not the leftover bytes of
// freed records.
#include <filesystem>

#include "storage_fixture.h"

namespace plattero::storage {
namespace {

// FNV-1a over a whole file.
std::uint64_t checksum(const std::string& path) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char b : testing::readBytes(path)) h = (h ^ b) * 1099511628211ULL;
  return h;
}

// A fixed pseudo-random sequence.
class Sequence {
 public:
  explicit Sequence(std::uint32_t seed) : x_(seed) {}
  std::uint32_t next() {
    x_ = x_ * 1664525u + 1013904223u;
    return x_ >> 8;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint32_t x_;
};

std::string keyOf(std::uint32_t i) {
  static const char* const kNames[] = {"BACH", "Beatles", "\x8E" "RZTE", "Queen", "ZAPPA", "abba"};
  return std::string(kNames[i % 6]) + " - " + std::to_string(i * 7919 % 100000) +
         (i % 4 == 0 ? " (Live)" : "");
}

CardRecord cardOf(std::uint32_t i) {
  CardRecord c;
  std::memset(static_cast<void*>(&c), static_cast<int>(0xA0 + i % 16), sizeof c);
  clearCard(c);
  c.matchCode.assign(keyOf(i));
  c.artist.assign("Artist " + std::to_string(i));
  c.titleListLeft[i % 9].assign("Track " + std::to_string(i));
  return c;
}

// Each sequence runs with the default memory for kept pages, with none
// (every changed page written when it leaves the 10 buffers, as the engine
// always did) and with room for a few pages only (pages pushed out all the
// time): the files must be the same in every case.
class GoldenTest : public testing::EngineTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  void SetUp() override { engine.setPageMemory(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(PageMemory, GoldenTest,
                         ::testing::Values(kDefaultPageMemory, 0, 25 * 1400),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                           return "bytes" + std::to_string(p.param);
                         });

TEST_P(GoldenTest, CardFileWorkedOnForYears) {
  const std::string base = dir.file("JAHRE");
  CardFile cards;
  KeyIndex marks;
  engine.CreateCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  engine.CreateKeyIndex(marks, base + ".TAG", 58);
  Sequence seq(7);
  std::vector<std::uint32_t> stored;
  auto addCard = [&](std::uint32_t i) {
    std::string key = keyOf(i);
    if (engine.AddCard(cards, cardOf(i), key)) stored.push_back(i);
  };
  auto takeStored = [&]() {
    const std::size_t at = seq.below(static_cast<std::uint32_t>(stored.size()));
    const std::uint32_t i = stored[at];
    stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(at));
    return i;
  };
  for (int round = 0; round < 6; ++round) {
    for (int n = 0; n < 900; ++n) addCard(seq.below(60000));
    for (int n = 0; n < 250; ++n) {
      std::string key = keyOf(takeStored());
      CardRecord c;
      ASSERT_TRUE(engine.FindCard(cards, c, key, true));
      engine.UnmarkCard(cards, marks, c);
      ASSERT_TRUE(engine.DeleteCard(cards, key));
    }
    for (int n = 0; n < 200; ++n) {
      const std::uint32_t i = stored[seq.below(static_cast<std::uint32_t>(stored.size()))];
      std::string key = keyOf(i);
      CardRecord c;
      ASSERT_TRUE(engine.FindCard(cards, c, key, true));
      switch (seq.below(3)) {
        case 0: engine.MarkCard(cards, marks, c); break;
        case 1: engine.UnmarkCard(cards, marks, c); break;
        default:
          c.title.assign("Neu " + std::to_string(round));
          ASSERT_TRUE(engine.StoreCard(cards, c, key));
      }
    }
    // Walks that move the cursor and the cache.
    CardRecord c;
    std::string key;
    engine.RewindCards(cards);
    for (int n = 0; n < 300 && engine.NextCard(cards, c, key); ++n) {
    }
    for (int n = 0; n < 200 && engine.PrevCard(cards, c, key); ++n) {
    }
    if (round % 2 == 0) {
      engine.FlushRecordFile(cards.data);
      engine.FlushKeyIndex(cards.index);
    } else {
      engine.CloseCardFile(cards);
      engine.CloseKeyIndex(marks);
      engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
      ASSERT_TRUE(engine.IoOk());
      engine.OpenKeyIndex(marks, base + ".TAG", 58);
      ASSERT_TRUE(engine.IoOk());
    }
  }
  // Most of the cards go again, so that pages merge and the tree shrinks.
  while (stored.size() > 400) {
    std::string key = keyOf(takeStored());
    CardRecord c;
    ASSERT_TRUE(engine.FindCard(cards, c, key, true));
    engine.UnmarkCard(cards, marks, c);
    ASSERT_TRUE(engine.DeleteCard(cards, key));
  }
  for (int n = 0; n < 300; ++n) addCard(60000 + seq.below(1000));
  engine.CloseCardFile(cards);
  engine.CloseKeyIndex(marks);

  EXPECT_EQ(checksum(base + ".DAT"), 0x5E0D452AA921D9BBULL);
  EXPECT_EQ(checksum(base + ".MUS"), 0x1917C66456DCDEC3ULL);
  EXPECT_EQ(checksum(base + ".TAG"), 0xA208CBAED42AB05FULL);
}

TEST_P(GoldenTest, OldProgramsCardFileChanged) {
  const std::string from = std::string(PLATTERO_FIXTURES_DIR) + "/legacy/SAMMLUNG.";
  const std::string base = dir.file("SAMMLUNG");
  for (const char* ext : {"DAT", "MUS", "TAG"}) {
    std::filesystem::copy_file(from + ext, base + "." + ext);
  }
  CardFile cards;
  KeyIndex marks;
  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_TRUE(engine.IoOk());
  engine.OpenKeyIndex(marks, base + ".TAG", 58);
  ASSERT_TRUE(engine.IoOk());
  CardRecord c;
  std::string key;
  std::vector<std::string> keys;
  while (engine.NextCard(cards, c, key)) keys.push_back(key);
  Sequence seq(11);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    key = keys[i];
    ASSERT_TRUE(engine.FindCard(cards, c, key, true));
    if (seq.below(4) == 0) {
      engine.UnmarkCard(cards, marks, c);
      ASSERT_TRUE(engine.DeleteCard(cards, key));
    } else if (seq.below(5) == 0) {
      engine.MarkCard(cards, marks, c);
    } else if (seq.below(7) == 0) {
      engine.UnmarkCard(cards, marks, c);
    }
  }
  for (std::uint32_t i = 0; i < 400; ++i) {
    key = keyOf(seq.below(5000));
    engine.AddCard(cards, cardOf(i), key);
  }
  engine.CloseCardFile(cards);
  engine.CloseKeyIndex(marks);
  EXPECT_EQ(checksum(base + ".DAT"), 0xA20D7E1AE710C87EULL);
  EXPECT_EQ(checksum(base + ".MUS"), 0x57872E3FD5349A2FULL);
  EXPECT_EQ(checksum(base + ".TAG"), 0x7B120667CB62CD85ULL);
}

TEST_P(GoldenTest, IndexesOfShortKeysSharingTheCache) {
  // Two indexes of key length 10 and one of 3, worked on in turn, so that
  // each evicts the others' pages.
  const int lengths[] = {10, 10, 3};
  KeyIndex index[3];
  for (int j = 0; j < 3; ++j) engine.CreateKeyIndex(index[j], dir.file("S" + std::to_string(j)), lengths[j]);
  Sequence seq(3);
  for (int op = 0; op < 30000; ++op) {
    KeyIndex& x = index[seq.below(3)];
    std::string key;
    for (int n = 1 + static_cast<int>(seq.below(12)); n > 0; --n) key += static_cast<char>('A' + seq.below(6));
    RecordNumber r = static_cast<RecordNumber>(seq.next());
    const std::uint32_t what = seq.below(10);
    if (what < 5 || op < 8000) {
      engine.InsertKey(x, r, key);
    } else if (what < 8) {
      engine.RemoveKey(x, r, key);
    } else {
      engine.FindKeyAtLeast(x, r, key);
      engine.StepPrev(x, r, key);
    }
    if (op % 7000 == 6999) engine.FlushKeyIndex(x);
  }
  for (int j = 0; j < 3; ++j) engine.CloseKeyIndex(index[j]);
  EXPECT_EQ(checksum(dir.file("S0")), 0xB50736FDAE60B360ULL);
  EXPECT_EQ(checksum(dir.file("S1")), 0xD8D2B5F9642CCB26ULL);
  EXPECT_EQ(checksum(dir.file("S2")), 0xE138ADD94E350236ULL);
}

}  // namespace
}  // namespace plattero::storage
