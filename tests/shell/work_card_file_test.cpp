// The work card file at start: creating the trio, positioning, marks, and
// an existing card file whose index files cannot be opened.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include "platform/files.h"
#include "platform/program_exit.h"
#include "restore/killed_run.h"
#include "restore/restore.h"
#include "shell/test_app.h"

namespace plattero::shell {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WorkCardFile, EmptyFolderCreatesTheTrioAndAsksForTheFirstCard) {
  TestApp app;
  int prompts = 0;
  app.ctx.commands.firstCardPrompt = [&](AppContext&) {
    ++prompts;
    EXPECT_EQ(app.text(30, 1, 13), "Plattero 1.00");
  };
  ASSERT_TRUE(app.openCards());
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(app.ctx.state.MarkedCount, 0);
  CloseWorkCardFile(app.ctx);
  EXPECT_EQ(fs::file_size("PLATTERO.DAT"), 967u);
  EXPECT_EQ(fs::file_size("PLATTERO.MUS"), 1345u);
  EXPECT_EQ(fs::file_size("PLATTERO.TAG"), 1345u);
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(), "Die Datenbank wird geschlossen...");
}

TEST(WorkCardFile, ShowsLastCardKeyOrElseTheFirstCardAndCountsMarks) {
  TestApp app;
  ASSERT_TRUE(app.openCards());
  app.addCard("GENESIS", true);
  app.addCard("BEATLES");
  app.addCard("QUEEN", true);
  CloseWorkCardFile(app.ctx);

  int shown = 0;
  app.ctx.commands.showCurrentCard = [&](AppContext&) { ++shown; };
  app.ctx.state.LastCardKey = "QUEEN";
  ASSERT_TRUE(app.openCards());
  EXPECT_EQ(app.ctx.state.CurrentCard.matchCode.str(), "QUEEN");
  EXPECT_EQ(app.ctx.state.MarkedCount, 2);
  EXPECT_EQ(shown, 1);
  CloseWorkCardFile(app.ctx);

  app.ctx.state.LastCardKey = "ABBA";  // no longer in the card file
  ASSERT_TRUE(app.openCards());
  EXPECT_EQ(app.ctx.state.CurrentCard.matchCode.str(), "BEATLES");
  CloseWorkCardFile(app.ctx);
}

TEST(WorkCardFile, LastCardKeyOfAnEmptyCardFileLeavesNoKeyInCurrentCard) {
  TestApp app;
  app.ctx.state.LastCardKey = "ABBA";
  ASSERT_TRUE(app.openCards());
  EXPECT_TRUE(app.ctx.state.CurrentCard.matchCode.empty());
  CloseWorkCardFile(app.ctx);
}

// An existing card file whose data file, card index or mark file cannot be
// opened is left exactly as it is, with a message naming the file (and the
// restore program for the index files).
TEST(WorkCardFile, UnopenableIndexFilesLeaveEveryFileAsItIs) {
  for (const char* missing : {"OPERN.DAT", "OPERN.MUS", "OPERN.TAG"}) {
    SCOPED_TRACE(missing);
    TestApp app;
    ASSERT_TRUE(app.openCards("OPERN"));
    app.addCard("AIDA");
    CloseWorkCardFile(app.ctx);
    const std::string dat = fileBytes("OPERN.DAT");
    const std::string mus = fileBytes("OPERN.MUS");
    const std::string tag = fileBytes("OPERN.TAG");
    // A directory of the name: exists, but cannot be opened as a file.
    fs::remove(missing);
    fs::create_directory(missing);

    app.backend.key(toolkit::keys::kEnter);  // the message's OK
    EXPECT_FALSE(app.openCards("OPERN"));
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), unusableCardFileText("OPERN"));
    const std::string name = missing;
    // The restore program rebuilds index files; a data file that cannot be
    // opened is named instead.
    if (name == "OPERN.DAT") {
      EXPECT_NE(app.ctx.dialogs.messageBox.line(1).find("Datendatei OPERN.DAT"), std::string::npos);
    } else {
      EXPECT_NE(app.ctx.dialogs.messageBox.line(2).find("plattero-restore"), std::string::npos);
    }
    EXPECT_FALSE(app.ctx.WorkCardFile.data.isOpen());
    EXPECT_FALSE(app.ctx.WorkCardFile.index.isOpen());
    EXPECT_FALSE(app.ctx.MarkFile.isOpen());
    if (name != "OPERN.DAT") {
      EXPECT_EQ(fileBytes("OPERN.DAT"), dat);
    }
    if (name != "OPERN.MUS") {
      EXPECT_EQ(fileBytes("OPERN.MUS"), mus);
    }
    if (name != "OPERN.TAG") {
      EXPECT_EQ(fileBytes("OPERN.TAG"), tag);
    }
    EXPECT_TRUE(fs::is_directory(missing));
  }
}

// A file of the trio that is a link leading nowhere is no missing file:
// opening never creates a file where such a link points, and says which
// file is in the way.
TEST(WorkCardFile, ALinkThatLeadsNowhereIsNotCreatedThrough) {
  for (const char* name : {"OPERN.DAT", "OPERN.MUS", "OPERN.TAG"}) {
    SCOPED_TRACE(name);
    TestApp app;
    ASSERT_TRUE(app.openCards("OPERN"));
    app.addCard("AIDA");
    CloseWorkCardFile(app.ctx);
    fs::create_directory("elsewhere");
    fs::remove(name);
    fs::create_symlink("elsewhere/victim", name);

    app.backend.key(toolkit::keys::kEnter);
    EXPECT_FALSE(app.openCards("OPERN"));
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), unusableCardFileText("OPERN"));
    EXPECT_NE(app.ctx.dialogs.messageBox.line(1).find(name), std::string::npos);
    EXPECT_FALSE(fs::exists("elsewhere/victim"));
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_FALSE(app.ctx.WorkCardFile.data.isOpen());
    EXPECT_FALSE(app.ctx.MarkFile.isOpen());
  }
}

// A data file with more records than a record number can name is refused
// with its size, before anything is rebuilt or opened (a sparse file: no
// disk space used).
TEST(WorkCardFile, ADataFileTooLargeForRecordNumbersIsRefusedWithItsSize) {
  for (const bool killedBefore : {false, true}) {
    SCOPED_TRACE(killedBefore ? "lock file of a killed run" : "closed cleanly");
    TestApp app;
    ASSERT_TRUE(app.openCards("RIESIG"));
    CloseWorkCardFile(app.ctx);
    const std::uint64_t size = (std::uint64_t{1} << 31) * storage::kCardRecordLength;
    fs::resize_file("RIESIG.DAT", size);
    if (killedBefore) std::ofstream("RIESIG.LCK") << "1\n";
    app.backend.key(toolkit::keys::kEnter);
    EXPECT_FALSE(app.openCards("RIESIG"));
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), unusableCardFileText("RIESIG"));
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(1),
              "die Datendatei RIESIG.DAT ist mit " + std::to_string(size) + " Bytes zu gro\xE1:");
    EXPECT_EQ(fs::exists("RIESIG.LCK"), killedBefore);
    EXPECT_FALSE(fs::exists("RIESIG.DA~"));
    EXPECT_EQ(fs::file_size("RIESIG.DAT"), size);
    app.backend.key(toolkit::keys::kEnter);
    EXPECT_FALSE(CanOpenWorkCardFile(app.ctx, "RIESIG"));
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(1),
              "die Datendatei RIESIG.DAT ist mit " + std::to_string(size) + " Bytes zu gro\xE1:");
  }
}

// A key whose length byte was lost (a damaged card index) is empty and
// names a real card: the opening frees no record for it, as it does for the
// placeholder card of an interrupted first-card prompt, and says so.
TEST(WorkCardFile, AnEmptyKeyNamingARealCardLeavesTheCardAndSaysSo) {
  TestApp app;
  ASSERT_TRUE(app.openCards("KARTEI"));
  const std::string victim = "Kraftwerk - Aufnahme 339";
  app.addCard(victim, true);
  for (int i = 0; i < 5; ++i) app.addCard("ZZ Karte " + std::to_string(i));
  CloseWorkCardFile(app.ctx);
  // The smallest key's length byte set to 0: it stays first in key order.
  std::string mus = fileBytes("KARTEI.MUS");
  const std::size_t at = mus.find(static_cast<char>(victim.size()) + victim);
  ASSERT_NE(at, std::string::npos);
  mus[at] = '\0';
  std::ofstream("KARTEI.MUS", std::ios::binary) << mus;
  const std::string dat = fileBytes("KARTEI.DAT");

  app.backend.key(toolkit::keys::kEnter);
  ASSERT_TRUE(app.openCards("KARTEI"));
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "Der Kartenindex KARTEI.MUS ist besch\x84"
            "digt: ein leerer Schl\x81ssel");
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "zeigt auf die Karte \"" + victim + "\".");
  EXPECT_EQ(cardCount(app.ctx), 6);
  CloseWorkCardFile(app.ctx);
  EXPECT_EQ(fileBytes("KARTEI.DAT"), dat);  // the card, its mark field included, untouched
}

TEST(WorkCardFile, MissingCardIndexBesideADataFileIsNotRecreated) {
  TestApp app;
  ASSERT_TRUE(app.openCards());
  app.addCard("AIDA");
  CloseWorkCardFile(app.ctx);
  fs::remove("PLATTERO.MUS");
  const std::string dat = fileBytes("PLATTERO.DAT");
  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(app.openCards());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), unusableCardFileText("PLATTERO"));
  EXPECT_FALSE(fs::exists("PLATTERO.MUS"));
  EXPECT_EQ(fileBytes("PLATTERO.DAT"), dat);
}

// A data file that is gone while its index or mark file is there: nothing
// is created, truncated or replaced.
TEST(WorkCardFile, MissingDataFileBesideItsIndexOrMarkFileChangesNothing) {
  const std::vector<std::vector<std::string>> removedSets = {
      {"OPERN.DAT"}, {"OPERN.DAT", "OPERN.TAG"}, {"OPERN.DAT", "OPERN.MUS"}};
  for (const auto& removed : removedSets) {
    SCOPED_TRACE(removed.back());
    TestApp app;
    ASSERT_TRUE(app.openCards("OPERN"));
    for (int i = 0; i < 60; ++i) app.addCard("KARTE" + std::to_string(i), i % 3 == 0);
    CloseWorkCardFile(app.ctx);
    for (const std::string& name : removed) fs::remove(name);
    const std::string mus = fileBytes("OPERN.MUS");
    const std::string tag = fileBytes("OPERN.TAG");
    const bool musThere = fs::exists("OPERN.MUS"), tagThere = fs::exists("OPERN.TAG");

    int prompts = 0;
    app.ctx.commands.firstCardPrompt = [&](AppContext&) { ++prompts; };
    app.backend.key(toolkit::keys::kEnter);  // the message's OK
    EXPECT_FALSE(app.openCards("OPERN"));
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), unusableCardFileText("OPERN"));
    EXPECT_NE(app.ctx.dialogs.messageBox.line(1).find("OPERN.DAT"), std::string::npos);
    EXPECT_FALSE(fs::exists("OPERN.DAT"));
    EXPECT_EQ(fs::exists("OPERN.MUS"), musThere);
    EXPECT_EQ(fs::exists("OPERN.TAG"), tagThere);
    EXPECT_EQ(fileBytes("OPERN.MUS"), mus);
    EXPECT_EQ(fileBytes("OPERN.TAG"), tag);
    EXPECT_FALSE(app.ctx.WorkCardFile.index.isOpen());
    EXPECT_FALSE(app.ctx.MarkFile.isOpen());
  }
}

TEST(WorkCardFile, DataFileNameThatLeadsNowhereIsReportedAndNoIndexIsMade) {
  TestApp app;
  // The data file's name is a link into a folder that is not there: the
  // name is taken, so no card file is created (nor one where it points).
  fs::create_symlink("kein-ordner/PLATTERO.DAT", "PLATTERO.DAT");
  app.backend.key(toolkit::keys::kEnter);  // the message's OK
  EXPECT_FALSE(app.openCards());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), unusableCardFileText("PLATTERO"));
  EXPECT_NE(app.ctx.dialogs.messageBox.line(1).find("PLATTERO.DAT"), std::string::npos);
  EXPECT_FALSE(fs::exists("PLATTERO.MUS"));
  EXPECT_FALSE(fs::exists("PLATTERO.TAG"));
  EXPECT_FALSE(app.ctx.WorkCardFile.data.isOpen());
  EXPECT_FALSE(app.ctx.MarkFile.isOpen());
}

// A lost mark file is made again from the marks in the cards' records.
TEST(WorkCardFile, MissingMarkFileIsRebuiltFromTheMarkedRecords) {
  TestApp app;
  ASSERT_TRUE(app.openCards());
  app.addCard("ABBA", true);
  app.addCard("BEATLES");
  app.addCard("QUEEN", true);
  CloseWorkCardFile(app.ctx);
  fs::remove("PLATTERO.TAG");

  app.backend.key(toolkit::keys::kEnter);  // the message's OK
  ASSERT_TRUE(app.openCards());
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "Die Markierungsdatei PLATTERO.TAG fehlte und wurde neu angelegt:");
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "2 markierte Karten wurden wieder eingetragen.");
  EXPECT_EQ(app.ctx.state.MarkedCount, 2u);
  EXPECT_EQ(app.ctx.state.CurrentCard.matchCode.str(), "ABBA");
  storage::CardRecord card = app.ctx.state.CurrentCard;
  EXPECT_TRUE(app.ctx.engine.IsMarked(app.ctx.MarkFile, card));
  // "-" can take the mark away again.
  EXPECT_TRUE(app.ctx.engine.UnmarkCard(app.ctx.WorkCardFile, app.ctx.MarkFile, card));
  CloseWorkCardFile(app.ctx);
  ASSERT_TRUE(app.openCards());
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  CloseWorkCardFile(app.ctx);

}

TEST(WorkCardFile, MissingMarkFileWithoutMarkedCardsIsCreatedWithoutAWord) {
  TestApp app;
  ASSERT_TRUE(app.openCards());
  app.addCard("ABBA");
  CloseWorkCardFile(app.ctx);
  fs::remove("PLATTERO.TAG");
  ASSERT_TRUE(app.openCards());  // no key queued: no message may wait
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  CloseWorkCardFile(app.ctx);
  EXPECT_EQ(fs::file_size("PLATTERO.TAG"), 1345u);
}

// A run killed while it worked: a child process does `work` and ends
// without closing anything, leaving its lock file behind.
void killedRun(const std::function<void()>& work) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    work();
    ::_exit(0);  // as SIGKILL: no destructor, no close
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists("KARTEI.LCK"));
}

// The child opens the card file and adds `cards` cards, every fourth marked
// (records reach the disk at once, index pages wait in the cache).
void killedRun(TestApp& app, int cards) {
  killedRun([&app, cards] {
    app.ctx.commands.firstCardPrompt = [](AppContext&) {};
    if (!app.openCards("KARTEI")) ::_exit(1);
    for (int i = 0; i < cards; ++i) app.addCard("KARTE" + std::to_string(1000 + i), i % 4 == 0);
  });
}

TEST(WorkCardFile, LockFileLivesWhileTheCardFileIsOpen) {
  TestApp app;
  app.ctx.commands.firstCardPrompt = [](AppContext&) {};
  ASSERT_TRUE(app.openCards("KARTEI"));
  EXPECT_TRUE(fs::exists("KARTEI.LCK"));
  CloseWorkCardFile(app.ctx);
  EXPECT_FALSE(fs::exists("KARTEI.LCK"));
  // A refused start leaves no lock file either.
  fs::remove("KARTEI.DAT");
  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(app.openCards("KARTEI"));
  EXPECT_FALSE(fs::exists("KARTEI.LCK"));
}

TEST(WorkCardFile, AStorageErrorOrAHangUpWhileOpeningLeavesNoLockFile) {
  TestApp app;
  app.ctx.engine.SetDataErrorHook([&app] { dataErrorHook(app.ctx); });
  std::ofstream("PLATTERO.DAT", std::ios::binary) << std::string(1000, '\0');  // not a multiple of 967
  for (int i = 0; i < 2; ++i) {
    app.backend.key(toolkit::keys::kEnter);  // the error window, the message
    app.backend.idle(1);
  }
  EXPECT_THROW(app.openCards(), platform::ProgramExit);
  EXPECT_FALSE(fs::exists("PLATTERO.LCK"));
  EXPECT_FALSE(fs::exists("PLATTERO.MUS"));
  EXPECT_EQ(fileBytes("PLATTERO.DAT"), std::string(1000, '\0'));

  // A hang-up at the message about a card file that cannot be used.
  fs::remove("PLATTERO.DAT");
  std::ofstream("PLATTERO.MUS", std::ios::binary) << std::string(1345, '\0');
  app.backend.terminate();
  EXPECT_THROW(app.openCards(), platform::ProgramExit);
  EXPECT_FALSE(fs::exists("PLATTERO.LCK"));
  EXPECT_FALSE(fs::exists("PLATTERO.DAT"));
}

TEST(WorkCardFile, AStartAfterAKillRebuildsIndexAndMarksFromTheData) {
  TestApp app;
  killedRun(app, 300);
  const std::string dat = fileBytes("KARTEI.DAT");
  const std::string mus = fileBytes("KARTEI.MUS");
  const std::string tag = fileBytes("KARTEI.TAG");

  app.backend.key(toolkit::keys::kEnter);  // "... nicht ordnungsgemäß geschlossen"
  app.backend.idle(1);
  app.backend.key(toolkit::keys::kEnter);  // "... neu aufgebaut: 300 Karten gefunden"
  ASSERT_TRUE(app.openCards("KARTEI"));
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.backend.shownAnywhere("Die Kartei KARTEI wurde nicht ordnungsgem\x84\xE1 geschlossen"));
  EXPECT_TRUE(app.backend.shown(25, "Die Kartei KARTEI wird neu aufgebaut..."));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "300 Karten gefunden, davon 75 markiert.");
  // Every card is there under its key, the marks are counted.
  EXPECT_EQ(cardCount(app.ctx), 300);
  EXPECT_EQ(app.ctx.state.MarkedCount, 75u);
  EXPECT_EQ(app.ctx.state.CurrentCard.matchCode.str(), "KARTE1000");
  int keys = 0;
  storage::RecordNumber n = 0;
  std::string key;
  app.ctx.engine.RewindCards(app.ctx.WorkCardFile);
  while (app.ctx.engine.StepNext(app.ctx.WorkCardFile.index, n, key)) ++keys;
  EXPECT_EQ(keys, 300);
  // The files as the killed run left them are kept.
  EXPECT_EQ(fileBytes("KARTEI.DA~"), dat);
  EXPECT_EQ(fileBytes("KARTEI.MU~"), mus);
  EXPECT_EQ(fileBytes("KARTEI.TA~"), tag);
  CloseWorkCardFile(app.ctx);
  EXPECT_FALSE(fs::exists("KARTEI.LCK"));

  // The next start is an ordinary one.
  ASSERT_TRUE(app.openCards("KARTEI"));
  EXPECT_EQ(app.ctx.state.MarkedCount, 75u);
  CloseWorkCardFile(app.ctx);
}

TEST(WorkCardFile, AKillWhileANewCardFileIsCreatedIsRepairedAtTheNextStart) {
  TestApp app;
  // Killed between creating the data file and its index.
  killedRun([&app] {
    platform::CardFileLock lock;
    if (lock.acquire("KARTEI") != platform::LockOutcome::Taken) ::_exit(1);
    storage::RecordFile data;
    app.ctx.engine.CreateRecordFile(data, "KARTEI.DAT", storage::kCardRecordLength);
    ::_exit(0);
  });
  ASSERT_TRUE(fs::exists("KARTEI.DAT"));
  ASSERT_FALSE(fs::exists("KARTEI.MUS"));
  app.backend.key(toolkit::keys::kEnter);  // not closed: rebuilt
  app.backend.idle(1);
  app.backend.key(toolkit::keys::kEnter);  // 0 cards found
  app.backend.idle(1);
  int prompts = 0;
  app.ctx.commands.firstCardPrompt = [&](AppContext&) { ++prompts; };
  ASSERT_TRUE(app.openCards("KARTEI"));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "0 Karten gefunden, davon 0 markiert.");
  EXPECT_EQ(prompts, 1);
  CloseWorkCardFile(app.ctx);
  EXPECT_EQ(fs::file_size("KARTEI.MUS"), 1345u);
  EXPECT_EQ(fs::file_size("KARTEI.TAG"), 1345u);
  EXPECT_FALSE(fs::exists("KARTEI.LCK"));
}

// Killed at random moments while cards are added, marked and deleted: the
// next start loses none of the cards the run had stored, and the card index
// and the mark file agree with the data file afterwards.
TEST(WorkCardFile, KillsAtRandomMomentsLoseNoStoredCard) {
  std::mt19937 random(20261222);
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    TestApp app;
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(done[0]);
      app.ctx.commands.firstCardPrompt = [](AppContext&) {};
      if (!app.openCards("KARTEI")) ::_exit(1);
      // Operation i adds card i (every third marked); every fifth deletes
      // card i - 3 again. Each finished operation is reported.
      for (std::uint32_t i = 0;; ++i) {
        app.addCard("KARTE" + std::to_string(100000 + i), i % 3 == 0);
        if (i % 5 == 4) {
          std::string key = "KARTE" + std::to_string(100000 + i - 3);
          storage::CardRecord card{};
          if (app.ctx.engine.FindCard(app.ctx.WorkCardFile, card, key, true))
            app.ctx.engine.UnmarkCard(app.ctx.WorkCardFile, app.ctx.MarkFile, card);
          key = "KARTE" + std::to_string(100000 + i - 3);
          app.ctx.engine.DeleteCard(app.ctx.WorkCardFile, key);
        }
        if (::write(done[1], &i, sizeof i) != sizeof i) ::_exit(2);
      }
    }
    ::close(done[1]);
    ::usleep(2000 + random() % 60'000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::uint32_t last = 0, value = 0;
    bool any = false;
    while (::read(done[0], &value, sizeof value) == sizeof value) {
      last = value;
      any = true;
    }
    ::close(done[0]);
    if (!any) continue;  // killed before the first card was stored

    for (int i = 0; i < 2; ++i) {
      app.backend.key(toolkit::keys::kEnter);  // not closed; rebuilt
      app.backend.idle(1);
    }
    ASSERT_TRUE(app.openCards("KARTEI"));
    storage::Engine& engine = app.ctx.engine;
    // Every card stored and not deleted by a finished operation is there
    // (the operation under way may have deleted one more).
    for (std::uint32_t i = 0; i <= last; ++i) {
      const bool deleted = i + 3 <= last + 1 && (i + 3) % 5 == 4;
      if (deleted) continue;
      std::string key = "KARTE" + std::to_string(100000 + i);
      storage::CardRecord card{};
      EXPECT_TRUE(engine.FindCard(app.ctx.WorkCardFile, card, key, true)) << key;
    }
    // Index and data agree: every key names its own card, every card has
    // a key; every mark names a marked card.
    std::int32_t keys = 0;
    storage::CardRecord card{};
    std::string key;
    engine.RewindCards(app.ctx.WorkCardFile);
    while (engine.NextCard(app.ctx.WorkCardFile, card, key)) {
      ++keys;
      EXPECT_EQ(card.matchCode.str(), key);
      EXPECT_EQ(engine.IsMarked(app.ctx.MarkFile, card), card.mark.view() == "*") << key;
    }
    EXPECT_EQ(keys, cardCount(app.ctx));
    EXPECT_EQ(static_cast<std::int32_t>(app.ctx.state.MarkedCount),
              engine.CountMarks(app.ctx.MarkFile));
    CloseWorkCardFile(app.ctx);
  }
}

// plattero-restore killed at any change it makes: the next start of
// plattero tells a restore was interrupted when its marker is there,
// rebuilds from the data file, which is whole at every moment, and opens
// the card file with every card and mark.
TEST(WorkCardFile, TheStartAfterAKilledRestoreOpensEveryCard) {
  const std::string restoreProgram = std::string(PLATTERO_BIN_DIR) + "/plattero-restore";
  const fs::path pristine =
      fs::temp_directory_path() / ("plattero-pristine-" + std::to_string(::getpid()));
  fs::create_directories(pristine);
  std::map<std::string, bool> cards;  // key -> marked
  {
    TestApp app;
    app.ctx.commands.firstCardPrompt = [](AppContext&) {};
    ASSERT_TRUE(app.openCards("KARTEI"));
    for (int i = 0; i < 200; ++i) {
      const std::string key = "KARTE" + std::to_string(1000 + i);
      app.addCard(key, i % 4 == 0);
      cards[key] = i % 4 == 0;
    }
    for (int i = 1; i < 200; i += 6) {
      std::string key = "KARTE" + std::to_string(1000 + i);
      app.ctx.engine.DeleteCard(app.ctx.WorkCardFile, key);  // unmarked ones only
      cards.erase(key);
    }
    CloseWorkCardFile(app.ctx);
    for (const char* ext : {".DAT", ".MUS", ".TAG"})
      fs::copy_file("KARTEI" + std::string(ext), pristine / ("KARTEI" + std::string(ext)));
  }
  const std::size_t marked =
      std::count_if(cards.begin(), cards.end(), [](const auto& c) { return c.second; });
  int withMarker = 0;
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("plattero-restore killed before change " + std::to_string(n));
    ASSERT_LT(n, 10'000);
    TestApp app;
    for (const auto& entry : fs::directory_iterator(pristine))
      fs::copy_file(entry.path(), entry.path().filename());
    const int status = plattero::testing::runKilledAt(".", restoreProgram, "KARTEI\n", n);
    const bool marker = fs::exists("KARTEI.RST");
    const bool lockFile = fs::exists("KARTEI.LCK");
    // The messages: the interrupted restore, the card file not closed, the
    // cards found.
    const int messages = (marker ? 1 : 0) + (marker || lockFile ? 2 : 0);
    for (int i = 0; i < messages; ++i) {
      if (i > 0) app.backend.idle(1);
      app.backend.key(toolkit::keys::kEnter);
    }
    app.ctx.commands.firstCardPrompt = [](AppContext&) { ADD_FAILURE() << "no card found"; };
    ASSERT_TRUE(app.openCards("KARTEI"));
    EXPECT_TRUE(app.backend.scriptEmpty());
    if (marker) {
      ++withMarker;
      EXPECT_TRUE(app.backend.shownAnywhere(
          "Eine Restauration der Kartei KARTEI (plattero-restore) wurde unterbrochen."));
    }
    storage::Engine& engine = app.ctx.engine;
    EXPECT_EQ(cardCount(app.ctx), static_cast<int>(cards.size()));
    EXPECT_EQ(app.ctx.state.MarkedCount, marked);
    for (const auto& [key, isMarked] : cards) {
      std::string k = key;
      storage::CardRecord card{};
      ASSERT_TRUE(engine.FindCard(app.ctx.WorkCardFile, card, k, true)) << key;
      EXPECT_EQ(engine.IsMarked(app.ctx.MarkFile, card), isMarked) << key;
    }
    CloseWorkCardFile(app.ctx);
    for (const char* ext : {".LCK", ".RST", ".DAT.new", ".BAK.new"})
      EXPECT_FALSE(fs::exists("KARTEI" + std::string(ext))) << ext;
    if (status != plattero::testing::kKilled) break;  // it ran to its end
  }
  EXPECT_GT(n, 20);
  EXPECT_GT(withMarker, 10);
  fs::remove_all(pristine);
}

// An earlier version of plattero-restore, killed, left a short data file
// beside the backup that holds every card: the start says so and does not
// rebuild from the short file; plattero-restore then brings every card back.
TEST(WorkCardFile, AShortDataFileLeftByAnEarlierRestoreIsNotRebuiltFrom) {
  TestApp app;
  ASSERT_TRUE(app.openCards("KARTEI"));
  for (int i = 0; i < 50; ++i) app.addCard("KARTE" + std::to_string(100 + i), i % 5 == 0);
  CloseWorkCardFile(app.ctx);
  fs::rename("KARTEI.DAT", "KARTEI.BAK");
  {
    const std::string full = fileBytes("KARTEI.BAK");
    std::ofstream("KARTEI.DAT", std::ios::binary)
        << full.substr(0, 21 * storage::kCardRecordLength);
    std::ofstream("KARTEI.LCK") << "4711\n";
  }
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator("."))
    before[entry.path().filename().string()] = fileBytes(entry.path().string());

  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(app.openCards("KARTEI"));
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "Eine Restauration der Kartei KARTEI (plattero-restore) wurde unterbrochen.");
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1),
            "KARTEI.DAT enth\x84lt nur 20 der 50 Karten aus KARTEI.BAK.");
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator("."))
    after[entry.path().filename().string()] = fileBytes(entry.path().string());
  // Every file as it was (the lock file names the last holder only).
  EXPECT_TRUE(fs::exists("KARTEI.LCK"));
  after.erase("KARTEI.LCK");
  before.erase("KARTEI.LCK");
  EXPECT_TRUE(after == before);

  storage::Engine engine;
  std::istringstream in("KARTEI\n");
  std::ostringstream out;
  restore::Console console{in, out, false};
  ASSERT_EQ(restore::runRestore(engine, app.platform, console), restore::kRestored) << out.str();
  app.backend.key(toolkit::keys::kEnter);
  ASSERT_TRUE(app.openCards("KARTEI"));
  EXPECT_EQ(cardCount(app.ctx), 50);
  EXPECT_EQ(app.ctx.state.MarkedCount, 10u);
  CloseWorkCardFile(app.ctx);
  EXPECT_EQ(fileBytes("KARTEI.BAK"), before["KARTEI.BAK"]);
}

TEST(WorkCardFile, ARebuildThatCannotRunChangesNothing) {
  struct Case {
    const char* name;
    std::uint64_t freeDisk;
    bool hangUp;  // the terminal closes at the first message instead
  };
  const Case cases[] = {{"too little space", 1000, false}, {"hang-up at the message", 100'000'000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    killedRun(app, 40);
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator("."))
      before[entry.path().filename().string()] = fileBytes(entry.path().string());

    app.platform.freeDisk = c.freeDisk;
    if (c.hangUp) {
      app.backend.terminate();
      EXPECT_THROW(app.openCards("KARTEI"), platform::ProgramExit);
    } else {
      app.backend.key(toolkit::keys::kEnter);
      app.backend.idle(1);
      app.backend.key(toolkit::keys::kEnter);
      EXPECT_FALSE(app.openCards("KARTEI"));
      EXPECT_EQ(app.ctx.dialogs.messageBox.line(2), "Bitte die Kartei mit plattero-restore wiederherstellen.");
    }
    EXPECT_TRUE(app.backend.scriptEmpty());
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator("."))
      after[entry.path().filename().string()] = fileBytes(entry.path().string());
    // Every file as it was (the lock file names the last holder only).
    after.erase("KARTEI.LCK");
    before.erase("KARTEI.LCK");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::exists("KARTEI.LCK"));  // the next start tries again
  }
}

TEST(WorkCardFile, ALockFileThatCannotBeMadeKeepsTheCardFileClosed) {
  TestApp app;
  fs::create_directory("PLATTERO.LCK");  // in the way, like a folder without write access
  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(app.openCards());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Die Kartei PLATTERO kann nicht angelegt werden.");
  EXPECT_FALSE(fs::exists("PLATTERO.DAT"));

  std::ofstream("PLATTERO.DAT", std::ios::binary) << std::string(967, '\0');
  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(app.openCards());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), unusableCardFileText("PLATTERO"));
  EXPECT_NE(app.ctx.dialogs.messageBox.line(1).find("PLATTERO.LCK"), std::string::npos);
  EXPECT_EQ(fileBytes("PLATTERO.DAT"), std::string(967, '\0'));
  EXPECT_FALSE(fs::exists("PLATTERO.MUS"));
  EXPECT_FALSE(app.ctx.WorkCardFile.data.isOpen());
}

TEST(WorkCardFile, ACardFileOpenInAnotherProgramIsNotOpened) {
  TestApp app;
  platform::CardFileLock other;  // another running plattero
  ASSERT_EQ(other.acquire("PLATTERO"), platform::LockOutcome::Taken);
  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(app.openCards());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), unusableCardFileText("PLATTERO"));
  EXPECT_NE(app.ctx.dialogs.messageBox.line(1).find("anderen Plattero-Programm"), std::string::npos);
  EXPECT_FALSE(fs::exists("PLATTERO.DAT"));
  EXPECT_FALSE(app.ctx.WorkCardFile.data.isOpen());
  other.releaseClean();
}

}  // namespace
}  // namespace plattero::shell
