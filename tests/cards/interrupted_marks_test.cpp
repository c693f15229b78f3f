// Marks across a kill: "Hinzuladen" and "löSche alle markierten Karten"
// killed before each of their writes in turn, and the card file opened
// again (a start after a kill rebuilds the card index and the mark file
// from the data file). No card may be left on disk without the mark it has.
//
// The kill is simulated at the write itself: this test program has its own
// pwrite(), which every write of the storage engine goes through, and ends
// the process (as SIGKILL would: no destructor, no close) when the write it
// was told to stop at comes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

long gWritesLeft = 0;  // 0: writes pass; n > 0: the process ends at the n-th

using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

ssize_t countedPwrite(const char* name, int fd, const void* buffer, size_t length, off_t offset) {
  static const auto real = reinterpret_cast<PwriteFn>(::dlsym(RTLD_NEXT, name));
  if (gWritesLeft > 0 && --gWritesLeft == 0) ::_exit(0);
  return real(fd, buffer, length, offset);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset) {
  return countedPwrite("pwrite", fd, buffer, length, offset);
}
extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t length, off_t offset) {
  return countedPwrite("pwrite64", fd, buffer, length, offset);
}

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
// k-th write, for k = 1, 2, ... until the command runs to its end; `check`
// looks at the card file opened again after each kill. The folder is put
// back to `files` before each run.
void killAtEveryWrite(CardFileApp& app, const std::function<void()>& command,
                      const std::function<void(const std::map<std::string, bool>&)>& check) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(".")) files[e.path().filename().string()] = testing::fileBytes(e.path());
  for (long k = 1;; ++k) {
    SCOPED_TRACE("killed at write " + std::to_string(k));
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    for (const auto& [name, bytes] : files) std::ofstream(name, std::ios::binary) << bytes;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      app.ctx.commands.firstCardPrompt = [](shell::AppContext&) {};
      if (!app.openCards("PLATTERO")) ::_exit(1);
      showFirstCard(app.ctx);
      app.ctx.commands.drawCardForm(app.ctx);
      gWritesLeft = k;
      command();
      ::_exit(kCompleted);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kCompleted) << WEXITSTATUS(status);
    check(marksAfterRestart(app));
    if (WEXITSTATUS(status) == kCompleted) break;
  }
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

}  // namespace
}  // namespace plattero::cards
