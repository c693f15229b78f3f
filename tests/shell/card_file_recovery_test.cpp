// The start after a kill: a card file whose lock file a run that ended
// without closing it left behind is rebuilt from its data file before it is
// opened, or, when that cannot be done safely, left exactly as it was.
#include "shell/card_file_recovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/test_app.h"
#include "storage/engine.h"

namespace plattero::shell {
namespace {

namespace fs = std::filesystem;
namespace keys = toolkit::keys;
using testing::TestApp;

std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> trioBytes() {
  return {fileBytes("KARTEI.DAT"), fileBytes("KARTEI.MUS"), fileBytes("KARTEI.TAG")};
}

// The card file KARTEI with `cards` cards (every one marked when `marked`)
// and, after them, `duplicates` more records holding the key of the last
// card; then the lock file a killed run leaves.
void unclosedCardFile(int cards, bool marked, int duplicates = 0) {
  storage::Engine engine;
  engine.startUp(500'000);
  storage::CardFile file;
  storage::KeyIndex marks;
  engine.CreateCardFile(file, "KARTEI.DAT", storage::kCardRecordLength, "KARTEI.MUS", storage::kCardKeyLength);
  engine.CreateKeyIndex(marks, "KARTEI.TAG", storage::kCardKeyLength);
  storage::CardRecord card{};
  for (int i = 0; i < cards; ++i) {
    storage::clearCard(card);
    card.matchCode.assign("KARTE" + std::to_string(1000 + i));
    std::string key = card.matchCode.str();
    engine.AddCard(file, card, key);
    if (marked) engine.MarkCard(file, marks, card);
  }
  for (int i = 0; i < duplicates; ++i) engine.AddRecord(file.data, &card);
  engine.CloseKeyIndex(marks);
  engine.CloseCardFile(file);
  std::ofstream("KARTEI.LCK") << "4711\n";
}

// Queues the answer to one message box (and ends its type-ahead wait).
void ok(TestApp& app) {
  app.backend.key(keys::kEnter);
  app.backend.idle(1);
}

// What the refused start must leave: every file as it was, the lock file
// still there, so that the next start tries again.
void expectUnchanged(TestApp& app, const std::vector<std::string>& before) {
  EXPECT_FALSE(app.ctx.WorkCardFile.data.isOpen());
  EXPECT_EQ(trioBytes(), before);
  EXPECT_TRUE(fs::exists("KARTEI.LCK"));
  for (const char* name : {"KARTEI.DAT.new", "KARTEI.MUS.new", "KARTEI.TAG.new"})
    EXPECT_FALSE(fs::is_regular_file(name)) << name;
}

// The copies and the new files each need the room of the three files: the
// check asks for twice their size, and a byte less is too little.
TEST(CardFileRecovery, TheFreeSpaceCheckAsksForTwiceTheFilesSize) {
  for (const bool enough : {false, true}) {
    SCOPED_TRACE(enough ? "exactly twice" : "a byte less");
    TestApp app;
    unclosedCardFile(40, true);
    const std::vector<std::string> before = trioBytes();
    const std::uint64_t twice = 2 * (before[0].size() + before[1].size() + before[2].size());
    app.platform.freeDisk = enough ? twice : twice - 1;
    ok(app);                        // not closed
    app.backend.key(keys::kEnter);  // the outcome
    EXPECT_EQ(app.openCards("KARTEI"), enough);
    EXPECT_TRUE(app.backend.scriptEmpty());
    if (enough) {
      EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "40 Karten gefunden, davon 40 markiert.");
      CloseWorkCardFile(app.ctx);
    } else {
      EXPECT_EQ(app.ctx.dialogs.messageBox.line(1),
                "n\x94tig sind " + std::to_string(twice) + " Bytes, frei sind " + std::to_string(twice - 1) +
                    " Bytes.");
      expectUnchanged(app, before);
      EXPECT_FALSE(fs::exists("KARTEI.DA~"));
    }
  }
}

TEST(CardFileRecovery, NoRebuildWhenTheBackupCopiesFail) {
  TestApp app;
  unclosedCardFile(10, false);
  fs::create_directories("KARTEI.MU~/inside");  // no copy can replace it
  const std::vector<std::string> before = trioBytes();
  ok(app);
  app.backend.key(keys::kEnter);
  EXPECT_FALSE(app.openCards("KARTEI"));
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Die Sicherungskopien der Kartei KARTEI lassen sich nicht anlegen");
  expectUnchanged(app, before);
}

// A rebuild that fails leaves the card file closed and as it was, and says
// why: for lack of space, the message for lack of space.
TEST(CardFileRecovery, AFailedRebuildDoesNotOpenTheCardFile) {
  struct Case {
    const char* name;
    bool noSpace;
    const char* says;
  };
  const Case cases[] = {
      {"the disk fills", true, "Zu wenig freier Speicherplatz f\x81r den Neuaufbau der Kartei KARTEI."},
      {"a new file cannot be made", false, "Der Neuaufbau der Kartei KARTEI ist gescheitert (Fehler "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    unclosedCardFile(30, false);
    const std::vector<std::string> before = trioBytes();
    if (c.noSpace)
      app.ctx.engine.setFreeSpaceForTesting(5000);  // the copies fit, the new files do not
    else
      fs::create_directories("KARTEI.DAT.new/inside");
    ok(app);
    app.backend.key(keys::kEnter);
    EXPECT_FALSE(app.openCards("KARTEI"));
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0).rfind(c.says, 0), 0u) << app.ctx.dialogs.messageBox.line(0);
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "Die Kartei bleibt unver\x84ndert.");
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(2), "Bitte die Kartei mit plattero-restore wiederherstellen.");
    expectUnchanged(app, before);
  }
}

// One record whose key another card holds already stays without a key,
// and the message says so.
TEST(CardFileRecovery, ASingleCardLeftWithoutAKeyIsReported) {
  TestApp app;
  app.ctx.commands.firstCardPrompt = [](AppContext&) {};
  unclosedCardFile(3, false, 1);
  ok(app);
  app.backend.key(keys::kEnter);
  ASSERT_TRUE(app.openCards("KARTEI"));
  EXPECT_TRUE(app.backend.scriptEmpty());
  const MessageBox& box = app.ctx.dialogs.messageBox;
  EXPECT_EQ(box.line(1), "4 Karten gefunden, davon 0 markiert.");
  EXPECT_EQ(box.line(2), "1 Karten mit doppeltem MatchCode sind ohne Schl\x81ssel geblieben;");
  EXPECT_EQ(box.line(3), "plattero-restore findet sie in der Datendatei.");
  CloseWorkCardFile(app.ctx);
}

}  // namespace
}  // namespace plattero::shell
