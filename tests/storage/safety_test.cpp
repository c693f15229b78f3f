// What the engine never does to a card file: write into a file it refused,
// write past what it read, begin a change it cannot finish. And the limits
// it checks before anything is written.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <filesystem>
#include <fstream>

#include "storage/status.h"
#include "storage_fixture.h"

namespace plattero::storage {
namespace {

using testing::Bytes;
using testing::readBytes;
using testing::writeBytes;

class SafetyTest : public testing::EngineTest {
 protected:
  // A sound card file of `cards` cards, closed.
  void makeCardFile(int cards) {
    base = dir.file("K");
    CardFile c;
    engine.CreateCardFile(c, base + ".DAT", 967, base + ".MUS", 58);
    for (int i = 0; i < cards; ++i) {
      CardRecord card;
      std::string key = "KARTE " + std::to_string(1000 + i);
      card.matchCode.assign(key);
      engine.AddCard(c, card, key);
    }
    engine.CloseCardFile(c);
  }
  std::string base;
};

TEST_F(SafetyTest, RefusedFilesAreClosedWithoutWritingAnything) {
  makeCardFile(60);
  const Bytes dat = readBytes(base + ".DAT");
  const Bytes mus = readBytes(base + ".MUS");
  struct Case {
    const char* what;
    bool dataFile;  // else the index file is damaged
    std::function<void(Bytes&)> damage;
    std::uint16_t status;
  };
  auto length = [](std::uint16_t l) {
    return [l](Bytes& b) {
      b[12] = static_cast<unsigned char>(l);
      b[13] = static_cast<unsigned char>(l >> 8);
    };
  };
  const Case cases[] = {
      {"record length 968", true, length(968), kStatusRecordLengthDiffers},
      {"record length 1344", true, length(1344), kStatusRecordLengthDiffers},
      {"record length 65535", true, length(65535), kStatusRecordLengthDiffers},
      {"record length 0", true, length(0), kStatusRecordLengthDiffers},
      {"free list shorter than its count", true,
       [](Bytes& b) { testing::putInt32At(b, 4, 1); }, kStatusBadFreeList},
      {"page length 1346", false, length(1346), kStatusPageLengthDiffers},
      {"page length 65535", false, length(65535), kStatusPageLengthDiffers},
      {"root outside the file", false, [](Bytes& b) { testing::putInt32At(b, 8, 9999); },
       kStatusBadPageNumber},
      {"free list shorter than its count", false,
       [](Bytes& b) { testing::putInt32At(b, 4, 1); }, kStatusBadFreeList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damagedDat = dat;
    Bytes damagedMus = mus;
    c.damage(c.dataFile ? damagedDat : damagedMus);
    writeBytes(base + ".DAT", damagedDat);
    writeBytes(base + ".MUS", damagedMus);
    // A run of the main program: its data-error hook closes the card file.
    testing::RecordingPresenter shown;
    Engine run;
    run.SetFatalPresenter(&shown);
    CardFile cards;
    run.SetDataErrorHook([&] {
      run.CloseCardFile(cards);
      run.CloseCardFile(cards);  // again: a closed handle writes nothing either
    });
    EXPECT_THROW(run.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58),
                 platform::ProgramExit);
    EXPECT_EQ(shown.shown, std::vector<std::uint16_t>{c.status});
    EXPECT_EQ(readBytes(base + ".DAT"), damagedDat);
    EXPECT_EQ(readBytes(base + ".MUS"), damagedMus);
  }
}

TEST_F(SafetyTest, ClosingHandlesThatNeverOpenedWritesNothing) {
  makeCardFile(3);
  const Bytes dat = readBytes(base + ".DAT");
  std::filesystem::remove(base + ".MUS");
  CardFile cards;
  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_FALSE(engine.IoOk());
  engine.CloseCardFile(cards);  // the data file as read, the index not at all
  EXPECT_EQ(readBytes(base + ".DAT"), dat);
  EXPECT_FALSE(std::filesystem::exists(base + ".MUS"));
  KeyIndex never;
  engine.CloseKeyIndex(never);
  RecordFile neither;
  engine.CloseRecordFile(neither);
  engine.FlushRecordFile(neither);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(SafetyTest, AFullDiskStopsAStoreBeforeItsRecordIsBegun) {
  makeCardFile(3);
  CardFile cards;
  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_TRUE(engine.IoOk());
  const Bytes dat = readBytes(base + ".DAT");
  engine.setFreeSpaceForTesting(900);  // less than one record
  CardRecord card;
  std::string key = "NEU";
  card.matchCode.assign(key);
  expectFatal(kStatusWriteFailed, [&] { engine.AddCard(cards, card, key); });
  EXPECT_TRUE(engine.failedForLackOfSpace());
  EXPECT_EQ(readBytes(base + ".DAT"), dat);
}

TEST_F(SafetyTest, ARecordWrittenOnlyInPartIsTakenBack) {
  // The system lets the file grow by 500 bytes only: the write of the
  // record stops part-way, and the part is taken back.
  makeCardFile(3);
  CardFile cards;
  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_TRUE(engine.IoOk());
  const std::uintmax_t size = std::filesystem::file_size(base + ".DAT");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = static_cast<rlim_t>(size + 500);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  CardRecord card;
  std::string key = "NEU";
  card.matchCode.assign(key);
  expectFatal(kStatusWriteFailed, [&] { engine.AddCard(cards, card, key); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(std::filesystem::file_size(base + ".DAT"), size);
}

TEST_F(SafetyTest, ClosingWithPagesTheDiskCannotTakeWritesNoneOfThem) {
  // Pages that changed since the last flush wait in memory; the disk then
  // has room for a few of them only.
  makeCardFile(200);
  CardFile cards;
  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_TRUE(engine.IoOk());
  for (int i = 0; i < 400; ++i) {
    CardRecord card;
    std::string key = "ZUGANG " + std::to_string(i);
    card.matchCode.assign(key);
    ASSERT_TRUE(engine.AddCard(cards, card, key));
  }
  const Bytes mus = readBytes(base + ".MUS");
  const std::uint64_t pending = engine.unwrittenPageBytes();
  EXPECT_GT(pending, 10u * 1345);
  engine.setFreeSpaceForTesting(3 * 1345);
  int hookCalls = 0;
  engine.SetDataErrorHook([&] {
    ++hookCalls;
    engine.CloseCardFile(cards);  // fails again: the program ends at once
  });
  expectFatal(kStatusWriteFailed, [&] { engine.CloseCardFile(cards); });
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(engine.failedForLackOfSpace());
  // The index on disk is the one of the last close, whole.
  EXPECT_EQ(readBytes(base + ".MUS"), mus);
  EXPECT_EQ(testing::readIndex(base + ".MUS", 58).error, "");
  // With room again, the close writes them all.
  engine.setFreeSpaceForTesting(pending);
  engine.CloseCardFile(cards);
  const testing::IndexImage img = testing::readIndex(base + ".MUS", 58);
  EXPECT_EQ(img.error, "");
  EXPECT_EQ(img.keys.size(), 600u);
}

TEST_F(SafetyTest, AKeyNamingThePageOnePastTheEndStopsWith1007) {
  makeCardFile(100);
  Bytes mus = readBytes(base + ".MUS");
  const std::int32_t slots = static_cast<std::int32_t>(mus.size() / 1345);
  const std::int32_t root = testing::int32At(mus, 8);
  testing::putInt32At(mus, static_cast<std::size_t>(root) * 1345 + 1, slots);  // leftChild
  writeBytes(base + ".MUS", mus);
  CardFile cards;
  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_TRUE(engine.IoOk());
  CardRecord card;
  std::string key;
  expectFatal(kStatusBadPageNumber, [&] { engine.NextCard(cards, card, key); });
}

TEST_F(SafetyTest, ASplitAtThePageLimitIsRefusedBeforeItsFirstPageIsWritten) {
  // A root leaf of 20 keys in a file of 32,767 pages (a sparse file): the
  // 21st key needs two new pages. With one page free it is refused with
  // 1011 and the file stays as it is; a key that needs no new page fits.
  const std::string path = dir.file("VOLL.MUS");
  {
    KeyIndex index;
    engine.CreateKeyIndex(index, path, 58);
    for (int i = 0; i < 20; ++i) {
      std::string key = "K" + std::to_string(10 + i);
      engine.InsertKey(index, i + 1, key);
    }
    engine.CloseKeyIndex(index);
  }
  Bytes head = readBytes(path);
  ASSERT_EQ(head.size(), 2u * 1345);
  ASSERT_EQ(::truncate(path.c_str(), 32768L * 1345), 0);
  // Page 32767 becomes the only free page.
  {
    Bytes freePage(1345, 0);
    testing::putInt32At(freePage, 0, -1);
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 32767L * 1345, SEEK_SET);
    std::fwrite(freePage.data(), 1, freePage.size(), f);
    testing::putInt32At(head, 0, 32767);
    testing::putInt32At(head, 4, 1);
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(head.data(), 1, 1345, f);
    std::fclose(f);
  }
  auto firstPages = [&] {
    std::ifstream in(path, std::ios::binary);
    Bytes b(2 * 1345);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
  };
  const Bytes before = firstPages();
  KeyIndex index;
  engine.OpenKeyIndex(index, path, 58);
  ASSERT_TRUE(engine.IoOk());
  std::string key = "K99";
  expectFatal(kStatusIndexFull, [&] { engine.InsertKey(index, 99, key); });
  EXPECT_EQ(firstPages(), before);
  EXPECT_EQ(std::filesystem::file_size(path), 32768u * 1345);
}

TEST_F(SafetyTest, AKeyNamingTheRecordOnePastTheEndStopsBeforeAnythingIsWritten) {
  makeCardFile(5);
  CardFile cards;
  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_TRUE(engine.IoOk());
  std::string key = "GEIST";
  engine.InsertKey(cards.index, engine.SlotCount(cards.data), key);  // one past the end
  const Bytes dat = readBytes(base + ".DAT");
  CardRecord card;
  card.matchCode.assign("GEIST");
  for (int what = 0; what < 3; ++what) {
    SCOPED_TRACE(what);
    key = "GEIST";
    expectFatal(kStatusBadRecordNumber, [&] {
      if (what == 0) engine.UpdateCard(cards, card, key);
      if (what == 1) engine.DeleteCard(cards, key);
      if (what == 2) engine.FindCard(cards, card, key, true);
    });
    EXPECT_EQ(readBytes(base + ".DAT"), dat);
  }
}

int commits = 0;
int countingCommit(int fd) {
  ++commits;
  return ::fsync(fd);
}
int failingCommit(int) {
  errno = EIO;
  return -1;
}

TEST_F(SafetyTest, AFlushReachesTheDiskAndAFailingCommitIsReported) {
  makeCardFile(50);
  CardFile cards;
  engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
  ASSERT_TRUE(engine.IoOk());
  for (int i = 0; i < 100; ++i) {
    CardRecord card;
    std::string key = "NEU " + std::to_string(i);
    card.matchCode.assign(key);
    engine.AddCard(cards, card, key);
  }
  commits = 0;
  engine.setCommitForTesting(countingCommit);
  engine.FlushRecordFile(cards.data);
  engine.FlushKeyIndex(cards.index);
  EXPECT_EQ(commits, 2);
  // What is on disk now is the whole card file: another engine reads it.
  {
    Engine other;
    CardFile copy;
    other.OpenCardFile(copy, base + ".DAT", 967, base + ".MUS", 58);
    ASSERT_TRUE(other.IoOk());
    EXPECT_EQ(other.LiveRecordCount(copy.data), 150);
    EXPECT_EQ(testing::readIndex(base + ".MUS", 58).keys.size(), 150u);
  }
  engine.setCommitForTesting(failingCommit);
  expectFatal(5, [&] { engine.FlushRecordFile(cards.data); });
  engine.setCommitForTesting(nullptr);
}

}  // namespace
}  // namespace plattero::storage
