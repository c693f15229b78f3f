// plattero-restore killed at every change it makes to the card file's
// folder: the data file is whole at every moment, and the restore program
// started again brings back every card.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/fake_platform.h"
#include "restore/killed_run.h"
#include "restore/restore.h"
#include "storage/card_file.h"
#include "storage/engine.h"
#include "storage/fatal_presenter.h"

namespace plattero::restore {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const std::string kRestore = std::string(PLATTERO_BIN_DIR) + "/plattero-restore";

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the folder by name.
Files filesIn(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = fileBytes(entry.path());
  return files;
}

void copyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directory(to);
  for (const auto& entry : fs::directory_iterator(from))
    fs::copy_file(entry.path(), to / entry.path().filename());
}

class StatusPresenter : public storage::FatalPresenter {
 public:
  void showFatalError(std::uint16_t status) override { shown.push_back(status); }
  std::vector<std::uint16_t> shown;
};

// Runs the restore program in-process on card file KARTEI of `dir`.
int restoreAgain(const fs::path& dir, std::string& output) {
  storage::Engine engine;
  StatusPresenter presenter;
  engine.SetFatalPresenter(&presenter);
  platform::FakePlatform platform;
  std::istringstream in((dir / "KARTEI").string() + "\n");
  std::ostringstream out;
  Console console{in, out, false};
  const int status = runRestore(engine, platform, console);
  output = out.str();
  EXPECT_TRUE(presenter.shown.empty());
  return status;
}

class RestoreKillTest : public ::testing::Test {
 protected:
  RestoreKillTest() {
    std::string templ = (fs::temp_directory_path() / "plattero-restore-kill-XXXXXX").string();
    root = ::mkdtemp(templ.data());
    pristine = root / "pristine";
    fs::create_directory(pristine);
    // A sound card file of 300 cards, every fifth marked, every seventh
    // deleted again (so the restore compacts it), and a backup of an
    // earlier run.
    storage::Engine engine;
    storage::CardFile cards;
    storage::KeyIndex marks;
    const std::string base = (pristine / "KARTEI").string();
    engine.CreateCardFile(cards, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                          storage::kCardKeyLength);
    engine.CreateKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
    for (int i = 0; i < 300; ++i) {
      storage::CardRecord card{};
      storage::clearCard(card);
      card.matchCode.assign("KARTE" + std::to_string(1000 + i));
      card.artist.assign("Interpret " + std::to_string(i));
      std::string key = card.matchCode.str();
      engine.AddCard(cards, card, key);
      if (i % 5 == 0) engine.MarkCard(cards, marks, card);
    }
    for (int i = 0; i < 300; i += 7) {
      std::string key = "KARTE" + std::to_string(1000 + i);
      storage::CardRecord card{};
      engine.FindCard(cards, card, key, true);
      engine.UnmarkCard(cards, marks, card);
      key = card.matchCode.str();
      engine.DeleteCard(cards, key);
    }
    engine.CloseCardFile(cards);
    engine.CloseKeyIndex(marks);
    std::ofstream(pristine / "KARTEI.BAK", std::ios::binary) << "the data file of an older run";
    before = filesIn(pristine);

    // What a run that is not killed makes of it.
    const fs::path done = root / "done";
    copyFolder(pristine, done);
    std::string output;
    EXPECT_EQ(restoreAgain(done, output), kRestored) << output;
    expected = filesIn(done);
  }
  ~RestoreKillTest() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  fs::path root;
  fs::path pristine;
  Files before;    // the folder before the restore
  Files expected;  // the folder after a complete restore
};

TEST_F(RestoreKillTest, AKillAtAnyChangeLeavesAWholeDataFileAndARestartBringsBackEveryCard) {
  ASSERT_TRUE(fs::exists(kRestore));
  ASSERT_EQ(expected.size(), 4u);  // .DAT, .MUS, .TAG, .BAK: nothing else is left
  ASSERT_EQ(expected["KARTEI.BAK"], before["KARTEI.DAT"]);
  ASSERT_NE(expected["KARTEI.DAT"], before["KARTEI.DAT"]);
  const fs::path dir = root / "run";
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("killed before change " + std::to_string(n));
    ASSERT_LT(n, 10'000);
    copyFolder(pristine, dir);
    const int status = plattero::testing::runKilledAt(dir.string(), kRestore, "KARTEI\n", n);
    if (status != plattero::testing::kKilled) {
      // The run got to its end before the n-th change.
      EXPECT_EQ(status, kRestored);
      EXPECT_EQ(filesIn(dir), expected);
      break;
    }
    Files left = filesIn(dir);
    // At every moment the data file holds every card: the old one or the new one.
    const std::string& dat = left["KARTEI.DAT"];
    EXPECT_TRUE(dat == before["KARTEI.DAT"] || dat == expected["KARTEI.DAT"]);
    // The backup is never lost: the older one or this run's.
    const std::string& bak = left["KARTEI.BAK"];
    EXPECT_TRUE(bak == before["KARTEI.BAK"] || bak == before["KARTEI.DAT"]);

    // The restore program started again ends with every card and mark.
    std::string output;
    ASSERT_EQ(restoreAgain(dir, output), kRestored) << output;
    Files after = filesIn(dir);
    for (const char* name : {"KARTEI.DAT", "KARTEI.MUS", "KARTEI.TAG"})
      EXPECT_EQ(after[name], expected[name]) << name << "\n" << output;
    EXPECT_TRUE(after["KARTEI.BAK"] == before["KARTEI.BAK"] ||
                after["KARTEI.BAK"] == before["KARTEI.DAT"]);
    for (const char* name :
         {"KARTEI.LCK", "KARTEI.RST", "KARTEI.DAT.new", "KARTEI.MUS.new", "KARTEI.TAG.new"})
      EXPECT_EQ(after.count(name), 0u) << name;
  }
  EXPECT_GT(n, 20);  // the run makes many changes; each was a place to be killed
}

// SIGTERM, SIGHUP, SIGQUIT and SIGINT at any change: the run stops at its
// next safe point with the folder as it was (status 1), or, once the new
// files are being put in place, goes to its end (status 0).
TEST_F(RestoreKillTest, ASignalAtAnyChangeStopsWithTheCardFileAsItWasOrFinishes) {
  const fs::path dir = root / "run";
  const int signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
  int stopped = 0;
  for (long n = 1;; ++n) {
    const int sig = signals[n % 4];
    SCOPED_TRACE("signal " + std::to_string(sig) + " before change " + std::to_string(n));
    ASSERT_LT(n, 10'000);
    copyFolder(pristine, dir);
    const int status = plattero::testing::runKilledAt(dir.string(), kRestore, "KARTEI\n", n, sig);
    if (status == kNotRestored) {
      ++stopped;
      EXPECT_EQ(filesIn(dir), before);
      continue;
    }
    ASSERT_EQ(status, kRestored);
    EXPECT_EQ(filesIn(dir), expected);
    // Past the last safe point every later signal finishes the run as well.
    if (n > 60) break;
  }
  EXPECT_GT(stopped, 10);
}

}  // namespace
}  // namespace plattero::restore
