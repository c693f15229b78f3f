// The opening of a card file after interrupted runs: a rename a kill split
// over two names, an older version's card file in small letters, and the
// temporary files of runs that ended half-way.
#include "shell/interrupted_runs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/card_file_rename.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "shell/test_app.h"

namespace plattero::shell {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using Names = std::set<std::string>;

Names entries() {
  Names names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// Runs `work` in a child process that ends as a kill would end it: no
// destructor runs, no lock is given back cleanly.
void killedRun(const std::function<void()>& work) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The card file `base` with three cards, B marked, closed cleanly.
void makeCardFile(TestApp& app, const std::string& base) {
  app.ctx.commands.firstCardPrompt = [](AppContext&) {};
  ASSERT_TRUE(app.openCards(base));
  app.addCard("A");
  app.addCard("B", true);
  app.addCard("C");
  CloseWorkCardFile(app.ctx);
}

// "Umbenennen" of PLATTERO to ARCHIV killed after `moves` of its three
// moves: the card file was closed, both locks held, the intent written.
void killedRename(int moves) {
  killedRun([moves] {
    static platform::CardFileLock oldLock, newLock;  // never released
    if (oldLock.acquire("PLATTERO") != platform::LockOutcome::Taken) ::_exit(1);
    if (newLock.acquire("ARCHIV") != platform::LockOutcome::Taken) ::_exit(1);
    if (platform::writeRenameIntent("PLATTERO", "ARCHIV") != 0) ::_exit(1);
    const char* order[] = {".DAT", ".TAG", ".MUS"};
    for (int i = 0; i < moves; ++i)
      if (platform::renameNoReplace(std::string("PLATTERO") + order[i], std::string("ARCHIV") + order[i]) != 0)
        ::_exit(1);
  });
}

// Whichever name the next start opens (the profile's old one or the new
// one typed on the command line), the rename is finished first: the cards
// and the mark are all there under the new name, nothing is rebuilt, and
// nothing of the interrupted run is left.
TEST(InterruptedRename, TheNextStartFinishesItAndOpensTheCardFile) {
  for (const char* started : {"PLATTERO", "ARCHIV"}) {
    for (int moves : {1, 2}) {
      SCOPED_TRACE(std::string(started) + " after " + std::to_string(moves) + " moves");
      TestApp app;
      makeCardFile(app, "PLATTERO");
      killedRename(moves);
      ASSERT_TRUE(fs::exists("PLATTERO.REN"));
      app.backend.key(toolkit::keys::kEnter);
      ASSERT_TRUE(app.openCards(started));
      EXPECT_TRUE(app.backend.scriptEmpty());
      EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
                "Die Umbenennung der Kartei PLATTERO in ARCHIV war unterbrochen worden;");
      EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "sie ist jetzt abgeschlossen.");
      EXPECT_FALSE(app.backend.shownAnywhere("nicht ordnungsgem\x84\xE1 geschlossen"));
      EXPECT_EQ(app.ctx.state.WorkFileName, "ARCHIV");
      EXPECT_EQ(cardCount(app.ctx), 3);
      EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
      CloseWorkCardFile(app.ctx);
      EXPECT_EQ(entries(), (Names{"ARCHIV.DAT", "ARCHIV.MUS", "ARCHIV.TAG"}));
    }
  }
}

TEST(InterruptedRename, KilledBeforeTheFirstMoveTheCardFileKeepsItsName) {
  TestApp app;
  makeCardFile(app, "PLATTERO");
  killedRename(0);
  app.backend.key(toolkit::keys::kEnter);  // the rename was not done
  // The old name's lock file may as well be left by a run of the card file
  // itself: it is kept, and the card file rebuilt.
  for (int i = 0; i < 2; ++i) {
    app.backend.idle(1);
    app.backend.key(toolkit::keys::kEnter);
  }
  ASSERT_TRUE(app.openCards("PLATTERO"));
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.backend.shownAnywhere("die Kartei bleibt unter ihrem bisherigen Namen PLATTERO."));
  EXPECT_EQ(app.ctx.state.WorkFileName, "PLATTERO");
  EXPECT_EQ(cardCount(app.ctx), 3);
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  CloseWorkCardFile(app.ctx);
  EXPECT_FALSE(fs::exists("PLATTERO.REN"));
  EXPECT_FALSE(fs::exists("ARCHIV.LCK"));
}

// A card file an older version named in small letters is the card file of
// its capital name, and no empty card file is made in front of it.
TEST(SmallLetterCardFile, IsOpenedUnderItsCapitalNameAndNeverHidden) {
  TestApp app;
  makeCardFile(app, "platten");
  ASSERT_TRUE(app.openCards("PLATTEN"));
  EXPECT_EQ(app.ctx.state.WorkFileName, "platten");
  EXPECT_EQ(cardCount(app.ctx), 3);
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  CloseWorkCardFile(app.ctx);
  EXPECT_EQ(entries(), (Names{"platten.DAT", "platten.MUS", "platten.TAG"}));

  // Two of them: neither is chosen, nothing is made.
  for (const char* ext : {".DAT", ".MUS", ".TAG"})
    fs::copy_file(std::string("platten") + ext, std::string("Platten") + ext);
  const Names before = entries();
  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(app.openCards("PLATTEN"));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "Die Kartei PLATTEN gibt es in mehreren Schreibweisen: Platten, platten.");
  EXPECT_EQ(entries(), before);

  // A copy from another system with the extensions in small letters cannot
  // be opened by these names: it is named, and no new card file hides it.
  for (const char* name : {"Platten", "platten"})
    for (const char* ext : {".DAT", ".MUS", ".TAG"}) fs::remove(std::string(name) + ext);
  for (const char* ext : {".dat", ".mus", ".tag"}) std::ofstream(std::string("platten") + ext) << "cards";
  const Names copied = entries();
  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(app.openCards("PLATTEN"));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "Die Kartei PLATTEN liegt nur unter platten.dat, platten.mus, platten.tag vor:");
  EXPECT_EQ(entries(), copied);
}

TEST(LeftoversAtStart, WhatAKilledRunLeftGoesAndTheCardFileOpens) {
  TestApp app;
  makeCardFile(app, "PLATTERO");
  killedRun([] {
    // "markierte -> Datei" building BEST, a backup copy and the profile
    // being written.
    static platform::CardFileLock building;
    if (building.acquire("BEST") != platform::LockOutcome::Taken) ::_exit(1);
    for (const char* name : {"BEST.DAT.tmp", "BEST.MUS.tmp", "PLATTERO.DA~.tmp", "PLATTERO.PRO.tmp"})
      std::ofstream(name) << "half";
  });
  ASSERT_TRUE(app.openCards("PLATTERO"));
  EXPECT_EQ(cardCount(app.ctx), 3);
  EXPECT_EQ(entries(), (Names{"PLATTERO.DAT", "PLATTERO.MUS", "PLATTERO.TAG", "PLATTERO.LCK"}));
  CloseWorkCardFile(app.ctx);
}

}  // namespace
}  // namespace plattero::shell
