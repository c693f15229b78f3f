// Key index: page layout, splits, the cursor rules, removal, cache, damage.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "storage/status.h"
#include "storage_fixture.h"

namespace plattero::storage {
namespace {

using testing::Bytes;
using testing::readBytes;
using testing::readIndex;
using testing::writeBytes;

class KeyIndexTest : public testing::EngineTest {
 protected:
  void create(int keyLength = 58) {
    path = dir.file("I.MUS");
    engine.CreateKeyIndex(index, path, keyLength);
    k = keyLength;
  }
  bool insert(std::string key, RecordNumber n) { return engine.InsertKey(index, n, key); }
  bool remove(std::string key) {
    RecordNumber n = 0;
    return engine.RemoveKey(index, n, key);
  }
  std::string next() {
    RecordNumber n = 0;
    std::string key = "unchanged";
    return engine.StepNext(index, n, key) ? key : "-";
  }
  std::string prev() {
    RecordNumber n = 0;
    std::string key = "unchanged";
    return engine.StepPrev(index, n, key) ? key : "-";
  }
  testing::IndexImage image() {
    engine.FlushKeyIndex(index);
    return readIndex(path, k);
  }
  static std::string keyOf(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%05d", i);
    return buf;
  }

  KeyIndex index;
  std::string path;
  int k = 58;
};

TEST_F(KeyIndexTest, NewIndexFileIsOneHeaderRecord) {
  create();
  Bytes expected(1345, 0);
  for (int i = 0; i < 4; ++i) expected[static_cast<std::size_t>(i)] = 0xFF;
  expected[12] = 0x41;  // 1345 = 0x0541
  expected[13] = 0x05;
  EXPECT_EQ(readBytes(path), expected);
  EXPECT_EQ(index.root(), 0);
}

TEST_F(KeyIndexTest, EmptyIndex) {
  create();
  RecordNumber n = 77;
  std::string key = "X";
  EXPECT_FALSE(engine.FindExactKey(index, n, key));
  EXPECT_EQ(index.pathDepth(), 0);
  EXPECT_EQ(n, 77);
  EXPECT_EQ(next(), "-");
  EXPECT_EQ(prev(), "-");
  EXPECT_FALSE(remove("X"));
}

TEST_F(KeyIndexTest, TwentyOneKeysSplitTheRootPage) {
  create();
  for (int i = 20; i >= 1; --i) ASSERT_TRUE(insert(keyOf(i), i));
  auto img = image();
  EXPECT_EQ(img.error, "");
  EXPECT_EQ(img.depth, 1);
  EXPECT_EQ(readBytes(path).size(), 2u * 1345);
  ASSERT_TRUE(insert(keyOf(21), 21));
  img = image();
  EXPECT_EQ(img.error, "");
  EXPECT_EQ(img.depth, 2);
  const Bytes file = readBytes(path);
  const auto root = testing::pageAt(file, 58, testing::int32At(file, 8));
  ASSERT_EQ(root.count, 1);
  EXPECT_EQ(root.items[0].key, keyOf(11));
  EXPECT_EQ(testing::pageAt(file, 58, root.leftChild).count, 10);
  EXPECT_EQ(testing::pageAt(file, 58, root.items[0].child).count, 10);
}

TEST_F(KeyIndexTest, SplitAtEveryPositionKeepsOrder) {
  // For each place of the 21st key in a full page, the tree stays sound.
  for (int position = 0; position <= 20; ++position) {
    SCOPED_TRACE(position);
    KeyIndex local;
    const std::string name = dir.file("S" + std::to_string(position));
    engine.CreateKeyIndex(local, name, 58);
    for (int i = 0; i < 20; ++i) {
      std::string key = keyOf(2 * i + 1);
      engine.InsertKey(local, i + 1, key);
    }
    std::string key = keyOf(2 * position);
    engine.InsertKey(local, 99, key);
    engine.FlushKeyIndex(local);
    const auto img = readIndex(name, 58);
    EXPECT_EQ(img.error, "");
    EXPECT_EQ(img.keys.size(), 21u);
    EXPECT_EQ(img.keys.at(keyOf(2 * position)), 99);
    EXPECT_TRUE(std::is_sorted(img.order.begin(), img.order.end()));
  }
}

TEST_F(KeyIndexTest, DuplicateInsertIsRefused) {
  create();
  ASSERT_TRUE(insert("A", 1));
  EXPECT_FALSE(insert("A", 2));
  EXPECT_FALSE(engine.IoOk());
  RecordNumber n = 0;
  std::string key = "A";
  EXPECT_TRUE(engine.FindExactKey(index, n, key));
  EXPECT_EQ(n, 1);
}

TEST_F(KeyIndexTest, StepNextWrapsAfterTheEnd) {
  create();
  insert("A", 1);
  insert("B", 2);
  EXPECT_EQ(next(), "A");
  EXPECT_EQ(next(), "B");
  EXPECT_EQ(next(), "-");
  EXPECT_EQ(next(), "A");
  EXPECT_EQ(prev(), "-");
  EXPECT_EQ(prev(), "B");
}

TEST_F(KeyIndexTest, CursorAfterFailedFindWithMAndT) {
  create();
  insert("M", 1);
  insert("T", 2);
  RecordNumber n = 0;
  std::string key = "P";
  EXPECT_FALSE(engine.FindExactKey(index, n, key));
  EXPECT_EQ(next(), "T");
  key = "P";
  engine.FindExactKey(index, n, key);
  EXPECT_EQ(prev(), "-");
  EXPECT_EQ(index.pathDepth(), 0);

  key = "P";
  EXPECT_TRUE(engine.FindKeyAtLeast(index, n, key));
  EXPECT_EQ(key, "T");
  EXPECT_EQ(n, 2);
  key = "Z";
  EXPECT_FALSE(engine.FindKeyAtLeast(index, n, key));
  EXPECT_EQ(index.pathDepth(), 0);
  key = "A";
  EXPECT_FALSE(engine.FindExactKey(index, n, key));
  EXPECT_EQ(index.pathDepth(), 0);
}

TEST_F(KeyIndexTest, KeyOrderIsByteOrder) {
  create();
  for (std::string key : {std::string("ABC"), std::string("AB "), std::string("AB"),
                          std::string("abc"), std::string("\x8E" "X")}) {
    insert(key, 1);
  }
  std::vector<std::string> seen;
  for (std::string s = next(); s != "-"; s = next()) seen.push_back(s);
  EXPECT_EQ(seen, (std::vector<std::string>{"AB", "AB ", "ABC", "abc", "\x8E" "X"}));
}

TEST_F(KeyIndexTest, LongKeysAreCutInTheCallersVariable) {
  create();
  std::string key(60, 'L');
  EXPECT_TRUE(engine.InsertKey(index, 5, key));
  EXPECT_EQ(key.size(), 58u);
  std::string probe(60, 'L');
  RecordNumber n = 0;
  EXPECT_TRUE(engine.FindExactKey(index, n, probe));
  EXPECT_EQ(probe, std::string(58, 'L'));
  engine.RewindCursor(index);
  EXPECT_EQ(next(), std::string(58, 'L'));
}

TEST_F(KeyIndexTest, PackedPagesForKeyLength10) {
  create(10);
  insert("ABCDEFGHIJKL", 7);  // cut to 10
  insert("B", 8);
  engine.CloseKeyIndex(index);
  const Bytes file = readBytes(path);
  ASSERT_EQ(file.size(), 2u * 385);
  EXPECT_EQ(file[12] | file[13] << 8, 385);
  EXPECT_EQ(testing::int32At(file, 8), 1);
  const std::size_t page = 385;
  EXPECT_EQ(file[page], 2);
  EXPECT_EQ(testing::int32At(file, page + 1), 0);
  // Item i starts at 5 + (i - 1) * 19.
  EXPECT_EQ(testing::int32At(file, page + 5), 7);
  EXPECT_EQ(file[page + 5 + 8], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[page + 5 + 9]), 10), "ABCDEFGHIJ");
  EXPECT_EQ(testing::int32At(file, page + 5 + 19), 8);
  EXPECT_EQ(file[page + 5 + 19 + 8], 1);
  EXPECT_EQ(file[page + 5 + 19 + 9], 'B');

  engine.OpenKeyIndex(index, path, 10);
  EXPECT_EQ(next(), "ABCDEFGHIJ");
  EXPECT_EQ(next(), "B");
}

TEST_F(KeyIndexTest, RemoveBorrowsAndMergesAndFreesAllPages) {
  // 41 ascending keys give leaves of 10, 10 and 19 under a root of two keys.
  // Removing upwards merges the first leaf with its right neighbour of 10,
  // later borrows from it; removing downwards works with left neighbours.
  for (const bool upwards : {true, false}) {
    SCOPED_TRACE(upwards ? "upwards" : "downwards");
    create();
    for (int i = 1; i <= 41; ++i) insert(keyOf(i), i);
    auto img = image();
    ASSERT_EQ(img.error, "");
    ASSERT_EQ(img.depth, 2);
    const std::size_t pages = readBytes(path).size() / 1345 - 1;
    for (int step = 1; step <= 41; ++step) {
      const int i = upwards ? step : 42 - step;
      if (i % 7 == 0) continue;
      ASSERT_TRUE(remove(keyOf(i))) << i;
      img = image();
      ASSERT_EQ(img.error, "") << "after removing " << i;
      ASSERT_EQ(img.keys.count(keyOf(i)), 0u);
    }
    EXPECT_EQ(img.keys.size(), 5u);
    for (int i = 7; i <= 41; i += 7) ASSERT_TRUE(remove(keyOf(i)));
    img = image();
    EXPECT_EQ(img.error, "");
    EXPECT_EQ(index.root(), 0);
    const Bytes file = readBytes(path);
    EXPECT_EQ(testing::int32At(file, 4), static_cast<std::int32_t>(pages));
    // Later inserts take the freed pages again, the one freed last first.
    const std::int32_t lastFreed = testing::int32At(file, 0);
    insert("A", 1);
    EXPECT_EQ(index.root(), lastFreed);
    engine.CloseKeyIndex(index);
  }
}

TEST_F(KeyIndexTest, RemoveReturnsTheStoredRecordNumber) {
  create();
  for (int i = 1; i <= 60; ++i) insert(keyOf(i), 1000 + i);
  RecordNumber n = 0;
  std::string key = keyOf(30);
  EXPECT_TRUE(engine.RemoveKey(index, n, key));
  EXPECT_EQ(n, 1030);
  n = 5;
  key = keyOf(30);
  EXPECT_FALSE(engine.RemoveKey(index, n, key));
  EXPECT_EQ(n, 5);
}

TEST_F(KeyIndexTest, PagesReachTheFileOnlyOnEvictionFlushOrClose) {
  engine.setPageMemory(0);  // no pages kept beyond the buffers: eviction writes
  create();
  insert("A", 1);
  EXPECT_EQ(readBytes(path).size(), 1345u);  // page 1 waits in the cache
  engine.FlushKeyIndex(index);
  EXPECT_EQ(readBytes(path).size(), 2u * 1345);
  EXPECT_EQ(testing::int32At(readBytes(path), 8), 1);

  // Twelve other indexes push page 1 out of the cache: a clean page is not
  // written again, a dirty one is.
  insert("B", 2);
  std::vector<std::unique_ptr<KeyIndex>> others;
  for (int i = 0; i < 12; ++i) {
    others.push_back(std::make_unique<KeyIndex>());
    engine.CreateKeyIndex(*others.back(), dir.file("O" + std::to_string(i)), 58);
    std::string key = "X";
    engine.InsertKey(*others.back(), 1, key);
  }
  const Bytes file = readBytes(path);
  EXPECT_EQ(testing::pageAt(file, 58, 1).count, 2);
  EXPECT_EQ(testing::int32At(file, 8), 1);
}

TEST_F(KeyIndexTest, ChangedPagesWaitInMemoryUntilFlushCloseOrTheBudget) {
  // With pages kept beyond the buffers, a changed page that leaves them
  // reaches the file at the next flush or close, or when the memory for
  // kept pages is used up.
  create();
  insert("A", 1);
  engine.FlushKeyIndex(index);
  insert("B", 2);
  std::vector<std::unique_ptr<KeyIndex>> others;
  for (int i = 0; i < 12; ++i) {
    others.push_back(std::make_unique<KeyIndex>());
    engine.CreateKeyIndex(*others.back(), dir.file("O" + std::to_string(i)), 58);
    std::string key = "X";
    engine.InsertKey(*others.back(), 1, key);
  }
  EXPECT_EQ(testing::pageAt(readBytes(path), 58, 1).count, 1);
  EXPECT_EQ(engine.unwrittenPageBytes(), 13u * 1345);
  engine.setPageMemory(2 * 1400);  // room for two pages: the oldest go out, written
  EXPECT_EQ(testing::pageAt(readBytes(path), 58, 1).count, 2);
  EXPECT_LE(engine.unwrittenPageBytes(), 12u * 1345);
  engine.FlushKeyIndex(index);
  EXPECT_EQ(testing::pageAt(readBytes(path), 58, 1).count, 2);
  for (auto& other : others) engine.CloseKeyIndex(*other);
  EXPECT_EQ(engine.unwrittenPageBytes(), 0u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(testing::pageAt(readBytes(dir.file("O" + std::to_string(i))), 58, 1).count, 1);
  }
}

TEST_F(KeyIndexTest, IndexesShareTheCacheWithoutMixingPages) {
  create();
  KeyIndex other;
  engine.CreateKeyIndex(other, dir.file("J.TAG"), 58);
  for (int i = 1; i <= 300; ++i) {
    insert(keyOf(i), i);
    std::string key = "T" + keyOf(i);
    engine.InsertKey(other, -i, key);
  }
  RecordNumber n = 0;
  std::string key = keyOf(150);
  EXPECT_TRUE(engine.FindExactKey(index, n, key));
  EXPECT_EQ(n, 150);
  key = "T" + keyOf(150);
  EXPECT_TRUE(engine.FindExactKey(other, n, key));
  EXPECT_EQ(n, -150);
  EXPECT_EQ(image().error, "");
}

TEST_F(KeyIndexTest, AnIndexOpenedEmptyGrowsPastTheCache) {
  // An index that is empty when opened gets its first pages from NewPage,
  // never from a read; the read-ahead of its pages must neither read pages
  // not yet on disk nor put older disk images over pages changed since.
  // Both an index that was always empty and one whose keys were all
  // removed (its pages on the free list) are tried.
  for (const bool emptied : {false, true}) {
    SCOPED_TRACE(emptied ? "all keys removed" : "never used");
    create();
    if (emptied) {
      for (int i = 1; i <= 300; ++i) insert(keyOf(i), i);
      for (int i = 1; i <= 300; ++i) remove(keyOf(i));
    }
    engine.CloseKeyIndex(index);
    engine.OpenKeyIndex(index, path, 58);
    ASSERT_TRUE(engine.IoOk());
    for (int i = 1; i <= 300; ++i) ASSERT_TRUE(insert(keyOf(i * 7 % 311), i));
    for (int i = 1; i <= 300; ++i) {
      RecordNumber n = 0;
      std::string key = keyOf(i * 7 % 311);
      ASSERT_TRUE(engine.FindExactKey(index, n, key)) << key;
      EXPECT_EQ(n, i);
    }
    const testing::IndexImage img = image();
    EXPECT_EQ(img.error, "");
    EXPECT_EQ(img.keys.size(), 300u);
    engine.CloseKeyIndex(index);
  }
}

TEST_F(KeyIndexTest, OpenAndCreateFailures) {
  KeyIndex missing;
  engine.OpenKeyIndex(missing, dir.file("NONE.MUS"), 58);
  EXPECT_FALSE(engine.IoOk());
  EXPECT_EQ(engine.IoStatus(), 2);
  expectFatal(2, [&] { engine.CreateKeyIndex(missing, dir.file("NO/DIR.MUS"), 58); });
  expectFatal(kStatusKeyTooLong, [&] { engine.CreateKeyIndex(missing, dir.file("K.MUS"), 59); });
  // A new index of key length 58 read as key length 10: its header record
  // is long enough, the stored page length differs.
  create(58);
  engine.CloseKeyIndex(index);
  expectFatal(kStatusPageLengthDiffers, [&] { engine.OpenKeyIndex(index, path, 10); });
  // A new index of key length 10 is shorter than one page of key length 58,
  // so its header record cannot be read whole.
  create(10);
  engine.CloseKeyIndex(index);
  expectFatal(kStatusReadFailed, [&] { engine.OpenKeyIndex(index, path, 58); });
  expectFatal(kStatusKeyTooLong, [&] { engine.OpenKeyIndex(index, path, 59); });
}

// Damage of an index file found while working on it.
class DamagedIndexTest : public KeyIndexTest {
 protected:
  // A sound three-level index, closed; returns its bytes.
  Bytes build() {
    create();
    for (int i = 1; i <= 400; ++i) insert(keyOf(i * 7 % 401), i);
    engine.CloseKeyIndex(index);
    return readBytes(path);
  }
  void reopenWith(const Bytes& bytes) {
    writeBytes(path, bytes);
    engine.OpenKeyIndex(index, path, 58);
    ASSERT_TRUE(engine.IoOk());
  }
  // Runs every kind of operation; each must end in the fatal path.
  void expectEveryOperationFatal(std::uint16_t status) {
    expectFatal(status, [&] {
      RecordNumber n;
      std::string key = keyOf(399);
      engine.FindExactKey(index, n, key);
      engine.FindExactKey(index, n, key = keyOf(1));
      while (engine.StepNext(index, n, key)) {
      }
      while (engine.StepPrev(index, n, key)) {
      }
    });
    expectFatal(status, [&] {
      for (int i = 1; i <= 400; ++i) insert(keyOf(i) + "x", i);
    });
    expectFatal(status, [&] {
      for (int i = 1; i <= 400; ++i) remove(keyOf(i));
    });
  }
};

TEST_F(DamagedIndexTest, PageCountAbove20) {
  Bytes b = build();
  const std::int32_t root = testing::int32At(b, 8);
  b[static_cast<std::size_t>(testing::pageAt(b, 58, root).leftChild) * 1345] = 21;
  reopenWith(b);
  expectEveryOperationFatal(kStatusBadPageCount);
}

TEST_F(DamagedIndexTest, ChildOutsideTheFile) {
  Bytes b = build();
  const std::int32_t root = testing::int32At(b, 8);
  for (std::size_t i = 0; i < 20; ++i) {
    testing::putInt32At(b, static_cast<std::size_t>(root) * 1345 + 5 + i * 67 + 4, 5000);
  }
  testing::putInt32At(b, static_cast<std::size_t>(root) * 1345 + 1, -3);
  reopenWith(b);
  expectEveryOperationFatal(kStatusBadPageNumber);
}

TEST_F(DamagedIndexTest, CycleOrTooDeep) {
  Bytes b = build();
  const std::int32_t root = testing::int32At(b, 8);
  // Every leaf points back to the root: an endless descent.
  const std::size_t pages = b.size() / 1345;
  for (std::size_t p = 1; p < pages; ++p) {
    if (static_cast<std::int32_t>(p) == root) continue;
    testing::putInt32At(b, p * 1345 + 1, root);
    for (std::size_t i = 0; i < 20; ++i) testing::putInt32At(b, p * 1345 + 5 + i * 67 + 4, root);
  }
  reopenWith(b);
  expectEveryOperationFatal(kStatusTreeTooDeep);
}

TEST_F(DamagedIndexTest, RootOutsideTheFile) {
  Bytes b = build();
  testing::putInt32At(b, 8, 999);
  writeBytes(path, b);
  expectFatal(kStatusBadPageNumber, [&] { engine.OpenKeyIndex(index, path, 58); });
}

TEST_F(DamagedIndexTest, MoreThan32767PagesAreRefusedBeforeAnythingIsWritten) {
  create();
  engine.CloseKeyIndex(index);
  // A sparse file of 32,767 page records after the header: full.
  ASSERT_EQ(::truncate(path.c_str(), 32768L * 1345), 0);
  engine.OpenKeyIndex(index, path, 58);
  ASSERT_TRUE(engine.IoOk());
  expectFatal(kStatusIndexFull, [&] { insert("A", 1); });
  // Nothing written: same size, header unchanged (root 0, no free pages).
  EXPECT_EQ(std::filesystem::file_size(path), 32768u * 1345);
  std::ifstream in(path, std::ios::binary);
  Bytes header(14);
  in.read(reinterpret_cast<char*>(header.data()), 14);
  EXPECT_EQ(header, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x05}));
  ASSERT_EQ(::truncate(path.c_str(), 32769L * 1345), 0);
  expectFatal(kStatusIndexFull, [&] { engine.OpenKeyIndex(index, path, 58); });
}

}  // namespace
}  // namespace plattero::storage
