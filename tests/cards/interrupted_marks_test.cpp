// Card file commands across a kill: "Hinzuladen", "löSche alle markierten
// Karten" and "Umbenennen" killed before each of their changes to the
// folder in turn, and the card file opened again (a start after a kill
// rebuilds the card index and the mark file from the data file, and
// finishes an interrupted rename). No card may be lost or left on disk
// without the mark it has, and nothing the command made may stay behind.
//
// The kill is simulated at the change itself: this test program has its
// own write functions, through which every change of the program goes
// (writes to regular files, truncations, renames, links, removals, the
// opens that create or truncate a file), and ends the process (as SIGKILL
// would: no destructor, no close) when the change it was told to stop at
// comes.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "card_file_app.h"
#include "cards/card_file_management.h"
#include "cards/mark_commands.h"
#include "cards/marks.h"
#include "platform/card_file_rename.h"
#include "shell/profile.h"

namespace {

long gChangesLeft = 0;  // 0: changes pass; n > 0: the process ends before the n-th

// Counts one change; ends the process before the one it was told to stop at.
void change() {
  if (gChangesLeft > 0 && --gChangesLeft == 0) ::_exit(0);
}

void changeOfFile(int fd) {
  struct stat st {};
  if (gChangesLeft > 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) change();
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset) {
  changeOfFile(fd);
  static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return next(fd, buffer, length, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t length, off_t offset) {
  changeOfFile(fd);
  static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return next(fd, buffer, length, offset);
}
ssize_t write(int fd, const void* buffer, size_t length) {
  changeOfFile(fd);
  static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, buffer, length);
}
int ftruncate(int fd, off_t length) {
  change();
  static const auto next = real<int (*)(int, off_t)>("ftruncate");
  return next(fd, length);
}
int rename(const char* from, const char* to) {
  change();
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  change();
  static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return next(fromDir, from, toDir, to, flags);
}
int link(const char* from, const char* to) {
  change();
  static const auto next = real<int (*)(const char*, const char*)>("link");
  return next(from, to);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  change();
  static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  return next(fromDir, from, toDir, to, flags);
}
int unlink(const char* name) {
  change();
  static const auto next = real<int (*)(const char*)>("unlink");
  return next(name);
}
int remove(const char* name) {
  change();
  static const auto next = real<int (*)(const char*)>("remove");
  return next(name);
}
int open(const char* name, int flags, ...) {
  int mode = 0;
  if ((flags & O_CREAT) != 0) {
    std::va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  if ((flags & (O_CREAT | O_TRUNC)) != 0) change();
  static const auto next = real<int (*)(const char*, int, ...)>("open");
  return next(name, flags, mode);
}
int open64(const char* name, int flags, ...) {
  int mode = 0;
  if ((flags & O_CREAT) != 0) {
    std::va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  if ((flags & (O_CREAT | O_TRUNC)) != 0) change();
  static const auto next = real<int (*)(const char*, int, ...)>("open64");
  return next(name, flags, mode);
}

}  // extern "C"

namespace plattero::cards {
namespace {

using testing::CardFileApp;
namespace fs = std::filesystem;
namespace keys = toolkit::keys;
using VS = std::vector<std::string>;

constexpr int kCompleted = 7;  // the child's status when no write stopped it

// What a card file holds after the next opening: each key and whether it
// is marked (by the mark file, which must agree with the record's "*").
std::map<std::string, bool> marksAfterRestart(CardFileApp& app) {
  app.backend.key(keys::kEnter);  // "... nicht ordnungsgemäß geschlossen"
  app.backend.idle(1);
  app.backend.key(keys::kEnter);  // "... neu aufgebaut"
  std::map<std::string, bool> cards;
  if (!app.openCards("PLATTERO")) {
    ADD_FAILURE() << "not opened";
    return cards;
  }
  EXPECT_TRUE(app.backend.scriptEmpty());
  storage::CardRecord card{};
  std::string key;
  app.ctx.engine.RewindCards(app.ctx.WorkCardFile);
  while (app.ctx.engine.NextCard(app.ctx.WorkCardFile, card, key)) {
    const bool marked = IsMarked(app.ctx, card);
    EXPECT_EQ(marked, card.mark.view() == "*") << key;
    cards[key] = marked;
  }
  shell::CloseWorkCardFile(app.ctx);
  return cards;
}

// Runs `command` on the card file PLATTERO in a child that is killed at its
// k-th change, for k = 1, 2, ... until the command runs to its end; `check`
// looks at the folder after each kill (opening the card file again, as the
// next start does). The folder is put back to `files` before each run.
void killAtEveryChange(CardFileApp& app, const std::function<void()>& command,
                       const std::function<void()>& check) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(".")) files[e.path().filename().string()] = testing::fileBytes(e.path());
  for (long k = 1;; ++k) {
    SCOPED_TRACE("killed at change " + std::to_string(k));
    ASSERT_LT(k, 10'000);
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    for (const auto& [name, bytes] : files) std::ofstream(name, std::ios::binary) << bytes;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      app.ctx.commands.firstCardPrompt = [](shell::AppContext&) {};
      if (!app.openCards("PLATTERO")) ::_exit(1);
      showFirstCard(app.ctx);
      app.ctx.commands.drawCardForm(app.ctx);
      gChangesLeft = k;
      command();
      ::_exit(kCompleted);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kCompleted) << WEXITSTATUS(status);
    check();
    if (WEXITSTATUS(status) == kCompleted) break;
  }
}

void killAtEveryWrite(CardFileApp& app, const std::function<void()>& command,
                      const std::function<void(const std::map<std::string, bool>&)>& check) {
  killAtEveryChange(app, command, [&] { check(marksAfterRestart(app)); });
}

TEST(InterruptedMarks, AMergeKilledAtAnyWriteLeavesNoTakenCardWithoutItsMark) {
  CardFileApp app;
  app.open({"A", "C"}, {"A"});
  app.makeCardFile("OTHER", {"A", "K1", "K2", "K3", "K4"}, {"K1", "K2", "K4"});
  shell::CloseWorkCardFile(app.ctx);
  const std::map<std::string, bool> there = {{"K1", true}, {"K2", true}, {"K3", false}, {"K4", true}};
  killAtEveryWrite(
      app,
      [&] {
        app.pick("*.MUS", "OTHER.MUS");
        app.backend.type("J");
        app.backend.key(keys::kEnter);  // "4 Karteikarten übernommen!"
        mergeCardFile(app.ctx);
      },
      [&](const std::map<std::string, bool>& cards) {
        EXPECT_EQ(cards.at("A"), true);
        EXPECT_EQ(cards.at("C"), false);
        for (const auto& [key, marked] : cards) {
          if (there.count(key)) {
            EXPECT_EQ(marked, there.at(key)) << key;
          }
        }
      });
}

TEST(InterruptedMarks, DeletingTheMarkedCardsKilledAtAnyWriteLeavesEachOneMarkedOrGone) {
  CardFileApp app;
  app.open({"A", "B", "C", "D", "E", "F"}, {"B", "C", "E"});
  shell::CloseWorkCardFile(app.ctx);
  killAtEveryWrite(
      app,
      [&] {
        app.backend.type("J");
        deleteMarkedCards(app.ctx, app.form());
      },
      [&](const std::map<std::string, bool>& cards) {
        for (const char* key : {"A", "D", "F"}) EXPECT_EQ(cards.count(key) ? cards.at(key) : true, false) << key;
        for (const char* key : {"B", "C", "E"}) {
          if (cards.count(key)) {
            EXPECT_TRUE(cards.at(key)) << key;
          }
        }
      });
}

// "Umbenennen" killed at each change: the next start, which opens the card
// file the profile names (PLATTERO without a profile), finds every card
// with its mark under one name, and nothing of the rename stays behind: no
// intent file, no lock file, no file under the other name.
TEST(InterruptedMarks, ARenameKilledAtAnyChangeLeavesTheCardFileWholeUnderOneName) {
  CardFileApp app;
  app.open({"A", "B", "C", "D"}, {"B", "D"});
  shell::CloseWorkCardFile(app.ctx);
  killAtEveryChange(
      app,
      [&] {
        for (int i = 0; i < 8; ++i) app.backend.key(keys::kDel);
        app.backend.type("NEU");
        app.backend.key(keys::kEnter);
        app.backend.type("J");
        renameCardFile(app.ctx);
      },
      [&] {
        const std::string named =
            shell::parseProfile(testing::fileBytes("PLATTERO.PRO"), shell::ProfileSettings{})
                .workFileName;
        // Whatever the start tells first (the rename finished or undone, the
        // card file not closed, the cards found), each is answered.
        for (int i = 0; i < 4; ++i) {
          if (i > 0) app.backend.idle(1);
          app.backend.key(keys::kEnter);
        }
        ASSERT_TRUE(app.openCards(named));
        app.backend.clearScript();
        const std::string name = app.ctx.state.WorkFileName;
        std::map<std::string, bool> cards;
        storage::CardRecord card{};
        std::string key;
        app.ctx.engine.RewindCards(app.ctx.WorkCardFile);
        while (app.ctx.engine.NextCard(app.ctx.WorkCardFile, card, key))
          cards[key] = IsMarked(app.ctx, card);
        shell::CloseWorkCardFile(app.ctx);
        EXPECT_EQ(cards, (std::map<std::string, bool>{
                             {"A", false}, {"B", true}, {"C", false}, {"D", true}}));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(".")) {
          const std::string entry = e.path().filename().string();
          const std::string ext = entry.substr(entry.find('.'));
          const bool ofTheCardFile = entry.substr(0, entry.find('.')) == name &&
                                     (ext == ".DAT" || ext == ".MUS" || ext == ".TAG" ||
                                      ext == ".DA~" || ext == ".MU~" || ext == ".TA~");
          if (!ofTheCardFile && entry != "PLATTERO.PRO") left.push_back(entry);
        }
        EXPECT_TRUE(left.empty()) << name << ": " << ::testing::PrintToString(left);
      });
}

// "markierte -> Datei" killed at each change: after the next opening, which
// removes or completes what the command had built, the new card file is
// either not there at all or whole (its three files, the marked cards in
// it unmarked), and nothing of its building is left.
TEST(InterruptedMarks, WritingTheMarkedCardsKilledAtAnyChangeLeavesNoNewCardFileOrAWholeOne) {
  CardFileApp app;
  app.open({"A", "B", "C", "D"}, {"B", "D"});
  shell::CloseWorkCardFile(app.ctx);
  killAtEveryChange(
      app,
      [&] {
        app.backend.type("BEST");
        app.backend.key(keys::kEnter);
        writeMarkedToFile(app.ctx);
      },
      [&] {
        // Whatever the start tells (the new card file completed, the open
        // one not closed and rebuilt), each is answered.
        for (int i = 0; i < 4; ++i) {
          if (i > 0) app.backend.idle(1);
          app.backend.key(keys::kEnter);
        }
        ASSERT_TRUE(app.openCards("PLATTERO"));
        app.backend.clearScript();
        shell::CloseWorkCardFile(app.ctx);
        int named = 0;
        for (const char* ext : {".DAT", ".MUS", ".TAG"})
          named += fs::exists(std::string("BEST") + ext) ? 1 : 0;
        EXPECT_TRUE(named == 0 || named == 3) << named;
        if (named == 3) {
          const testing::DiskCardFile best = app.readBack("BEST");
          EXPECT_TRUE(best.consistent);
          EXPECT_EQ(best.keys, (VS{"B", "D"}));
          EXPECT_TRUE(best.marks.empty());
        }
        for (const auto& e : fs::directory_iterator(".")) {
          const std::string entry = e.path().filename().string();
          if (entry.rfind("BEST.", 0) == 0) {
            EXPECT_TRUE(entry == "BEST.DAT" || entry == "BEST.MUS" || entry == "BEST.TAG") << entry;
          }
        }
      });
}

// "Löschen" of another card file killed at each change: the open card file
// keeps every card, the other one is whole or has lost its index first, and
// no lock file stays that makes either look unclosed.
TEST(InterruptedMarks, DeletingACardFileKilledAtAnyChangeLeavesNoLockFileBehind) {
  CardFileApp app;
  app.open({"A", "B"}, {"B"});
  app.makeCardFile("ROCK", {"X", "Y"}, {"Y"});
  shell::CloseWorkCardFile(app.ctx);
  killAtEveryChange(
      app,
      [&] {
        app.pick("*.MUS", "ROCK.MUS");
        app.backend.type("J");
        app.backend.key(keys::kTab);
        app.ok();
        deleteCardFile(app.ctx);
      },
      [&] {
        EXPECT_EQ(marksAfterRestart(app), (std::map<std::string, bool>{{"A", false}, {"B", true}}));
        EXPECT_FALSE(fs::exists("ROCK.LCK"));
        if (fs::exists("ROCK.MUS")) {
          EXPECT_TRUE(fs::exists("ROCK.DAT"));
        }
      });
}

}  // namespace
}  // namespace plattero::cards
