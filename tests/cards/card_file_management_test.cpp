// Card file management as scenarios on the test back end: each one reads
// the card files back from their bytes on disk.
#include "cards/card_file_management.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "card_file_app.h"
#include "platform/card_file_rename.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/program_exit.h"
#include "shell/profile.h"

namespace plattero::cards {
namespace {

using testing::CardFileApp;
using testing::DiskCardFile;
using testing::fileBytes;
namespace fs = std::filesystem;
namespace keys = toolkit::keys;
using VS = std::vector<std::string>;

const std::string kExists = "Kartei existiert bereits!";
const std::string kNameTaken = "Karteiname existiert bereits!";
const std::string kDeleteOpen = "Die in Bearbeitung befindliche Datei kann nicht gel\x94scht werden!";
const std::string kMergeSelf = "Sie k\x94nnen eine Kartei nicht in sich selbst einladen!";

void appendBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::app);
  out << bytes;
}

// The record bytes of a card without its mark field.
std::string withoutMark(const storage::CardRecord& card) {
  const auto* p = reinterpret_cast<const char*>(&card);
  return std::string(p + 2, storage::kCardRecordSize - 2);
}

// The engine's commits (the fsync of a flush) while a test runs: the name
// of each file synced, and what the folder held at that moment. A test
// installs it with setCommitForTesting and may act at the commit of one
// file (another program taking a name meanwhile).
struct CommitLog {
  struct Commit {
    std::string file;  // the file synced, without its folder
    std::vector<std::string> present;  // the watched names present at the moment
  };
  std::vector<std::string> watched;
  std::vector<Commit> commits;
  std::string actAtFile;      // when this file is synced ...
  std::function<void()> act;  // ... this runs first

  static CommitLog& current() {
    static CommitLog log;
    return log;
  }
  static int commit(int fd) {
    CommitLog& log = current();
    std::error_code ec;
    const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    Commit c{target.filename().string(), {}};
    for (const std::string& name : log.watched)
      if (fs::exists(name)) c.present.push_back(name);
    log.commits.push_back(c);
    if (log.act && c.file == log.actAtFile) log.act();
    return ::fsync(fd);
  }
  // The commits of this file.
  std::vector<Commit> of(const std::string& file) const {
    std::vector<Commit> found;
    for (const Commit& c : commits)
      if (c.file == file) found.push_back(c);
    return found;
  }
};

// Installs a fresh CommitLog in the app's engine for the test's lifetime.
struct CommitWatch {
  explicit CommitWatch(storage::Engine& engine) : engine_(engine) {
    CommitLog::current() = CommitLog{};
    engine_.setCommitForTesting(&CommitLog::commit);
  }
  ~CommitWatch() {
    engine_.setCommitForTesting(nullptr);
    CommitLog::current() = CommitLog{};
  }
  CommitLog& log() { return CommitLog::current(); }

 private:
  storage::Engine& engine_;
};

// --- selectCardFile -----------------------------------------------------------

TEST(SelectCardFile, EscapeReopensTheSameCardFileOnTheLastCardInTheFolderOfBefore) {
  CardFileApp app;
  app.open({"ABBA", "BEATLES", "QUEEN"});
  app.ctx.state.LastCardKey = "QUEEN";
  fs::create_directory("sub");
  const std::string folder = platform::currentFolder();
  app.pick("*.MUS", "sub");        // into the folder "sub" ...
  app.backend.key(keys::kEscape);  // ... and out with Escape
  selectCardFile(app.ctx);
  EXPECT_EQ(platform::currentFolder(), folder);
  EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTERO");
  EXPECT_EQ(app.currentKey(), "QUEEN");
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "BEATLES", "QUEEN"}));
  EXPECT_TRUE(app.indexOnCurrent());
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST(SelectCardFile, OpensACardFileOfAnotherFolderAndStaysThere) {
  CardFileApp app;
  app.open({"ABBA"}, {"ABBA"});
  fs::create_directory("sub");
  app.makeCardFile("sub/JAZZ", {"COLTRANE", "DAVIS"}, {"DAVIS"});
  app.pick("*.MUS", "sub");
  app.backend.key(keys::kDown);  // "..", then JAZZ.MUS
  app.backend.key(keys::kEnter);
  selectCardFile(app.ctx);
  EXPECT_EQ(app.ctx.state.WorkFileName, "JAZZ");
  EXPECT_EQ(fs::path(platform::currentFolder()).filename(), "sub");
  EXPECT_EQ(app.storedKeys(), (VS{"COLTRANE", "DAVIS"}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(), "Analysiere Markierungen...");
  // The card file of before was closed whole.
  const DiskCardFile before = app.readBack("../PLATTERO");
  EXPECT_TRUE(before.consistent);
  EXPECT_EQ(before.marks, (VS{"ABBA"}));
}

// A card file that cannot be used is refused before the open one is closed:
// the open card file stays open as it was, and the chosen files are left
// byte for byte as they were.
TEST(SelectCardFile, ACardFileThatCannotBeUsedLeavesTheOpenOneOpen) {
  struct Case {
    const char* what;
    const char* chosen;  // the name in the pick list
    std::function<void(CardFileApp&)> make;
    std::string message;  // line 0 of the message box
  };
  const std::vector<Case> cases = {
      {"damaged data file", "OTHER.MUS",
       [](CardFileApp& a) {
         a.makeCardFile("OTHER", {"X"});
         appendBytes("OTHER.DAT", "garbage");
       },
       shell::unusableCardFileText("OTHER")},
      {"damaged card index", "OTHER.MUS",
       [](CardFileApp& a) {
         a.makeCardFile("OTHER", {"X"});
         std::ofstream("OTHER.MUS", std::ios::binary) << std::string(100, 'x');
       },
       shell::unusableCardFileText("OTHER")},
      {"data file is a folder", "OTHER.MUS",
       [](CardFileApp& a) {
         a.makeCardFile("OTHER", {"X"});
         fs::remove("OTHER.DAT");
         fs::create_directory("OTHER.DAT");
       },
       shell::unusableCardFileText("OTHER")},
      {"index without data file", "OTHER.MUS",
       [](CardFileApp& a) {
         a.makeCardFile("OTHER", {"X"});
         fs::remove("OTHER.DAT");
       },
       shell::unusableCardFileText("OTHER")},
      {"name longer than 8", "LONGNAME1.MUS", [](CardFileApp& a) { a.makeCardFile("LONGNAME1", {"X"}); },
       "Der Name \"LONGNAME1\" ist l\x84nger als 8 Zeichen:"},
      {"extension in small letters", "jazz.mus",
       [](CardFileApp& a) {
         a.makeCardFile("jazz", {"X"});
         fs::rename("jazz.MUS", "jazz.mus");
       },
       "\"jazz.mus\" ist keine Kartei:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardFileApp app;
    app.open({"ABBA", "QUEEN"});
    showLastCard(app.ctx);
    c.make(app);
    const std::string chosen = c.chosen;
    const std::string base = chosen.substr(0, chosen.rfind('.'));
    const std::vector<std::string> otherBefore = app.trioBytes(base);
    const std::string folder = platform::currentFolder();
    app.pick("*.MUS", c.chosen);
    app.backend.key(keys::kEnter);  // the message
    selectCardFile(app.ctx);
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), c.message);
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTERO");
    EXPECT_EQ(platform::currentFolder(), folder);
    EXPECT_EQ(app.currentKey(), "QUEEN");
    EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "QUEEN"}));
    EXPECT_EQ(app.trioBytes(base), otherBefore);
    EXPECT_FALSE(fs::exists(base + ".LCK"));
  }
}

TEST(SelectCardFile, ACardFileAnotherRunningProgramHoldsIsRefused) {
  CardFileApp app;
  app.open({"ABBA"});
  app.makeCardFile("OTHER", {"X"});
  platform::CardFileLock other;  // another program with OTHER open
  ASSERT_EQ(other.acquire("OTHER"), platform::LockOutcome::Taken);
  app.pick("*.MUS", "OTHER.MUS");
  app.ok();
  selectCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "sie ist in einem anderen Plattero-Programm ge\x94" "ffnet.");
  EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTERO");
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA"}));
}

// --- newCardFile ------------------------------------------------------------------

TEST(NewCardFile, CreatesTheTrioInCapitalsAndAsksForTheFirstCard) {
  CardFileApp app;
  app.open({"ABBA"});
  app.backend.type("jazz");
  app.backend.key(keys::kEnter);
  app.ok();  // the first-card box
  app.backend.type("ERSTE");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  newCardFile(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.state.WorkFileName, "JAZZ");
  for (const char* name : {"JAZZ.DAT", "JAZZ.MUS", "JAZZ.TAG"}) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_EQ(app.storedKeys(), (VS{"ERSTE"}));
  EXPECT_EQ(app.readBack("PLATTERO").keys, (VS{"ABBA"}));
}

TEST(NewCardFile, AnExistingNameOrEscapeChangesNothing) {
  CardFileApp app;
  app.open({"ABBA"});
  app.makeCardFile("ROCK", {"X"});
  const std::vector<std::string> rock = app.trioBytes("ROCK");
  app.backend.type("rock");
  app.backend.key(keys::kEnter);
  app.ok();
  newCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kExists);
  app.backend.type("POP");
  app.backend.key(keys::kEscape);
  newCardFile(app.ctx);
  EXPECT_FALSE(fs::exists("POP.DAT"));
  EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTERO");
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA"}));
  EXPECT_EQ(app.trioBytes("ROCK"), rock);
}

// --- renameCardFile ---------------------------------------------------------------

TEST(RenameCardFile, RenamesTheTrioAndOpensItUnderItsNameInCapitals) {
  CardFileApp app;
  app.open({"ABBA", "QUEEN"}, {"QUEEN"});
  for (int i = 0; i < 8; ++i) app.backend.key(keys::kDel);  // the preset goes
  app.backend.type("Neu");
  app.backend.key(keys::kEnter);
  app.backend.type("J");
  renameCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0), "Kartei in \"NEU\" umbenennen?");
  EXPECT_EQ(app.ctx.state.WorkFileName, "NEU");
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    EXPECT_TRUE(fs::exists(std::string("NEU") + ext)) << ext;
    EXPECT_FALSE(fs::exists(std::string("Neu") + ext)) << ext;
    EXPECT_FALSE(fs::exists(std::string("PLATTERO") + ext)) << ext;
  }
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "QUEEN"}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
}

// The profile names the card file by its new name as soon as the rename is
// done, so that a start after a kill or a closed terminal finds the cards;
// everything else in it stays as the file had it (this run's settings and
// its current card are for the normal end to write), and without a profile
// one of the default settings is written.
TEST(RenameCardFile, TheProfileNamesTheNewNameAtOnceAndKeepsEverythingElse) {
  shell::ProfileSettings onDisk;
  onDisk.workFileName = "PLATTERO";
  onDisk.lastCardKey = "ABBA";
  onDisk.clock = true;
  onDisk.background = shell::ColourPair{1, 2};
  onDisk.printerDriverName = "NADEL";
  const std::string older = shell::profileText(onDisk) + "a line of the user's\r\n";
  for (const bool withProfile : {true, false}) {
    SCOPED_TRACE(withProfile ? "with a profile" : "without a profile");
    CardFileApp app;
    app.open({"ABBA", "QUEEN"});
    if (withProfile) std::ofstream("PLATTERO.PRO", std::ios::binary) << older;
    app.ctx.settings.clock = false;  // changed in Setup during this run
    app.ctx.settings.background = shell::ColourPair{3, 4};
    for (int i = 0; i < 8; ++i) app.backend.key(keys::kDel);
    app.backend.type("NEU");
    app.backend.key(keys::kEnter);
    app.backend.type("J");
    renameCardFile(app.ctx);
    EXPECT_TRUE(app.backend.scriptEmpty());
    ASSERT_EQ(app.ctx.state.WorkFileName, "NEU");
    shell::ProfileSettings expected = withProfile ? onDisk : shell::ProfileSettings{};
    expected.workFileName = "NEU";
    EXPECT_EQ(fileBytes("PLATTERO.PRO"), shell::profileText(expected));
    EXPECT_FALSE(fs::exists("PLATTERO.PRO.tmp"));
  }
}

// A lock file left under the new name by a card file that is gone does not
// make the renamed card file look unclosed: nothing is rebuilt.
TEST(RenameCardFile, AStaleLockFileOfTheNewNameIsNoReasonToRebuild) {
  CardFileApp app;
  app.open({"ABBA", "QUEEN"});
  std::ofstream("NEU.LCK") << "4711\n";
  app.readBack("PLATTERO");  // flushed
  const std::vector<std::string> before = app.trioBytes("PLATTERO");
  for (int i = 0; i < 8; ++i) app.backend.key(keys::kDel);
  app.backend.type("NEU");
  app.backend.key(keys::kEnter);
  app.backend.type("J");
  renameCardFile(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.state.WorkFileName, "NEU");
  EXPECT_EQ(app.trioBytes("NEU"), before);
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "QUEEN"}));
}

TEST(RenameCardFile, RefusedWhenAnyFileOfTheNewNameExists) {
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    SCOPED_TRACE(ext);
    CardFileApp app;
    app.open({"ABBA"});
    const std::string taken = std::string("NEU") + ext;
    std::ofstream(taken, std::ios::binary) << "someone else's";
    const std::vector<std::string> mine = app.trioBytes("PLATTERO");
    for (int i = 0; i < 8; ++i) app.backend.key(keys::kDel);
    app.backend.type("NEU");
    app.backend.key(keys::kEnter);
    app.ok();
    renameCardFile(app.ctx);
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kNameTaken);
    EXPECT_EQ(fileBytes(taken), "someone else's");
    EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTERO");
    EXPECT_EQ(app.trioBytes("PLATTERO"), mine);
    EXPECT_EQ(app.storedKeys(), (VS{"ABBA"}));
  }
  // The unchanged name is taken by the card file itself.
  CardFileApp app;
  app.open({"ABBA"});
  app.backend.key(keys::kEnter);
  app.ok();
  renameCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kNameTaken);
}

TEST(RenameCardFile, AFailedRenameUndoesTheOnesDone) {
  CardFileApp app;
  app.makeCardFile("OLD", {"A"});
  std::ofstream("NEW.MUS", std::ios::binary) << "taken";  // the last rename fails
  const std::vector<std::string> old = app.trioBytes("OLD");
  bool undoFailed = true;
  EXPECT_EQ(platform::moveCardFileTrio("OLD", "NEW", undoFailed), platform::kErrorTargetExists);
  EXPECT_FALSE(undoFailed);
  EXPECT_EQ(app.trioBytes("OLD"), old);
  EXPECT_FALSE(fs::exists("NEW.DAT"));
  EXPECT_FALSE(fs::exists("NEW.TAG"));
  EXPECT_EQ(fileBytes("NEW.MUS"), "taken");
}

// A name that another running program holds (its lock), with none of its
// files there yet, is taken: the rename would give it a second holder.
TEST(RenameCardFile, RefusedWhenAnotherProgramHoldsTheNewName) {
  CardFileApp app;
  app.open({"ABBA"});
  platform::CardFileLock other;
  ASSERT_EQ(other.acquire("NEU"), platform::LockOutcome::Taken);
  for (int i = 0; i < 8; ++i) app.backend.key(keys::kDel);
  app.backend.type("NEU");
  app.backend.key(keys::kEnter);
  app.ok();
  renameCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kNameTaken);
  EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTERO");
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    EXPECT_TRUE(fs::exists(std::string("PLATTERO") + ext)) << ext;
    EXPECT_FALSE(fs::exists(std::string("NEU") + ext)) << ext;
  }
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA"}));
}

// --- deleteCardFile ---------------------------------------------------------------

TEST(DeleteCardFile, TheOpenCardFileIsRefusedByItsNameAndByAnyOther) {
  CardFileApp app;
  app.open({"ABBA"});
  const std::vector<std::string> mine = app.trioBytes("PLATTERO");
  app.pick("*.MUS", "PLATTERO.MUS");
  app.ok();
  deleteCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kDeleteOpen);

  // The same files through links in another folder.
  fs::create_directory("sub");
  fs::create_symlink("../PLATTERO.MUS", "sub/OTHER.MUS");
  fs::create_symlink("../PLATTERO.DAT", "sub/OTHER.DAT");
  const std::string folder = platform::currentFolder();
  app.pick("*.MUS", "sub");
  app.backend.key(keys::kDown);
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEnter);  // the message
  deleteCardFile(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kDeleteOpen);
  EXPECT_EQ(platform::currentFolder(), folder);
  EXPECT_TRUE(fs::is_symlink("sub/OTHER.MUS"));
  EXPECT_EQ(app.trioBytes("PLATTERO"), mine);
}

TEST(DeleteCardFile, OnlyTheTabKeyDeletesAndTheCardIndexGoesFirst) {
  CardFileApp app;
  app.open({"ABBA"});
  app.makeCardFile("ROCK", {"X"});
  const std::vector<std::string> rock = app.trioBytes("ROCK");
  // "Ja", then Enter instead of Tab.
  app.pick("*.MUS", "ROCK.MUS");
  app.backend.type("J");
  app.backend.key(keys::kEnter);
  deleteCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0), "\"ROCK.MUS\" l\x94schen ?");
  EXPECT_EQ(app.trioBytes("ROCK"), rock);

  // "Ja", then Tab: the warning in white on red, then the three files go.
  std::uint8_t warningAttr = 0;
  app.console.hooks().tick = [&] {
    for (int r = 1; r <= toolkit::kRows; ++r) {
      const std::size_t c = app.row(r).find("Dr\x81" "cken Sie jetzt die TAB Taste um \"ROCK.MUS\" zu l\x94schen");
      if (c != std::string::npos) warningAttr = app.console.screen().at(static_cast<int>(c) + 1, r).attr;
    }
  };
  app.pick("*.MUS", "ROCK.MUS");
  app.backend.type("J");
  app.backend.key(keys::kTab);
  app.ok();
  deleteCardFile(app.ctx);
  EXPECT_EQ(warningAttr, toolkit::makeAttr(15, 4));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "\"ROCK\" wurde gel\x94scht!");
  for (const char* name : {"ROCK.DAT", "ROCK.MUS", "ROCK.TAG", "ROCK.LCK"}) EXPECT_FALSE(fs::exists(name)) << name;
  // Every dialog has its own colours again.
  EXPECT_EQ(app.ctx.dialogs.infoWindow.attr(), app.ctx.settings.messages.attr());
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA"}));
}

// A file that cannot be deleted is reported, never "wurde gelöscht!"; the
// card index goes first, so a failure after it leaves no card file behind
// that looks whole.
TEST(DeleteCardFile, AFileThatCannotBeDeletedIsReported) {
  CardFileApp app;
  app.open({"ABBA"});
  app.makeCardFile("ROCK", {"X"});
  fs::remove("ROCK.DAT");
  fs::create_directories("ROCK.DAT/inside");  // no file can take it away
  app.pick("*.MUS", "ROCK.MUS");
  app.backend.type("J");
  app.backend.key(keys::kTab);
  app.ok();
  deleteCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0).rfind("\"ROCK.DAT\" kann nicht gel\x94scht werden (Fehler ", 0), 0u)
      << app.ctx.dialogs.messageBox.line(0);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "Die Kartei \"ROCK\" wurde nur zum Teil gel\x94scht.");
  EXPECT_FALSE(fs::exists("ROCK.MUS"));
  EXPECT_TRUE(fs::exists("ROCK.TAG"));
}

TEST(DeleteCardFile, ACardFileAnotherRunningProgramHoldsIsRefused) {
  CardFileApp app;
  app.open({"ABBA"});
  app.makeCardFile("ROCK", {"X"});
  platform::CardFileLock other;
  ASSERT_EQ(other.acquire("ROCK"), platform::LockOutcome::Taken);
  app.pick("*.MUS", "ROCK.MUS");
  app.ok();
  deleteCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "sie ist in einem anderen Plattero-Programm ge\x94" "ffnet.");
  EXPECT_TRUE(fs::exists("ROCK.MUS"));
}

// DOS names know no letter case: "plattero" beside the open "PLATTERO" is
// the open card file by its name, and is not deleted.
TEST(DeleteCardFile, TheOpenCardFileIsRefusedInAnyLetterCase) {
  CardFileApp app;
  app.open({"ABBA"});
  app.makeCardFile("plattero", {"X"});
  const std::vector<std::string> other = app.trioBytes("plattero");
  app.pick("*.MUS", "plattero.MUS");
  app.backend.type("J");  // what a delete would be answered with
  app.backend.key(keys::kTab);
  app.ok();
  deleteCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kDeleteOpen);
  EXPECT_EQ(app.trioBytes("plattero"), other);
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA"}));
}

// A card file left by a killed run whose card index cannot be deleted: it
// stays whole, and so does its lock file, so that the next start that opens
// it still rebuilds it.
TEST(DeleteCardFile, AFailureBeforeTheIndexIsGoneKeepsTheLockFileOfAKilledRun) {
  CardFileApp app;
  app.open({"ABBA"});
  app.makeCardFile("ROCK", {"X"});
  std::ofstream("ROCK.LCK") << "4711\n";  // the lock file of a killed run
  const std::string data = fileBytes("ROCK.DAT");
  // While the TAB key is awaited, the card index becomes something that
  // cannot be deleted.
  bool swapped = false;
  app.console.hooks().tick = [&] {
    bool warning = false;
    for (int r = 1; r <= toolkit::kRows; ++r) warning = warning || app.row(r).find("TAB Taste") != std::string::npos;
    if (swapped || !warning) return;
    swapped = true;
    fs::remove("ROCK.MUS");
    fs::create_directories("ROCK.MUS/inside");
  };
  app.pick("*.MUS", "ROCK.MUS");
  app.backend.type("J");
  app.backend.key(keys::kTab);
  app.ok();
  deleteCardFile(app.ctx);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0).rfind("\"ROCK.MUS\" kann nicht gel\x94scht werden (Fehler ", 0), 0u)
      << app.ctx.dialogs.messageBox.line(0);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "Die Kartei \"ROCK\" bleibt unver\x84ndert.");
  EXPECT_EQ(fileBytes("ROCK.DAT"), data);
  EXPECT_TRUE(fs::exists("ROCK.TAG"));
  ASSERT_TRUE(fs::exists("ROCK.LCK"));
  platform::CardFileLock next;
  EXPECT_EQ(next.acquire("ROCK"), platform::LockOutcome::TakenStale);
  next.releaseKeepFile();
}

// --- mergeCardFile ----------------------------------------------------------------

TEST(MergeCardFile, TakesTheNewKeysWithTheirMarksAfterABackupCopy) {
  CardFileApp app;
  app.open({"A", "C", "E"}, {"A"});
  app.makeCardFile("OTHER", {"A", "C", "E", "K1", "K2", "K3", "K4", "K5", "K6", "K7"}, {"C", "K2", "K5"});
  const std::vector<std::string> other = app.trioBytes("OTHER");
  const DiskCardFile otherCards = app.readBack("OTHER");
  const DiskCardFile mineBefore = app.readBack("PLATTERO");  // flushed: what the backup must hold
  const std::vector<std::string> mine = app.trioBytes("PLATTERO");
  showLastCard(app.ctx);

  app.pick("*.MUS", "OTHER.MUS");
  app.backend.type("J");
  app.ok();
  mergeCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0), "Wollen Sie 10 Karten aus \"OTHER\" \x81" "bernehmen?");
  EXPECT_TRUE(app.shown("Karteikarte:    10"));
  EXPECT_TRUE(app.shown("\x81" "bernommen.:     7"));
  EXPECT_TRUE(app.shown("ausgelassen:     3"));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "7 Karteikarten \x81" "bernommen!");

  const DiskCardFile merged = app.readBack("PLATTERO");
  EXPECT_TRUE(merged.consistent);
  EXPECT_EQ(merged.keys, (VS{"A", "C", "E", "K1", "K2", "K3", "K4", "K5", "K6", "K7"}));
  EXPECT_EQ(merged.marks, (VS{"A", "K2", "K5"}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 3u);
  // Added cards are whole copies; the cards that were here stay as they were.
  for (const char* k : {"K1", "K2", "K3", "K4", "K5", "K6", "K7"})
    EXPECT_EQ(0, std::memcmp(&merged.cards.at(k), &otherCards.cards.at(k), storage::kCardRecordSize)) << k;
  for (const char* k : {"A", "C", "E"})
    EXPECT_EQ(0, std::memcmp(&merged.cards.at(k), &mineBefore.cards.at(k), storage::kCardRecordSize)) << k;
  // The other card file was only read; the backup holds the card file of before.
  EXPECT_EQ(app.trioBytes("OTHER"), other);
  EXPECT_EQ(fileBytes("PLATTERO.DA~"), mine[0]);
  EXPECT_EQ(fileBytes("PLATTERO.MU~"), mine[1]);
  EXPECT_EQ(fileBytes("PLATTERO.TA~"), mine[2]);
  EXPECT_EQ(app.currentKey(), "E");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(MergeCardFile, IntoItselfIsRefusedByNameAndThroughALink) {
  CardFileApp app;
  app.open({"A"});
  app.pick("*.MUS", "PLATTERO.MUS");
  app.ok();
  mergeCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kMergeSelf);

  fs::create_directory("sub");
  fs::create_symlink("../PLATTERO.MUS", "sub/SELF.MUS");
  fs::create_symlink("../PLATTERO.DAT", "sub/SELF.DAT");
  const std::string folder = platform::currentFolder();
  app.ctx.dialogs.messageBox.setLine(0, "");
  app.pick("*.MUS", "sub");
  app.backend.key(keys::kDown);
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEnter);  // the message
  mergeCardFile(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kMergeSelf);
  EXPECT_EQ(platform::currentFolder(), folder);
  EXPECT_EQ(app.storedKeys(), (VS{"A"}));
  EXPECT_FALSE(fs::exists("PLATTERO.DA~"));
}

// Another card file that cannot be read is refused before anything changes,
// without the engine's fatal path.
TEST(MergeCardFile, ACardFileThatCannotBeReadIsRefused) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string reason;  // line 1 of the message
  };
  platform::CardFileLock held;
  const std::vector<Case> cases = {
      {"damaged data file", [] { appendBytes("OTHER.DAT", "garbage"); },
       "die Datei OTHER.DAT ist besch\x84" "digt (Fehler 1010)."},
      {"data file missing", [] { fs::remove("OTHER.DAT"); }, "die Datei OTHER.DAT fehlt."},
      {"held by another program", [&] { held.acquire("OTHER"); },
       "sie ist in einem anderen Plattero-Programm ge\x94" "ffnet."},
      {"not closed by its last run", [] { std::ofstream("OTHER.LCK") << "4711\n"; },
       "sie wurde zuletzt nicht geschlossen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardFileApp app;
    app.open({"A"});
    app.makeCardFile("OTHER", {"K1"});
    c.spoil();
    const std::vector<std::string> other = app.trioBytes("OTHER");
    app.pick("*.MUS", "OTHER.MUS");
    app.backend.key(keys::kEnter);  // the message
    mergeCardFile(app.ctx);
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), shell::unusableCardFileText("OTHER"));
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), c.reason);
    EXPECT_EQ(app.storedKeys(), (VS{"A"}));
    EXPECT_EQ(app.trioBytes("OTHER"), other);
    EXPECT_FALSE(fs::exists("PLATTERO.DA~"));
    // A lock file stays: another program's, or that of the run that did not
    // close the card file (opening it repairs it then).
    EXPECT_EQ(fs::exists("OTHER.LCK"), c.reason.find("Programm") != std::string::npos ||
                                           c.reason.find("nicht geschlossen") != std::string::npos);
    held.releaseClean();
  }
}

// The other card file is held, as a reader holds it, for the whole time it
// is read: another program cannot open it meanwhile, and nothing of the
// lock is left once the merge is over.
TEST(MergeCardFile, HoldsTheOtherCardFilesLockWhileItIsRead) {
  CardFileApp app;
  app.open({"A"});
  app.makeCardFile("OTHER", {"K1", "K2", "K3", "K4"});
  app.platform.millisPerReading = 50;  // the counters are drawn after every card
  int probes = 0, held = 0;
  std::string lockText;
  app.console.hooks().tick = [&] {
    if (shell::cardCount(app.ctx) < 2) return;
    ++probes;
    if (platform::cardFileHeldElsewhere("OTHER")) ++held;
    lockText = fileBytes("OTHER.LCK");
  };
  app.pick("*.MUS", "OTHER.MUS");
  app.backend.type("J");
  app.ok();
  mergeCardFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "4 Karteikarten \x81"
            "bernommen!");
  ASSERT_GT(probes, 0);
  EXPECT_EQ(held, probes);
  EXPECT_EQ(lockText, std::to_string(::getpid()) + " lesend\n");
  EXPECT_FALSE(fs::exists("OTHER.LCK"));
  EXPECT_FALSE(platform::cardFileHeldElsewhere("OTHER"));
}

// A disk that fills during the merge stops it between two cards, never
// between a card and its mark: every card taken over has the mark it has in
// the other card file, and one warning says why the rest stayed there.
TEST(MergeCardFile, ADiskThatFillsStopsTheMergeBetweenTwoCards) {
  CardFileApp app;
  app.open({"A"});
  app.makeCardFile("OTHER", {"K1", "K2", "K3", "K4", "K5"}, {"K1", "K3", "K4"});
  app.platform.millisPerReading = 50;  // the counters are drawn after every card
  app.console.hooks().tick = [&] {
    if (shell::cardCount(app.ctx) >= 3) app.platform.freeDisk = 5000;
  };
  app.pick("*.MUS", "OTHER.MUS");
  app.backend.type("J");
  app.ok();  // the disk-space warning before K3
  app.backend.key(keys::kEnter);  // "2 Karteikarten übernommen!"
  mergeCardFile(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "2 Karteikarten \x81" "bernommen!");
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "Die \x81" "brigen wurden aus Platzmangel nicht \x81" "bernommen.");
  const DiskCardFile merged = app.readBack("PLATTERO");
  EXPECT_TRUE(merged.consistent);
  EXPECT_EQ(merged.keys, (VS{"A", "K1", "K2"}));
  EXPECT_EQ(merged.marks, (VS{"K1"}));
  EXPECT_EQ(merged.cards.at("K1").mark.str(), "*");
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
}

// A termination in the middle of the merge (here the other card file's
// damaged key ends the program half-way): the backup holds the card file of
// before, the other card file is untouched, and no card that was there has
// been overwritten.
TEST(MergeCardFile, ATerminationHalfWayLeavesTheBackupAndEveryOldCard) {
  CardFileApp app;
  app.open({"A", "B"});
  app.makeCardFile("OTHER", {"K1", "K2", "K3", "K5"});
  {
    storage::Engine engine;
    engine.startUp(app.platform.freeMemory);
    storage::CardFile cards;
    engine.OpenCardFile(cards, "OTHER.DAT", storage::kCardRecordLength, "OTHER.MUS", storage::kCardKeyLength);
    std::string key = "K4";
    engine.InsertKey(cards.index, 9999, key);  // a key beyond the data file
    engine.CloseCardFile(cards);
  }
  const std::vector<std::string> other = app.trioBytes("OTHER");
  app.readBack("PLATTERO");  // flushed
  const std::vector<std::string> mine = app.trioBytes("PLATTERO");
  app.pick("*.MUS", "OTHER.MUS");
  app.backend.type("J");
  app.backend.key(keys::kEnter);  // the engine's error window
  EXPECT_THROW(mergeCardFile(app.ctx), platform::ProgramExit);
  EXPECT_EQ(fileBytes("PLATTERO.DA~"), mine[0]);
  EXPECT_EQ(fileBytes("PLATTERO.MU~"), mine[1]);
  EXPECT_EQ(fileBytes("PLATTERO.TA~"), mine[2]);
  EXPECT_EQ(app.trioBytes("OTHER"), other);
  const std::string data = fileBytes("PLATTERO.DAT");
  ASSERT_GE(data.size(), mine[0].size());
  EXPECT_EQ(data.substr(0, mine[0].size()), mine[0]);  // new cards only behind the old ones
}

// A backup copy that cannot be written stops "Hinzuladen" before the first
// card is added.
TEST(MergeCardFile, StopsWhenTheBackupCopiesCannotBeMade) {
  CardFileApp app;
  app.open({"A"});
  app.makeCardFile("OTHER", {"B", "C"});
  fs::create_directories("PLATTERO.DA~/inside");  // no copy can replace it
  app.readBack("PLATTERO");                       // flushed
  const std::vector<std::string> mine = app.trioBytes("PLATTERO");
  app.pick("*.MUS", "OTHER.MUS");
  app.backend.type("J");
  app.backend.key(keys::kEnter);  // the backup's message
  mergeCardFile(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0).rfind("Die Sicherungskopie der Kartei kann nicht angelegt werden", 0), 0u)
      << app.ctx.dialogs.messageBox.line(0);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "Die Kartei bleibt unver\x84ndert.");
  EXPECT_EQ(app.storedKeys(), (VS{"A"}));
  EXPECT_EQ(app.trioBytes("PLATTERO"), mine);
}

// --- writeMarkedToFile, writeCardToFile ---------------------------------------------

TEST(WriteMarkedToFile, WritesUnmarkedCopiesOfTheMarkedCardsIntoANewCardFile) {
  CardFileApp app;
  app.open({"A", "B", "C", "D", "E", "F", "G", "H"}, {"B", "C", "E", "G", "H"});
  // A mark whose card is gone (a run that ended without closing the mark
  // file) is passed over; the cards after it are written all the same.
  {
    storage::CardRecord card = testing::sampleCard("D2");
    std::string k = "D2";
    app.ctx.engine.AddCard(app.ctx.WorkCardFile, card, k);
    app.ctx.engine.MarkCard(app.ctx.WorkCardFile, app.ctx.MarkFile, card);
    k = "D2";
    app.ctx.engine.DeleteCard(app.ctx.WorkCardFile, k);
    app.ctx.state.MarkedCount = 6;
  }
  const DiskCardFile mine = app.readBack("PLATTERO");
  app.ctx.state.SpareCard = testing::sampleCard("DELETED");
  showLastCard(app.ctx);
  app.backend.type("Best");
  app.backend.key(keys::kEnter);
  writeMarkedToFile(app.ctx);
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(), "Schreibe Karte Nr.    5 in \"BEST\"");
  for (const char* name : {"BEST.DAT.tmp", "BEST.MUS.tmp", "BEST.TAG.tmp", "BEST.LCK"})
    EXPECT_FALSE(fs::exists(name)) << name;
  // The trio is whole from the moment it has its names: its mark file is
  // there, empty, as the cards are unmarked.
  ASSERT_TRUE(fs::exists("BEST.TAG"));
  const DiskCardFile best = app.readBack("BEST");
  ASSERT_TRUE(best.opened);
  EXPECT_TRUE(best.consistent);
  EXPECT_TRUE(best.marks.empty());
  storage::Engine engine;
  engine.startUp(app.platform.freeMemory);
  storage::KeyIndex marks;
  engine.OpenKeyIndex(marks, "BEST.TAG", storage::kCardKeyLength);
  EXPECT_TRUE(engine.IoOk());
  EXPECT_EQ(best.keys, (VS{"B", "C", "E", "G", "H"}));
  for (const std::string& k : best.keys) {
    EXPECT_EQ(best.cards.at(k).mark.str(), " ") << k;
    EXPECT_EQ(withoutMark(best.cards.at(k)), withoutMark(mine.cards.at(k))) << k;
  }
  // The open card file keeps its marks; the card deleted last is gone.
  EXPECT_EQ(app.readBack("PLATTERO").marks, mine.marks);
  EXPECT_TRUE(app.ctx.state.SpareCard.matchCode.empty());
  EXPECT_EQ(app.currentKey(), "H");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(WriteMarkedToFile, RefusedWhenAnyFileOfTheTargetExists) {
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    SCOPED_TRACE(ext);
    CardFileApp app;
    app.open({"A"}, {"A"});
    const std::string taken = std::string("BEST") + ext;
    std::ofstream(taken, std::ios::binary) << "keep me";
    app.backend.type("Best");
    app.backend.key(keys::kEnter);
    app.ok();
    writeMarkedToFile(app.ctx);
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), kExists);
    EXPECT_EQ(fileBytes(taken), "keep me");
    for (const char* e : {".DAT", ".MUS", ".TAG"}) {
      if (std::string(e) == ext) continue;
      EXPECT_FALSE(fs::exists(std::string("BEST") + e)) << e;
    }
  }
}

TEST(WriteCardToFile, WritesExactlyTheCurrentCard) {
  CardFileApp app;
  app.open({"ABBA", "BEATLES", "QUEEN"}, {"BEATLES"});
  showNextCard(app.ctx, app.form());
  ASSERT_EQ(app.currentKey(), "BEATLES");
  const storage::CardRecord before = app.ctx.state.CurrentCard;
  app.backend.type("Eins");
  app.backend.key(keys::kEnter);
  writeCardToFile(app.ctx);
  const DiskCardFile eins = app.readBack("EINS");
  EXPECT_EQ(eins.keys, (VS{"BEATLES"}));
  EXPECT_TRUE(fs::exists("EINS.TAG"));
  EXPECT_TRUE(eins.marks.empty());
  EXPECT_EQ(eins.cards.at("BEATLES").mark.str(), " ");
  EXPECT_EQ(withoutMark(eins.cards.at("BEATLES")), withoutMark(before));
  EXPECT_EQ(app.currentKey(), "BEATLES");
  EXPECT_EQ(app.ctx.state.CurrentCard.mark.str(), "*");
  EXPECT_TRUE(app.indexOnCurrent());
}

// A termination while the new card file is written (here a damaged key of
// the open card file ends the program): nothing appears under the new name,
// and the open card file is as it was on disk.
TEST(WriteMarkedToFile, ATerminationHalfWayLeavesNoCardFileUnderTheNewName) {
  CardFileApp app;
  app.open({"A", "B"}, {"A", "B"});
  std::string key = "ZZZ";
  app.ctx.engine.InsertKey(app.ctx.WorkCardFile.index, 9999, key);
  key = "ZZZ";
  app.ctx.engine.InsertKey(app.ctx.MarkFile, 9999, key);
  app.ctx.state.MarkedCount = 3;
  app.readBack("PLATTERO");  // flushed
  const std::vector<std::string> mine = app.trioBytes("PLATTERO");
  app.backend.type("Best");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEnter);  // the engine's error window
  EXPECT_THROW(writeMarkedToFile(app.ctx), platform::ProgramExit);
  for (const char* name : {"BEST.DAT", "BEST.MUS", "BEST.TAG", "BEST.DAT.tmp", "BEST.MUS.tmp",
                           "BEST.TAG.tmp", "BEST.LCK"})
    EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_EQ(app.trioBytes("PLATTERO"), mine);
}

// Both ways to a new card file commit its files to disk under their
// temporary names, before either of them gets its own name.
TEST(WriteToNewCardFile, TheFilesAreOnDiskBeforeTheyGetTheirNames) {
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "markierte -> Datei" : "als kartei Schreiben");
    CardFileApp app;
    app.open({"A", "B"}, {"A", "B"});
    CommitWatch watch(app.ctx.engine);
    watch.log().watched = {"NEW.DAT", "NEW.MUS", "NEW.TAG"};
    app.backend.type("NEW");
    app.backend.key(keys::kEnter);
    if (marked) writeMarkedToFile(app.ctx);
    else writeCardToFile(app.ctx);
    for (const char* building : {"NEW.DAT.tmp", "NEW.MUS.tmp", "NEW.TAG.tmp"}) {
      const std::vector<CommitLog::Commit> synced = watch.log().of(building);
      ASSERT_FALSE(synced.empty()) << building << " was never synced";
      EXPECT_TRUE(synced.back().present.empty()) << building;
    }
    EXPECT_EQ(app.readBack("NEW").keys, marked ? (VS{"A", "B"}) : (VS{"A"}));
  }
}

// The index rename fails (another program took the name meanwhile): the
// data file and the mark file already renamed go back, and nothing new
// bears the name.
TEST(WriteMarkedToFile, AFailedRenameOfTheIndexTakesTheDataFileBack) {
  CardFileApp app;
  app.open({"A", "B"}, {"A"});
  CommitWatch watch(app.ctx.engine);
  watch.log().actAtFile = "NEW.MUS.tmp";
  watch.log().act = [] { std::ofstream("NEW.MUS", std::ios::binary) << "someone else's"; };
  app.backend.type("NEW");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEnter);  // the message
  writeMarkedToFile(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Die Kartei NEW kann nicht angelegt werden (Fehler 80).");
  EXPECT_EQ(fileBytes("NEW.MUS"), "someone else's");
  for (const char* name : {"NEW.DAT", "NEW.TAG", "NEW.DAT.tmp", "NEW.MUS.tmp", "NEW.TAG.tmp"})
    EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_EQ(app.storedKeys(), (VS{"A", "B"}));
}

// A marked placeholder card with the empty key (an interrupted first-card
// prompt) is no card of the user's and is not written into the new file.
TEST(WriteMarkedToFile, APlaceholderWithTheEmptyKeyIsNotCopied) {
  CardFileApp app;
  app.open({"A", "B"}, {"B"});
  storage::CardRecord placeholder{};
  storage::clearCard(placeholder);
  std::string empty;
  ASSERT_TRUE(app.ctx.engine.AddCard(app.ctx.WorkCardFile, placeholder, empty));
  ASSERT_TRUE(app.ctx.engine.MarkCard(app.ctx.WorkCardFile, app.ctx.MarkFile, placeholder));
  app.ctx.state.MarkedCount = 2;
  app.backend.type("NEW");
  app.backend.key(keys::kEnter);
  writeMarkedToFile(app.ctx);
  const DiskCardFile written = app.readBack("NEW");
  EXPECT_TRUE(written.consistent);
  EXPECT_EQ(written.keys, (VS{"B"}));
  EXPECT_EQ(written.liveRecords, 1);
}

// --- showDirectory ----------------------------------------------------------------

TEST(ShowDirectory, ListsEveryFileAndPutsTheFolderBack) {
  CardFileApp app;
  app.open({"A"});
  fs::create_directory("sub");
  std::ofstream("sub/notes.txt") << "x";
  const std::string folder = platform::currentFolder();
  app.pick("*.*", "sub");
  app.backend.key(keys::kDown);  // "..", then notes.txt
  app.backend.key(keys::kEnter);
  showDirectory(app.ctx);
  EXPECT_TRUE(app.shown(" notes.txt"));
  EXPECT_EQ(platform::currentFolder(), folder);
  EXPECT_TRUE(app.backend.scriptEmpty());
}

// The pick list is drawn in the message colours and follows the shadow
// setting, as every dialog does.
TEST(PickList, TakesTheMessageColoursAndTheShadowSetting) {
  CardFileApp app;
  app.ctx.settings.messages = {14, 1};
  app.ctx.dialogs.applyColours(app.ctx.settings, false);
  app.ctx.dialogs.applyShadow(false);
  EXPECT_EQ(app.ctx.dialogs.filePicker.style().attr, toolkit::makeAttr(14, 1));
  EXPECT_EQ(app.ctx.dialogs.filePicker.style().highlightAttr, toolkit::makeAttr(1, 14));
  EXPECT_FALSE(app.ctx.dialogs.filePicker.style().shadow);
  app.ctx.dialogs.applyColours(app.ctx.settings, true);
  EXPECT_EQ(app.ctx.dialogs.filePicker.style().attr, toolkit::makeAttr(0, 7));
}

// --- Names in capitals -------------------------------------------------------------

// Whatever was typed, a card file gets its name in capitals; a card file an
// older version left in small letters is never hidden behind a new one of
// its name in capitals.
TEST(CardFileNamesInCapitals, ANameTakenInSmallLettersIsRefusedForEveryNewCardFile) {
  struct Case {
    const char* what;
    void (*command)(shell::AppContext&);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Neu", &newCardFile, kExists},
      {"markierte -> Datei", &writeMarkedToFile, kExists},
      {"als kartei Schreiben", &writeCardToFile, kExists},
      {"Umbenennen", &renameCardFile, kNameTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardFileApp app;
    app.open({"ABBA"}, {"ABBA"});
    app.makeCardFile("jazz", {"COLTRANE"});
    const std::vector<std::string> jazz = app.trioBytes("jazz");
    if (c.command == &renameCardFile)
      for (int i = 0; i < 8; ++i) app.backend.key(keys::kDel);
    app.backend.type("JAZZ");
    app.backend.key(keys::kEnter);
    app.ok();
    c.command(app.ctx);
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), c.message);
    EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTERO");
    EXPECT_EQ(app.trioBytes("jazz"), jazz);
    for (const char* name : {"JAZZ.DAT", "JAZZ.MUS", "JAZZ.TAG", "JAZZ.LCK"}) EXPECT_FALSE(fs::exists(name)) << name;
  }
}

TEST(CardFileNamesInCapitals, AnOlderVersionsSmallLetterNameIsRenamedIntoCapitals) {
  CardFileApp app;
  app.makeCardFile("platten", {"ABBA", "QUEEN"}, {"QUEEN"});
  app.ctx.commands.firstCardPrompt = [](shell::AppContext&) {};
  ASSERT_TRUE(app.openCards("PLATTEN"));
  ASSERT_EQ(app.ctx.state.WorkFileName, "platten");
  app.ctx.commands.drawCardForm(app.ctx);
  app.backend.key(keys::kEnter);  // the preset "platten" as it is
  app.backend.type("J");
  renameCardFile(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTEN");
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "QUEEN"}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  shell::CloseWorkCardFile(app.ctx);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  EXPECT_EQ(names,
            (std::set<std::string>{"PLATTEN.DAT", "PLATTEN.MUS", "PLATTEN.TAG", "PLATTERO.PRO"}));
}

// The rename leaves nothing of its own behind: no intent file, no lock file
// of either name once the card file is closed.
TEST(CardFileNamesInCapitals, ARenameLeavesNoIntentOrLockFile) {
  CardFileApp app;
  app.open({"ABBA"});
  for (int i = 0; i < 8; ++i) app.backend.key(keys::kDel);
  app.backend.type("archiv");
  app.backend.key(keys::kEnter);
  app.backend.type("J");
  renameCardFile(app.ctx);
  EXPECT_EQ(app.ctx.state.WorkFileName, "ARCHIV");
  EXPECT_TRUE(fs::exists("ARCHIV.LCK"));
  for (const char* name : {"PLATTERO.REN", "PLATTERO.LCK", "PLATTERO.DAT"}) EXPECT_FALSE(fs::exists(name)) << name;
  shell::CloseWorkCardFile(app.ctx);
  EXPECT_FALSE(fs::exists("ARCHIV.LCK"));
}

}  // namespace
}  // namespace plattero::cards
