// What the engine never does to a card file: write into a file it refused,
// write past what it read, begin a change it cannot finish. And the limits
// it checks before anything is written.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

}  // namespace
}  // namespace plattero::storage
