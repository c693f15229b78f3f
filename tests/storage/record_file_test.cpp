// Record file: byte images, the free list, soft and fatal failures, damage.
#include <sys/stat.h>

#include <filesystem>

#include "storage/status.h"
#include "storage_fixture.h"

namespace plattero::storage {
namespace {

using testing::Bytes;
using testing::EngineTest;
using testing::readBytes;
using testing::writeBytes;

using RecordFileTest = EngineTest;

// One repeated byte fills the record, so a buffer read back shows by its content alone which
// record it came from.
Bytes record(int length, unsigned char fill) { return Bytes(static_cast<std::size_t>(length), fill); }

TEST_F(RecordFileTest, NewFileIsOneHeaderRecord) {
  RecordFile f;
  engine.CreateRecordFile(f, dir.file("A.DAT"), 967);
  EXPECT_TRUE(engine.IoOk());
  // The header counts as slot 0, so a file without records has one slot and the first record added
  // gets number 1.
  EXPECT_EQ(engine.SlotCount(f), 1);
  EXPECT_EQ(engine.LiveRecordCount(f), 0);
  Bytes expected(967, 0);
  // The first four bytes are the head of the free list as a 32-bit number; -1 means the list is
  // empty.
  for (int i = 0; i < 4; ++i) expected[static_cast<std::size_t>(i)] = 0xFF;
  // Bytes 12 and 13 hold the record length, low byte first: 967 = 0x03C7.
  expected[12] = 0xC7;
  expected[13] = 0x03;
  EXPECT_EQ(readBytes(dir.file("A.DAT")), expected);
  engine.CloseRecordFile(f);
  EXPECT_EQ(readBytes(dir.file("A.DAT")), expected);
}

TEST_F(RecordFileTest, FreeListIsAStackAndHeaderReachesDiskOnlyAtFlush) {
  RecordFile f;
  const std::string name = dir.file("A.DAT");
  engine.CreateRecordFile(f, name, 20);
  const Bytes r = record(20, 'x');
  EXPECT_EQ(engine.AddRecord(f, r.data()), 1);
  EXPECT_EQ(engine.AddRecord(f, r.data()), 2);
  EXPECT_EQ(engine.AddRecord(f, r.data()), 3);
  // Each freed slot links to the previous head: 2 gets -1, then 3 gets 2, and the head in memory
  // becomes 3.
  engine.FreeRecord(f, 2);
  engine.FreeRecord(f, 3);
  EXPECT_EQ(engine.LiveRecordCount(f), 1);
  // Freed records carry the link; the header on disk is still the new one.
  Bytes disk = readBytes(name);
  EXPECT_EQ(testing::int32At(disk, 0), -1);
  // A slot's link lies in its first four bytes, at slot number times record length.
  EXPECT_EQ(testing::int32At(disk, 3 * 20), 2);
  EXPECT_EQ(testing::int32At(disk, 2 * 20), -1);
  engine.FlushRecordFile(f);
  disk = readBytes(name);
  EXPECT_EQ(testing::int32At(disk, 0), 3);
  EXPECT_EQ(testing::int32At(disk, 4), 2);

  // The last slot freed is handed out first: 3, then 2. With the list empty again, the third
  // record extends the file as slot 4.
  EXPECT_EQ(engine.AddRecord(f, r.data()), 3);
  EXPECT_EQ(engine.AddRecord(f, r.data()), 2);
  EXPECT_EQ(engine.AddRecord(f, r.data()), 4);
  engine.CloseRecordFile(f);
  disk = readBytes(name);
  // The header and four records make five slots; the two reused slots added no length.
  EXPECT_EQ(disk.size(), 5u * 20);
  EXPECT_EQ(testing::int32At(disk, 0), -1);
  EXPECT_EQ(testing::int32At(disk, 4), 0);
}

TEST_F(RecordFileTest, ReopenKeepsFreeListAndRecords) {
  const std::string name = dir.file("A.DAT");
  {
    RecordFile f;
    // 14 is the shortest length accepted: the header's length field ends at byte 13, so the header
    // just fits.
    engine.CreateRecordFile(f, name, 14);
    for (unsigned char c = 'a'; c <= 'e'; ++c) {
      const Bytes r = record(14, c);
      engine.AddRecord(f, r.data());
    }
    // Freeing 4 and then 1 leaves the list 1, 4, end. The adds after reopening must follow that
    // order before slot 6 is appended.
    engine.FreeRecord(f, 4);
    engine.FreeRecord(f, 1);
    engine.CloseRecordFile(f);
  }
  RecordFile f;
  engine.OpenRecordFile(f, name, 14);
  ASSERT_TRUE(engine.IoOk());
  EXPECT_EQ(engine.SlotCount(f), 6);
  // Six slots less the header and two free ones leave three live records.
  EXPECT_EQ(engine.LiveRecordCount(f), 3);
  Bytes buf(14);
  engine.ReadRecord(f, 5, buf.data());
  EXPECT_EQ(buf, record(14, 'e'));
  const Bytes r = record(14, 'z');
  EXPECT_EQ(engine.AddRecord(f, r.data()), 1);
  EXPECT_EQ(engine.AddRecord(f, r.data()), 4);
  EXPECT_EQ(engine.AddRecord(f, r.data()), 6);
}

TEST_F(RecordFileTest, WriteBeyondTheEndExtendsFromNextOpen) {
  const std::string name = dir.file("A.DAT");
  RecordFile f;
  engine.CreateRecordFile(f, name, 16);
  const Bytes r = record(16, 'q');
  engine.WriteRecord(f, 3, r.data());
  // The write lands at offset 48, but the slot count stays as it was. Opening again takes the
  // count from the file size: 64 / 16 = 4.
  EXPECT_EQ(engine.SlotCount(f), 1);
  engine.CloseRecordFile(f);
  engine.OpenRecordFile(f, name, 16);
  EXPECT_EQ(engine.SlotCount(f), 4);
  Bytes buf(16);
  engine.ReadRecord(f, 3, buf.data());
  EXPECT_EQ(buf, r);
}

TEST_F(RecordFileTest, SoftFailures) {
  RecordFile f;
  engine.OpenRecordFile(f, dir.file("MISSING.DAT"), 967);
  EXPECT_FALSE(engine.IoOk());
  EXPECT_EQ(engine.IoStatus(), 2);
  // A failed create leaves the status at 0, so a caller must test IoOk; the status number alone
  // does not show this failure.
  engine.CreateRecordFile(f, dir.file("NO/SUCH/DIR.DAT"), 967);
  EXPECT_FALSE(engine.IoOk());
  EXPECT_EQ(engine.IoStatus(), 0);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(RecordFileTest, RecordLengthBounds) {
  struct Case {
    int length;
    std::uint16_t status;  // 0 = accepted
  } cases[] = {{14, 0}, {967, 0}, {13, kStatusRecordTooShort}, {968, kStatusRecordTooLong}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    RecordFile f;
    const std::string name = dir.file("L" + std::to_string(c.length));
    if (c.status == 0) {
      engine.CreateRecordFile(f, name, c.length);
      EXPECT_TRUE(engine.IoOk());
      engine.CloseRecordFile(f);
      engine.OpenRecordFile(f, name, c.length);
      EXPECT_TRUE(engine.IoOk());
    } else {
      expectFatal(c.status, [&] { engine.CreateRecordFile(f, name, c.length); });
      // The stored length here is 0, and for 968 the file is even one byte short of a record. The
      // bounds status is still expected, so the length asked for must be checked before the header
      // is judged.
      writeBytes(name, Bytes(967, 0));
      expectFatal(c.status, [&] { engine.OpenRecordFile(f, name, c.length); });
    }
  }
}

TEST_F(RecordFileTest, FatalReadsAndDamage) {
  const std::string name = dir.file("A.DAT");
  RecordFile f;
  engine.CreateRecordFile(f, name, 967);
  engine.CloseRecordFile(f);
  // 967 bytes are no multiple of 966 either; the differing length must be reported ahead of the
  // file size.
  expectFatal(kStatusRecordLengthDiffers, [&] { engine.OpenRecordFile(f, name, 966); });

  engine.OpenRecordFile(f, name, 967);
  Bytes buf(967);
  // The slot count is one past the last slot, so this read finds no bytes. A negative number gets
  // a status of its own.
  expectFatal(kStatusReadFailed, [&] { engine.ReadRecord(f, engine.SlotCount(f), buf.data()); });
  expectFatal(kStatusBadRecordNumber, [&] { engine.ReadRecord(f, -1, buf.data()); });

  writeBytes(dir.file("EMPTY.DAT"), {});
  expectFatal(kStatusReadFailed, [&] { engine.OpenRecordFile(f, dir.file("EMPTY.DAT"), 967); });
}

// A header record for length 20 with the free list given.
Bytes fileWithFreeList(std::int32_t head, std::int32_t count, std::vector<std::int32_t> links) {
  Bytes b(20 * (links.size() + 1), 0);
  testing::putInt32At(b, 0, head);
  testing::putInt32At(b, 4, count);
  b[12] = 20;
  // links[i] belongs to slot i + 1, because slot 0 is the header.
  for (std::size_t i = 0; i < links.size(); ++i) testing::putInt32At(b, 20 * (i + 1), links[i]);
  return b;
}

TEST_F(RecordFileTest, DamagedFilesEndInTheFatalPath) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint16_t status;
  };
  // The free list is empty and sound, so only the size of 61 bytes can be refused.
  Bytes ragged = fileWithFreeList(-1, 0, {0, 0});
  ragged.push_back(0);
  // The count and the end mark must agree: after exactly count slots the link has to be -1. In
  // "count too small" slot 1 still leads to 2 after one step; in "count too large" the list ends
  // after one of three.
  const Case cases[] = {
      {"free list loops", fileWithFreeList(1, 2, {2, 1}), kStatusBadFreeList},
      {"link outside the file", fileWithFreeList(1, 1, {99}), kStatusBadFreeList},
      {"head outside the file", fileWithFreeList(7, 1, {-1}), kStatusBadFreeList},
      {"count too small", fileWithFreeList(1, 1, {2, -1}), kStatusBadFreeList},
      {"count too large", fileWithFreeList(1, 3, {-1, 0}), kStatusBadFreeList},
      {"negative count", fileWithFreeList(-1, -1, {0}), kStatusBadFreeList},
      {"size not a multiple", ragged, kStatusBadFileSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(dir.file("D.DAT"), c.bytes);
    RecordFile f;
    expectFatal(c.status, [&] { engine.OpenRecordFile(f, dir.file("D.DAT"), 20); });
  }
  // A sound free list opens.
  writeBytes(dir.file("D.DAT"), fileWithFreeList(2, 2, {-1, 1}));
  RecordFile f;
  // Head 2 leads to 1, which ends the list: two slots, as counted.
  engine.OpenRecordFile(f, dir.file("D.DAT"), 20);
  EXPECT_TRUE(engine.IoOk());
}

// A file with more slots than a record number can name is refused as
// such, not taken for a small damaged file (a count cut to 32 bits gives a
// negative or a small number). The files are sparse: no disk space used.
TEST_F(RecordFileTest, AFileWithMoreSlotsThanRecordNumbersIsRefusedWith1013) {
  // The second value cut to 32 bits is 2, which would pass for a header and one record.
  for (const std::uint64_t slots : {kMaxSlots + 1, (std::uint64_t{1} << 32) + 2}) {
    SCOPED_TRACE(slots);
    writeBytes(dir.file("D.DAT"), fileWithFreeList(-1, 0, {}));
    std::filesystem::resize_file(dir.file("D.DAT"), slots * 20);
    RecordFile f;
    expectFatal(kStatusFileTooLarge, [&] { engine.OpenRecordFile(f, dir.file("D.DAT"), 20); });
  }
  // 966 spare bytes do not make another slot; only a whole further record crosses the limit.
  EXPECT_FALSE(hasTooManySlots(kMaxSlots * 967 + 966, 967));
  EXPECT_TRUE(hasTooManySlots((kMaxSlots + 1) * 967, 967));
}

TEST_F(RecordFileTest, NamesAreCutTo66Characters) {
  const std::string longName = dir.file(std::string(80, 'n'));
  RecordFile f;
  engine.CreateRecordFile(f, longName, 14);
  // The cut applies to the whole path, so the test needs a directory part shorter than 66
  // characters.
  EXPECT_EQ(f.name(), longName.substr(0, 66));
  EXPECT_TRUE(std::filesystem::exists(longName.substr(0, 66)));
}

class FatalPathTest : public EngineTest {};

TEST_F(FatalPathTest, HookRunsOnceAfterTheWindowAndAnErrorInsideEndsAtOnce) {
  int calls = 0;
  RecordFile f;
  engine.SetDataErrorHook([&] {
    ++calls;
    Bytes buf(967);
    // This error arises while the hook is running. It must neither call the hook again nor show a
    // second message, hence one call and one status below.
    engine.ReadRecord(f, 5, buf.data());  // fails again inside the hook
  });
  engine.CreateRecordFile(f, dir.file("A.DAT"), 967);
  Bytes buf(967);
  try {
    engine.ReadRecord(f, 1, buf.data());
    FAIL() << "no fatal path";
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.status, platform::kExitDataError);
  }
  EXPECT_EQ(calls, 1);
  // 100 is the status of a read past the end: the file has only its header, and slot 1 was asked
  // for.
  EXPECT_EQ(presenter.shown, std::vector<std::uint16_t>{100});
}

TEST_F(FatalPathTest, StartUpNeedsMemory) {
  // Exactly the needed amount is enough; one less is fatal.
  engine.startUp(kEngineMemoryNeeded);
  EXPECT_TRUE(engine.IoOk());
  expectFatal(kStatusNoMemory, [&] { engine.startUp(kEngineMemoryNeeded - 1); });
}

TEST(FatalPresenterText, PlainPresenterWritesStatusLine) {
  std::ostringstream out;
  PlainFatalPresenter plain(out);
  plain.showFatalError(1003);
  EXPECT_EQ(out.str(), "1003: E!\n");
}

}  // namespace
}  // namespace plattero::storage
