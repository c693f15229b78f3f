// The file debugger on card files damaged in the test: what it asks, what
// each answer does to the files, and the backup copies made before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "card_file_app.h"
#include "cards/card_file_check.h"
#include "cards/file_debugger.h"

namespace plattero::cards {
namespace {

using storage::RecordNumber;
using testing::CardFileApp;
using testing::fileBytes;
namespace fs = std::filesystem;
namespace keys = toolkit::keys;
using VS = std::vector<std::string>;

const std::string kBrokenKey = "Datensatz zu MatchCode nicht vorhanden!";
const std::string kLooseRecord = "Datensatz ohne passenden MatchCode!";

struct DebugApp : CardFileApp {
  // The default access sequence.
  void access() { backend.type(kDefaultDebugKeys); }

  RecordNumber recordOf(const std::string& key) {
    RecordNumber n = 0;
    std::string k = key;
    EXPECT_TRUE(ctx.engine.FindExactKey(ctx.WorkCardFile.index, n, k)) << key;
    return n;
  }
  void insertKey(const std::string& key, RecordNumber n) {
    std::string k = key;
    ctx.engine.InsertKey(ctx.WorkCardFile.index, n, k);
  }
  void removeKey(const std::string& key) {
    std::string k = key;
    RecordNumber n = 0;
    ctx.engine.RemoveKey(ctx.WorkCardFile.index, n, k);
  }
  // Keys of the card index whose record does not hold their card.
  VS brokenKeys() {
    VS broken;
    FreeRecords free(ctx.engine, ctx.WorkCardFile.data);
    ctx.engine.RewindCursor(ctx.WorkCardFile.index);
    RecordNumber n = 0;
    std::string k;
    storage::CardRecord record{};
    while (ctx.engine.StepNext(ctx.WorkCardFile.index, n, k))
      if (checkKey(ctx.engine, ctx.WorkCardFile, free, n, k, record) != KeyFault::None) broken.push_back(k);
    return broken;
  }
  // The MatchCodes of the records no key reaches.
  VS looseRecords() {
    VS loose;
    FreeRecords free(ctx.engine, ctx.WorkCardFile.data);
    storage::CardRecord record{};
    for (RecordNumber i = 1; i < ctx.engine.SlotCount(ctx.WorkCardFile.data); ++i)
      if (checkRecord(ctx.engine, ctx.WorkCardFile, free, i, record) == RecordState::WithoutKey)
        loose.push_back(record.matchCode.str());
    return loose;
  }
  // The prompts asked, in order: the second line (the quoted key) of every
  // distinct frame that shows `headline`.
  VS asked(const std::string& headline) {
    VS keysAsked;
    std::string last;
    for (const auto& frame : backend.frames) {
      for (std::size_t r = 0; r + 1 < frame.size(); ++r) {
        if (frame[r].find(headline) == std::string::npos) continue;
        const std::string& line = frame[r + 1];
        const std::size_t a = line.find('"'), b = line.rfind('"');
        const std::string key = a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : "?";
        if (key != last) keysAsked.push_back(key);
        last = key;
        break;
      }
    }
    return keysAsked;
  }
};

TEST(FileDebugger, AWrongKeyOfTheAccessSequenceReturnsAtOnceWithoutReadingMore) {
  for (const std::string& typed : {std::string("XY"), std::string("DXY"), std::string("DBX")}) {
    SCOPED_TRACE(typed);
    DebugApp app;
    app.open({"A"});
    const int framesBefore = static_cast<int>(app.backend.frames.size());
    app.backend.type(typed);
    RunFileDebugger(app.ctx);
    // The key that differed was the last one read.
    EXPECT_EQ(app.backend.scriptLeft(), typed == "DBX" ? 0u : 1u);
    EXPECT_FALSE(app.shown("File Debugger"));
    EXPECT_LE(static_cast<int>(app.backend.frames.size()), framesBefore + 3);
    EXPECT_EQ(app.currentKey(), "A");
  }
}

TEST(FileDebugger, TheAccessSequenceCanBeSetByTheEnvironment) {
  struct Case {
    const char* setting;
    const char* sequence;
  };
  const Case cases[] = {{nullptr, "DBG"}, {"x~1", "x~1"}, {"ab", "DBG"}, {"abcd", "DBG"}, {"a\tb", "DBG"}, {"", "DBG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(not set)");
    const auto sequence = debugAccessSequence(c.setting);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sequence[static_cast<std::size_t>(i)], toolkit::Key::ch(static_cast<std::uint8_t>(c.sequence[i])));
  }
}

TEST(FileDebugger, AHealthyCardFileRunsThroughWithoutAQuestionOrACopy) {
  DebugApp app;
  // A card whose MatchCode starts with character 255 looks free by its
  // bytes but is a card.
  app.open({"ALPHA", "BETA", "\xFF" "BYTE", std::string(1, '\0') + "NUL"});
  showNextCard(app.ctx, app.form());  // from "\0NUL" to ALPHA
  app.access();
  app.backend.type("J");
  app.backend.key(keys::kEnter);  // "File-Debuggin' beendet"
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.shown("Check File - Plattero 1.00 File Debugger"));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "File-Debuggin' beendet");
  EXPECT_TRUE(app.asked(kBrokenKey).empty());
  EXPECT_TRUE(app.asked(kLooseRecord).empty());
  EXPECT_EQ(app.currentKey(), "ALPHA");
  EXPECT_TRUE(app.indexOnCurrent());
  EXPECT_FALSE(fs::exists("PLATTERO.DA~"));
  EXPECT_EQ(app.storedKeys().size(), 4u);
}

TEST(FileDebugger, NoAtTheConfirmationChangesNothing) {
  DebugApp app;
  app.open({"ALPHA", "BETA"});
  app.removeKey("BETA");  // a record without key, left alone
  app.access();
  app.backend.key(keys::kEscape);
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.looseRecords(), (VS{"BETA"}));
  EXPECT_EQ(app.currentKey(), "ALPHA");
}

// One card file with every kind of damage, repaired with every answer.
TEST(FileDebugger, RepairsADamagedCardFileWithEveryAnswer) {
  DebugApp app;
  app.open({"ALPHA", "BETA", "GAMMA", "FREED", "O1", "O2", "O3", "O4", "O5", "\xFF" "BYTE"}, {"FREED", "O1"});
  storage::Engine& engine = app.ctx.engine;
  // A key on a freed record; a key on another card's record; keys with
  // record numbers below 1 and beyond the data file; records without key.
  engine.FreeRecord(app.ctx.WorkCardFile.data, app.recordOf("FREED"));
  app.insertKey("WRONG", app.recordOf("BETA"));
  app.insertKey("ZERO", 0);
  app.insertKey("NEG", -5);
  app.insertKey("FAR", 9999);
  for (const char* k : {"O1", "O2", "O3", "O4", "O5"}) app.removeKey(k);
  ASSERT_EQ(app.brokenKeys(), (VS{"FAR", "FREED", "NEG", "WRONG", "ZERO"}));
  ASSERT_EQ(app.looseRecords(), (VS{"O1", "O2", "O3", "O4", "O5"}));
  app.readBack("PLATTERO");  // flushed: what the backup must hold
  const std::vector<std::string> before = app.trioBytes("PLATTERO");
  const int liveBefore = engine.LiveRecordCount(app.ctx.WorkCardFile.data);
  showFirstCard(app.ctx);

  app.access();
  app.backend.type("J");       // debug the file
  app.backend.type("JJNJJ");   // FAR, FREED removed; NEG kept; WRONG, ZERO removed
  app.backend.type("LEBA");    // O1 freed, O2 entered, O3 kept, O4 and all later entered
  app.backend.key(keys::kEnter);  // the end message
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  // Every key asked about once, in key order, none again after a repair.
  EXPECT_EQ(app.asked(kBrokenKey), (VS{"FAR", "FREED", "NEG", "WRONG", "ZERO"}));
  EXPECT_EQ(app.asked(kLooseRecord), (VS{"O1", "O2", "O3", "O4"}));

  EXPECT_EQ(app.storedKeys(), (VS{"ALPHA", "BETA", "GAMMA", "NEG", "O2", "O4", "O5", "\xFF" "BYTE"}));
  EXPECT_EQ(app.brokenKeys(), (VS{"NEG"}));
  EXPECT_EQ(app.looseRecords(), (VS{"O3"}));
  EXPECT_EQ(engine.LiveRecordCount(app.ctx.WorkCardFile.data), liveBefore - 1);
  // Keys removed and records freed lost their marks.
  EXPECT_TRUE(app.readBack("PLATTERO").marks.empty());
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  // The card of before, and the copies of the card file as it was.
  EXPECT_EQ(app.currentKey(), "ALPHA");
  EXPECT_EQ(fileBytes("PLATTERO.DA~"), before[0]);
  EXPECT_EQ(fileBytes("PLATTERO.MU~"), before[1]);
  EXPECT_EQ(fileBytes("PLATTERO.TA~"), before[2]);
  // The repaired files open again (the free chain is sound).
  shell::CloseWorkCardFile(app.ctx);
  ASSERT_TRUE(app.openCards());
  EXPECT_EQ(engine.LiveRecordCount(app.ctx.WorkCardFile.data), liveBefore - 1);
}

// With no record in use the key pass has nothing to count: it shows 100.
TEST(FileDebugger, APassOverNoCardInUseShowsAHundredPercent) {
  DebugApp app;
  app.open({"ONLY"});
  app.ctx.engine.FreeRecord(app.ctx.WorkCardFile.data, app.recordOf("ONLY"));
  app.access();
  app.backend.type("J");
  app.backend.type("N");  // keep the broken key
  app.backend.key(keys::kEnter);
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.shown("Bitte warten...  (100%)"));
  EXPECT_EQ(app.asked(kBrokenKey), (VS{"ONLY"}));
}

// The foot line of the passes: the record pass ends at 100 %, and no
// "[ESC] beendet" is offered, since the passes read no key.
TEST(FileDebugger, TheProgressEndsAtAHundredPercentAndOffersNoEscape) {
  DebugApp app;
  app.open({"A", "B", "C"});
  std::vector<std::string> feet;
  app.console.hooks().tick = [&] { feet.push_back(app.ctx.dialogs.messageLine.text()); };
  app.access();
  app.backend.type("J");
  app.backend.key(keys::kEnter);  // the end message
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  ASSERT_FALSE(feet.empty());
  // While the end message waits, the record pass's figure is on the line.
  EXPECT_EQ(feet.back(), "Bitte warten...  (100%)");
  EXPECT_FALSE(app.shown("[ESC] beendet"));
  EXPECT_FALSE(app.shown("( 99%)"));
}

// A backup copy that cannot be written: the debugger still shows what it
// finds, but no answer changes the card file.
TEST(FileDebugger, NoRepairWhenTheBackupCopyFailed) {
  DebugApp app;
  app.open({"A", "B"});
  app.insertKey("GHOST", 9999);
  app.removeKey("B");
  fs::create_directories("PLATTERO.DA~/inside");  // no copy can replace it
  app.readBack("PLATTERO");                       // flushed
  const std::vector<std::string> before = app.trioBytes("PLATTERO");
  app.access();
  app.backend.type("J");          // debug the file
  app.backend.type("J");          // remove GHOST ...
  app.ok();                       // ... the backup copy cannot be made
  app.backend.type("E");          // enter B: refused without a copy too
  app.backend.key(keys::kEnter);  // the end message
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.shown("Die Sicherungskopie der Kartei kann nicht angelegt werden"));
  EXPECT_EQ(app.asked(kLooseRecord), (VS{"B"}));
  EXPECT_EQ(app.brokenKeys(), (VS{"GHOST"}));
  EXPECT_EQ(app.looseRecords(), (VS{"B"}));
  app.readBack("PLATTERO");
  EXPECT_EQ(app.trioBytes("PLATTERO"), before);
}

// Two records with one key, the index naming the first: the second is
// offered as a card no key reaches, and freeing it leaves the mark of the
// card the key names alone.
TEST(FileDebugger, ALooseDuplicateIsOfferedAndFreeingItKeepsTheRealCardsMark) {
  DebugApp app;
  app.open({"A", "DUP"}, {"DUP"});
  storage::CardRecord copy = testing::sampleCard("DUP");
  const RecordNumber duplicate = app.ctx.engine.AddRecord(app.ctx.WorkCardFile.data, &copy);
  ASSERT_NE(duplicate, app.recordOf("DUP"));
  app.access();
  app.backend.type("J");
  app.backend.type("L");  // free the duplicate
  app.backend.key(keys::kEnter);
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.asked(kLooseRecord), (VS{"DUP"}));
  EXPECT_EQ(app.readBack("PLATTERO").marks, (VS{"DUP"}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  EXPECT_EQ(app.storedKeys(), (VS{"A", "DUP"}));
  EXPECT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 2);
}

// The last record of the data file is looked at like every other one.
TEST(FileDebugger, ALooseRecordAtTheEndOfTheDataFileIsOffered) {
  DebugApp app;
  app.open({"A", "B", "C"});
  app.removeKey("C");  // record 3, the last
  app.access();
  app.backend.type("J");
  app.backend.type("E");  // enter its key again
  app.backend.key(keys::kEnter);
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.asked(kLooseRecord), (VS{"C"}));
  EXPECT_EQ(app.storedKeys(), (VS{"A", "B", "C"}));
}

// When the debugger ends, what it repaired is in the files on disk: a
// flush afterwards has nothing left to write.
TEST(FileDebugger, TheRepairsAreOnDiskWhenItEnds) {
  DebugApp app;
  VS forty;
  for (int i = 1; i <= 40; ++i) forty.push_back((i < 10 ? "K0" : "K") + std::to_string(i));
  app.open(forty, {"K05"});
  app.insertKey("GHOST", 9999);
  app.removeKey("K05");
  app.removeKey("K30");
  app.access();
  app.backend.type("J");
  app.backend.type("J");   // remove GHOST
  app.backend.type("LE");  // free K05, enter K30
  app.backend.key(keys::kEnter);
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  const std::vector<std::string> atTheEnd = app.trioBytes("PLATTERO");
  shell::FlushWorkCardFile(app.ctx);
  EXPECT_EQ(app.trioBytes("PLATTERO"), atTheEnd);
  EXPECT_TRUE(app.brokenKeys().empty());
  EXPECT_TRUE(app.looseRecords().empty());
}

// The card shown before the debugger had a key leading outside the data
// file, kept by the answer "Nein": reading it again does not end the
// program; the first card whose key leads to its record is shown.
TEST(FileDebugger, AKeptKeyOutsideTheDataFileIsNotReadAgain) {
  DebugApp app;
  app.open({"B", "C"});
  app.insertKey("A", 9999);
  app.ctx.state.CurrentCard = testing::sampleCard("A");
  app.access();
  app.backend.type("J");
  app.backend.type("N");  // keep the key
  app.backend.key(keys::kEnter);
  EXPECT_NO_THROW(RunFileDebugger(app.ctx));
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.brokenKeys(), (VS{"A"}));
  EXPECT_EQ(app.currentKey(), "B");
}

// A free list reaching beyond record 65,535: the links are read whole (all
// four bytes), so none of its records is taken for a card without a key.
TEST(FileDebugger, AFreeListBeyondRecord65535HoldsNoLooseRecord) {
  DebugApp app;
  app.makeCardFile("PLATTERO", {"A"});
  {
    // Records 2 to 65,537 free, each linking to the next, the last to -1.
    constexpr std::int32_t kLast = 65'537;
    std::fstream dat("PLATTERO.DAT", std::ios::binary | std::ios::in | std::ios::out);
    std::string record(storage::kCardRecordSize, '\0');
    dat.seekp(2 * static_cast<std::streamoff>(storage::kCardRecordSize));
    for (std::int32_t n = 2; n <= kLast; ++n) {
      const std::uint32_t next = n == kLast ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n + 1);
      for (int b = 0; b < 4; ++b) record[static_cast<std::size_t>(b)] = static_cast<char>(next >> (8 * b));
      dat.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    const std::uint32_t header[2] = {2, static_cast<std::uint32_t>(kLast - 1)};  // head, count
    dat.seekp(0);
    for (std::uint32_t v : header)
      for (int b = 0; b < 4; ++b) dat.put(static_cast<char>(v >> (8 * b)));
  }
  app.openWith({});
  ASSERT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 1);
  app.access();
  app.backend.type("J");
  app.backend.key(keys::kEnter);
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.asked(kLooseRecord).empty());
  EXPECT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 1);
}

// A card file emptied by the repair asks for its first card.
TEST(FileDebugger, ACardFileEmptiedByTheRepairAsksForAFirstCard) {
  DebugApp app;
  app.open({"ONLY"});
  app.ctx.engine.FreeRecord(app.ctx.WorkCardFile.data, app.recordOf("ONLY"));
  app.access();
  app.backend.type("J");
  app.backend.type("J");  // remove the key
  app.ok();               // the end message
  app.ok();               // the first-card box
  app.backend.type("NEU");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  RunFileDebugger(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.storedKeys(), (VS{"NEU"}));
  EXPECT_EQ(app.currentKey(), "NEU");
}

}  // namespace
}  // namespace plattero::cards
