// The restore program on crafted data files: its steps, messages and files.
#include "restore/restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/card_file_rename.h"
#include "platform/cp437.h"
#include "platform/fake_platform.h"
#include "platform/files.h"
#include "restore/rebuild.h"
#include "restore/terminal_presenter.h"
#include "storage/card_record.h"
#include "storage/engine.h"
#include "storage/fatal_presenter.h"
#include "storage/status.h"
#include "toolkit/console.h"
#include "toolkit/fatal_window.h"
#include "toolkit/key.h"
#include "toolkit/screen.h"
#include "toolkit/test_backend.h"

namespace plattero::restore {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Keeps each reported status in call order instead of showing it, so a test can tell an untouched
// fatal path (empty list) from one that was entered, how often and with what code.
class RecordingPresenter : public storage::FatalPresenter {
 public:
  void showFatalError(std::uint16_t status) override { shown.push_back(status); }
  std::vector<std::uint16_t> shown;
};

// A file that is missing or can't be opened gives an empty vector, not an error. Comparing the
// result with non-empty bytes therefore also checks that the file exists.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held; an empty vector leaves a file of 0 bytes. The folder must exist
// already, and a failed write isn't reported here.
void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stores the low byte first and needs four bytes from `at` on. The cast to unsigned makes the
// shift of a negative number plain bit work: -1 becomes FF FF FF FF, 967 becomes C7 03 00 00.
void putInt32(Bytes& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// One record of a crafted data file: a card, or a free record with its link.
struct Slot {
  std::string key;      // code page 437
  std::string mark;     // "*", " " or ""
  bool free = false;
  // Number of the next free record, with -1 ending the list. It is written only when `free` is
  // set.
  std::int32_t link = -1;
};

// A data file as the old program leaves it: header, then one record per slot.
Bytes dataFile(const std::vector<Slot>& slots, std::int32_t freeHead, std::int32_t freeCount) {
  // The header takes up a whole record length, so record n starts at byte 967 * n and the first
  // slot is record 1.
  Bytes b(967, 0);
  putInt32(b, 0, freeHead);
  putInt32(b, 4, freeCount);
  // The record length, low byte first: 0x03C7 = 3 * 256 + 199 = 967.
  b[12] = 0xC7;
  b[13] = 0x03;
  for (const Slot& s : slots) {
    storage::CardRecord c;
    // Gives every byte a known value first, so that bytes which neither clearCard nor the
    // assignments set don't vary between runs. The byte comparisons and checksums below rely on
    // that.
    std::memset(static_cast<void*>(&c), 0xB0, sizeof c);
    storage::clearCard(c);
    c.matchCode.assign(s.key);
    c.mark.assign(s.mark);
    c.artist.assign("Artist of " + s.key);
    Bytes r(sizeof c);
    std::memcpy(r.data(), &c, sizeof c);
    // The link overwrites the first four bytes of the finished card; the rest of the deleted card
    // stays in the record, as old data a restore has to pass over.
    if (s.free) putInt32(r, 0, s.link);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

// The keys of an index file in order, with record numbers, read through the engine.
std::vector<std::pair<std::string, std::int32_t>> keysOf(const std::string& path) {
  storage::Engine engine;
  storage::KeyIndex index;
  engine.OpenKeyIndex(index, path, 58);
  std::vector<std::pair<std::string, std::int32_t>> keys;
  // An index that can't be opened yields an empty list, the same as an index without keys. Tests
  // that expect keys notice the difference; one expecting none would have to check the file as
  // well.
  if (!engine.IoOk()) return keys;
  std::int32_t n = 0;
  std::string key;
  while (engine.StepNext(index, n, key)) keys.emplace_back(key, n);
  return keys;
}

class RestoreTest : public ::testing::Test {
 protected:
  RestoreTest() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, not a literal.
    std::string templ = (fs::temp_directory_path() / "plattero-restore-XXXXXX").string();
    dir = ::mkdtemp(templ.data());
    base = dir + "/KARTEI";
    engine.SetFatalPresenter(&presenter);
  }
  ~RestoreTest() override {
    // The error_code form doesn't throw for file system errors, which must not happen in a
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Runs the program with the line typed at the prompt; returns its output
  // and keeps the exit status in `status`.
  std::string run(const std::string& typed, bool terminal = false) {
    std::istringstream in(typed);
    std::ostringstream out;
    Console console{in, out, terminal, terminal};
    console.stopRequested = stopRequested;
    status = runRestore(engine, platform, console);
    return out.str();
  }

  std::string dir;
  std::string base;
  platform::FakePlatform platform;
  RecordingPresenter presenter;
  storage::Engine engine;
  int status = -1;                      // of the last run
  std::function<bool()> stopRequested;  // what the run's stop check answers
};

// Ends at the prompt without a line end. What follows depends on the input: a typed line on plain
// streams adds two line ends, on a terminal one of them comes from the echo.
const char* const kBanner =
    "\n"
    "Plattero Data Restore  Version 1.00\n"
    "\n"
    "ACHTUNG:\n"
    "Dieses Programm versucht defekte Plattero-Datendateien wieder zu\n"
    "restaurieren. Verwenden Sie dieses Programm nicht, wenn es nicht\n"
    "unbedingt nötig ist. Es könnten evtl. Datenverluste auftreten.\n"
    "Verwenden Sie dieses Programm nur mit Plattero Datendateien,\n"
    "die einen \"Datenverwaltungsfehler\" verursacht haben!\n"
    "\n"
    "Die Anwendung dieses Programmes verändert die ausgewählte Datendatei!\n"
    "Bitte machen Sie vor Verwendung dieses Programmes unbedingt eine\n"
    "DATENSICHERUNG des Plattero Verzeichnisses! Verwenden Sie\n"
    "hierzu das Programm BACKUP (in Ihrem Betriebssystem enthalten) oder eine\n"
    "andere BackUp-Software.\n"
    "\n"
    "Sollten Sie keine Datensicherung gemacht haben, drücken Sie jetzt\n"
    "CTRL-BREAK um dieses Programm abzubrechen.\n"
    "Bitte geben Sie den Namen der defekten Datei ein:";

// The complete step list of a successful run. The text stops right before the card file's path,
// which the tests insert between this and the closing text.
const char* const kSteps =
    "Action: Vorbereitung der Restauration.........ok\n"
    "        Anlegen der neuen Datendatei..........ok\n"
    "        Eintragen der Datensätze..............ok\n"
    "        Löschen der defekten Dateien..........ok\n"
    "        Neuanlage der Indexdatei..............ok\n"
    "        Neuanlage der Markierungsdatei........ok\n"
    "        Neuerstellung der Indexbezüge.........ok\n"
    "        Schließen der Dateien.................ok\n"
    "\n"
    "ACHTUNG:\n"
    "Auf Ihrem Datenträger befindet sich jetzt die Datei\n";

const char* const kClosing =
    ".BAK, welche keine Bedeutung mehr hat.\n"
    "Sie können diese Datei jetzt löschen. Die Löschung\n"
    "wurde nicht automatisch vorgenommen, um eventuelle\n"
    "Datenverluste bei einem inkorrektem Programmaublauf\n"
    "zu vermeiden.\n"
    "\n"
    "In der neuen Kartei können sich nun evtl. einige Datensätze\n"
    "befinden, die nicht da hinein gehören. Diese erkennt man meist\n"
    "daran, daß im Matchcode irgendwelche falschen Grafikzeichen\n"
    "enthalten sind. Löschen Sie diese Datensätze einfach mit\n"
    "Plattero aus der Kartei. Nun sollte der Bestand bestmöglich\n"
    "restauriert sein.\n"
    "\n";

// The transcript of a run refused before its first step. A failure during a step prints the
// "Action:" line first and so doesn't fit this form.
std::string errorTranscript(const std::string& message) {
  return std::string(kBanner) + "\n\n" + message + "\n        Programm wird abgebrochen\n\n";
}

// The cards left are numbered anew without gaps: old records 1, 3 and 5 become 1, 2 and 3, and
// both new indexes must use the new numbers.
TEST_F(RestoreTest, FiveCardsTwoDeletedGiveThreeRecordsAndTheFullTranscript) {
  // Records 2 and 4 were deleted: free list 4 -> 2.
  const Bytes original = dataFile({{"ABBA", "*"},
                                   {"BACH", "", true, -1},
                                   {"CHOPIN", " "},
                                   {"DVORAK", "*", true, 2},
                                   {"ELGAR", ""}},
                                  4, 2);
  writeBytes(base + ".DAT", original);
  writeBytes(base + ".MUS", Bytes(100, 0x55));  // damaged old index

  const std::string out = run(base + ".DAT\n");
  EXPECT_EQ(out, std::string(kBanner) + "\n\n" + kSteps + base + kClosing);
  EXPECT_TRUE(presenter.shown.empty());

  // The backup is the old file byte for byte, deleted records included.
  EXPECT_EQ(readBytes(base + ".BAK"), original);
  const Bytes rebuilt = readBytes(base + ".DAT");
  // Header plus three cards. This must stop the test on failure, since the iterators below run up
  // to byte 4 * 967.
  ASSERT_EQ(rebuilt.size(), 4u * 967);
  // Header: empty free list; records 1 to 3 are the cards in their order, unchanged.
  EXPECT_EQ(Bytes(rebuilt.begin(), rebuilt.begin() + 14),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xC7, 0x03}));
  // For i = 1, bytes 1934 to 2900 of the new file are compared with old record 3, which starts at
  // byte 2901.
  for (int i = 0; i < 3; ++i) {
    const int from = std::vector<int>{1, 3, 5}[static_cast<std::size_t>(i)];
    EXPECT_TRUE(std::equal(rebuilt.begin() + 967 * (i + 1), rebuilt.begin() + 967 * (i + 2),
                           original.begin() + 967 * from))
        << "record " << i + 1;
  }
  using Keys = std::vector<std::pair<std::string, std::int32_t>>;
  EXPECT_EQ(keysOf(base + ".MUS"), (Keys{{"ABBA", 1}, {"CHOPIN", 2}, {"ELGAR", 3}}));
  // Just "*" counts as a mark: CHOPIN's blank and ELGAR's empty mark give no entry. DVORAK had the
  // star but was deleted.
  EXPECT_EQ(keysOf(base + ".TAG"), (Keys{{"ABBA", 1}}));
}

// The extension is cut at the last dot behind the last separator, with both "\" and "/" taken as
// separators. So "a.b.c" gives "a.b", while the dot in "D:\DATEN.X\OPERN" belongs to a folder and
// stays.
TEST_F(RestoreTest, TypedNameSelectsTheCardFile) {
  struct Case {
    const char* typed;
    const char* base;
  } cases[] = {{"PLATTERO.DAT", "PLATTERO"},     {"PLATTERO.", "PLATTERO"},
               {"PLATTERO", "PLATTERO"},         {"D:\\DATEN\\OPERN", "D:\\DATEN\\OPERN"},
               {"D:\\DATEN.X\\OPERN", "D:\\DATEN.X\\OPERN"},
               {"daten.d/opern", "daten.d/opern"}, {"a.b.c", "a.b"},
               {".DAT", ""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(cardFileBase(c.typed), c.base) << c.typed;
  // Long names lose nothing but the extension: 83 characters give 79, and 82 give 78.
  EXPECT_EQ(cardFileBase(std::string(79, 'x') + ".DAT"), std::string(79, 'x'));
  EXPECT_EQ(cardFileBase(std::string(78, 'x') + ".DAT"), std::string(78, 'x'));
}

TEST_F(RestoreTest, ANameTypedInSmallLettersFindsTheCardFileInCapitals) {
  fs::create_directory(dir + "/daten");
  const std::string upper = dir + "/daten/SAMMLUNG";
  writeBytes(upper + ".DAT", dataFile({{"A", "*"}, {"B", ""}}, -1, 0));
  const std::string out = run(dir + "/daten/sammlung\n");
  EXPECT_NE(out.find(upper + ".BAK, welche keine Bedeutung mehr hat."), std::string::npos);
  EXPECT_TRUE(fs::exists(upper + ".BAK"));
  EXPECT_EQ(keysOf(upper + ".MUS").size(), 2u);
  // The new files must take the name that was found. A second card file in the typed spelling
  // would leave the user with two.
  EXPECT_FALSE(fs::exists(dir + "/daten/sammlung.DAT"));
  // The folder keeps its letters, and a name that exists as typed is taken as typed.
  EXPECT_EQ(existingCardFileBase(dir + "/daten/sammlung"), upper);
  // No folder "DATEN" exists, and folder names aren't matched in other letter case, so the name
  // comes back as typed.
  EXPECT_EQ(existingCardFileBase(dir + "/DATEN/sammlung"), dir + "/DATEN/sammlung");
  // Now both spellings exist and the exact one wins. Its content plays no part, so an empty file
  // will do.
  writeBytes(dir + "/daten/sammlung.DAT", {});
  EXPECT_EQ(existingCardFileBase(dir + "/daten/sammlung"), dir + "/daten/sammlung");
}

// An older version's card file in small letters is found from its name in
// capitals, as the main program finds it.
TEST_F(RestoreTest, ANameInCapitalsFindsAnOlderVersionsCardFileInSmallLetters) {
  const std::string small = dir + "/platten";
  writeBytes(small + ".DAT", dataFile({{"A", "*"}, {"B", ""}}, -1, 0));
  const std::string out = run(dir + "/PLATTEN\n");
  EXPECT_NE(out.find(small + ".BAK, welche keine Bedeutung mehr hat."), std::string::npos) << out;
  EXPECT_EQ(keysOf(small + ".MUS").size(), 2u);
  EXPECT_FALSE(fs::exists(dir + "/PLATTEN.DAT"));
  EXPECT_FALSE(fs::exists(dir + "/PLATTEN.MUS"));
}

// The limits apply to the key as a whole string, not just to its first byte: "\x1F" equals the
// lower limit and is dropped, whereas "\x1F" followed by "X" sorts after it and is taken. An empty
// key sorts below the limit.
TEST_F(RestoreTest, OnlyRecordsWithAKeyBetween1FAnd9FAreTaken) {
  // The literals are split after the escape because a hex escape swallows every hex digit that
  // follows: without the gap, "\x81" and "BER" would be read as one longer escape.
  struct Case {
    std::string key;
    bool taken;
  } cases[] = {{"\xA0" "NGEL", false}, {"\xE1" "A", false}, {"\x1F", false},
               {"\x1F" "X", true},     {" X", true},        {"\x9F", true},
               {"", false},            {"\x81" "BER", true}};
  std::vector<Slot> slots;
  for (const Case& c : cases) slots.push_back({c.key, ""});
  writeBytes(base + ".DAT", dataFile(slots, -1, 0));
  run(base + "\n");
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    if (c.taken) expected.push_back(c.key);
  }
  // std::string compares its characters as unsigned bytes, which gives the order of the index: 1F,
  // 20, 81, 9F.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got;
  for (const auto& [key, n] : keysOf(base + ".MUS")) got.push_back(key);
  EXPECT_EQ(got, expected);
  // Rejected records aren't copied at all: four of the eight are taken, so the file has 5 * 967 =
  // 4835 bytes with its header.
  EXPECT_EQ(fs::file_size(base + ".DAT"), 967u * (expected.size() + 1));
}

// The first record with a key gets it. Record 2 repeats "SAME", so it enters neither index despite
// its star, yet it stays in the data file, and OTHER keeps number 3.
TEST_F(RestoreTest, DuplicateKeysStayWithoutKeyAndWithoutMark) {
  writeBytes(base + ".DAT", dataFile({{"SAME", ""}, {"SAME", "*"}, {"OTHER", "*"}}, -1, 0));
  run(base + "\n");
  using Keys = std::vector<std::pair<std::string, std::int32_t>>;
  EXPECT_EQ(keysOf(base + ".MUS"), (Keys{{"OTHER", 3}, {"SAME", 1}}));
  EXPECT_EQ(keysOf(base + ".TAG"), (Keys{{"OTHER", 3}}));
  EXPECT_EQ(fs::file_size(base + ".DAT"), 4u * 967);
}

TEST_F(RestoreTest, ExistingBackupIsReplaced) {
  const Bytes original = dataFile({{"NEU", ""}}, -1, 0);
  writeBytes(base + ".DAT", original);
  writeBytes(base + ".BAK", Bytes(5, 'x'));
  run(base + "\n");
  EXPECT_EQ(readBytes(base + ".BAK"), original);
}

// A file without even a header isn't an error: the run goes through all steps and leaves a data
// file that is just a header, two indexes and the 0-byte original as backup.
TEST_F(RestoreTest, EmptyDataFileGivesAnEmptyCardFile) {
  writeBytes(base + ".DAT", {});
  const std::string out = run(base + "\n");
  EXPECT_NE(out.find("Schließen der Dateien.................ok"), std::string::npos);
  EXPECT_EQ(fs::file_size(base + ".DAT"), 967u);
  EXPECT_EQ(fs::file_size(base + ".MUS"), 1345u);
  EXPECT_EQ(fs::file_size(base + ".TAG"), 1345u);
  EXPECT_EQ(fs::file_size(base + ".BAK"), 0u);
}

TEST_F(RestoreTest, MissingDataFileChangesNothing) {
  const std::string out = run(base + "\n");
  EXPECT_EQ(out, errorTranscript("FEHLER: Ausgewählte Datendatei konnte nicht gefunden werden!"));
  EXPECT_EQ(status, kNotRestored);
  EXPECT_TRUE(fs::is_empty(dir));
  // A folder that does not exist either.
  EXPECT_EQ(run(dir + "/kein-ordner/KARTEI\n"), out);
  EXPECT_EQ(status, kNotRestored);
  fs::create_directory(base + ".DAT");  // a folder is no data file
  EXPECT_EQ(run(base + "\n"), out);
  EXPECT_FALSE(fs::exists(base + ".BAK"));
}

// A rename that a kill interrupted, at each of its moves: the card file is
// neither restored nor reported missing under either name, nothing in the
// folder changes, and the advice is to start plattero, which finishes it.
TEST_F(RestoreTest, ACardFileWithAnUnfinishedRenameIsRefusedUnderEitherName) {
  const std::string from = dir + "/ALT";
  const std::string to = dir + "/NEU";
  for (int moved = 0; moved <= 3; ++moved) {
    for (const std::string& typed : {from, to, dir + "/neu"}) {
      SCOPED_TRACE(std::to_string(moved) + " moved, typed " + typed);
      fs::remove_all(dir);
      fs::create_directory(dir);
      writeBytes(from + ".DAT", dataFile({{"A", "*"}, {"B", ""}}, -1, 0));
      writeBytes(from + ".MUS", Bytes(100, 1));
      writeBytes(from + ".TAG", Bytes(100, 2));
      ASSERT_EQ(platform::writeRenameIntent(from, to), 0);
      const char* const order[] = {".DAT", ".TAG", ".MUS"};
      for (int i = 0; i < moved; ++i) fs::rename(from + order[i], to + order[i]);
      std::map<std::string, Bytes> before;
      for (const auto& e : fs::directory_iterator(dir)) before[e.path().filename().string()] = readBytes(e.path());
      const std::string out = run(typed + "\n");
      EXPECT_EQ(status, kNotRestored);
      EXPECT_NE(out.find("FEHLER: Die Umbenennung der Kartei ALT in NEU wurde unterbrochen!\n"
                         "        Bitte zuerst plattero in diesem Ordner starten, das sie abschlie\xC3\x9F" "t.\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("nicht gefunden"), std::string::npos) << out;
      std::map<std::string, Bytes> after;
      for (const auto& e : fs::directory_iterator(dir)) after[e.path().filename().string()] = readBytes(e.path());
      EXPECT_EQ(after, before);
    }
  }
}

TEST_F(RestoreTest, TooLittleFreeSpaceChangesNothing) {
  const Bytes original = dataFile({{"A", ""}, {"B", ""}}, -1, 0);
  writeBytes(base + ".DAT", original);
  const std::string message = "FEHLER: Sie haben zu wenig freien Plattenspeicher!";
  // The new files are built beside the old ones: room for all three.
  const std::uint64_t needed = rebuildBytesNeeded(3);
  EXPECT_GT(needed, original.size());
  platform.freeDisk = needed - 1;
  EXPECT_EQ(run(base + "\n"), errorTranscript(message));
  EXPECT_EQ(status, kNotRestored);
  platform.freeDisk = std::nullopt;  // a drive that cannot be queried has 0 bytes free
  EXPECT_EQ(run(base + "\n"), errorTranscript(message));
  EXPECT_EQ(readBytes(base + ".DAT"), original);
  EXPECT_FALSE(fs::exists(base + ".BAK"));
  platform.freeDisk = needed;
  run(base + "\n");
  EXPECT_EQ(status, kRestored);
  EXPECT_TRUE(fs::exists(base + ".BAK"));
}

TEST_F(RestoreTest, EndOfInputAtThePromptChangesNothing) {
  const Bytes original = dataFile({{"A", ""}}, -1, 0);
  writeBytes(base + ".DAT", original);
  EXPECT_EQ(run(""), std::string(kBanner) + "\n");
  EXPECT_EQ(status, kNotRestored);
  EXPECT_EQ(readBytes(base + ".DAT"), original);
  EXPECT_FALSE(fs::exists(base + ".BAK"));
}

TEST_F(RestoreTest, BackupThatCannotBeDeletedStopsBeforeAnythingChanges) {
  const Bytes original = dataFile({{"A", ""}}, -1, 0);
  writeBytes(base + ".DAT", original);
  fs::create_directory(base + ".BAK");
  writeBytes(base + ".BAK/inside", {1});
  const std::string out = run(base + "\n");
  EXPECT_EQ(out, std::string(kBanner) + "\n\n" +
                     "Action: Vorbereitung der Restauration.........\n"
                     "FEHLER: Die alte Sicherungsdatei konnte nicht gelöscht werden!\n"
                     "        Programm wird abgebrochen\n\n");
  EXPECT_EQ(status, kNotRestored);
  EXPECT_EQ(readBytes(base + ".DAT"), original);
  EXPECT_FALSE(fs::exists(base + ".MUS"));
  EXPECT_FALSE(fs::exists(base + ".RST"));
  EXPECT_FALSE(fs::exists(base + ".LCK"));
}

// Every file as it is in the folder, by name.
std::map<std::string, Bytes> folderFiles(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = readBytes(entry.path().string());
  return files;
}

TEST_F(RestoreTest, EngineFailureEndsInTheFatalPathWithTheCardFileAsItWas) {
  std::vector<Slot> slots;
  for (int i = 0; i < 20; ++i) slots.push_back({"KARTE" + std::to_string(i), ""});
  writeBytes(base + ".DAT", dataFile(slots, -1, 0));
  writeBytes(base + ".MUS", {1, 2, 3});
  const auto before = folderFiles(dir);
  engine.setFreeSpaceForTesting(5000);  // the disk fills while the records are copied
  const std::string out = run(base + "\n");
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0], 101);
  EXPECT_EQ(status, kNotRestored);
  EXPECT_NE(out.find("Anlegen der neuen Datendatei..........ok\n        Eintragen der Datens"),
            std::string::npos);
  EXPECT_EQ(out.find("Neuanlage der Indexdatei"), std::string::npos);
  // Nothing of the run is left: no new files, no backup, no marker, no lock file.
  EXPECT_EQ(folderFiles(dir), before);

  // A new file whose name is taken by a folder is reported before anything.
  engine.setFreeSpaceForTesting(std::nullopt);
  fs::create_directory(base + ".MUS.new");
  writeBytes(base + ".MUS.new/inside", {1});
  EXPECT_NE(run(base + "\n").find("FEHLER: Die neue Datendatei konnte nicht angelegt werden!"),
            std::string::npos);
  EXPECT_EQ(status, kNotRestored);
  EXPECT_EQ(folderFiles(dir), before);
}

TEST_F(RestoreTest, ACardFileOpenInPlatteroIsLeftAloneAndAStaleLockFileGoesAfterTheRebuild) {
  const Bytes original = dataFile({{"A", "*"}, {"B", ""}}, -1, 0);
  writeBytes(base + ".DAT", original);
  writeBytes(base + ".MUS", {1, 2, 3});
  platform::CardFileLock running;  // plattero with the card file open
  ASSERT_EQ(running.acquire(base), platform::LockOutcome::Taken);
  EXPECT_EQ(run(base + "\n"),
            errorTranscript("FEHLER: Die Kartei ist in einem anderen Programm geöffnet!"));
  EXPECT_EQ(status, kNotRestored);
  EXPECT_EQ(readBytes(base + ".DAT"), original);
  EXPECT_EQ(readBytes(base + ".MUS"), Bytes({1, 2, 3}));
  EXPECT_FALSE(fs::exists(base + ".BAK"));

  // Killed: its lock file stays behind, held by nobody.
  running.releaseKeepFile();
  ASSERT_TRUE(fs::exists(base + ".LCK"));
  EXPECT_NE(run(base + "\n").find("restauriert sein."), std::string::npos);
  EXPECT_EQ(keysOf(base + ".MUS").size(), 2u);
  EXPECT_FALSE(fs::exists(base + ".LCK"));
}

TEST_F(RestoreTest, AFailedRunLeavesTheLockFileAsItWas) {
  const Bytes original = dataFile({{"A", ""}}, -1, 0);
  for (const bool staleBefore : {false, true}) {
    SCOPED_TRACE(staleBefore ? "stale lock file before" : "no lock file before");
    writeBytes(base + ".DAT", original);
    if (staleBefore) writeBytes(base + ".LCK", {'1', '\n'});
    // Stopped before anything changed, and stopped in the fatal path while
    // the new files were written: the card file and the lock file as they were.
    platform.freeDisk = 0;
    EXPECT_EQ(run(base + "\n"), errorTranscript("FEHLER: Sie haben zu wenig freien Plattenspeicher!"));
    EXPECT_EQ(fs::exists(base + ".LCK"), staleBefore);
    platform.freeDisk = 100'000'000;
    engine.setFreeSpaceForTesting(1000);  // the disk fills while the new files are written
    run(base + "\n");
    engine.setFreeSpaceForTesting(std::nullopt);
    EXPECT_EQ(presenter.shown, std::vector<std::uint16_t>{101});
    presenter.shown.clear();
    EXPECT_EQ(status, kNotRestored);
    EXPECT_EQ(fs::exists(base + ".LCK"), staleBefore);
    EXPECT_EQ(readBytes(base + ".DAT"), original);
    EXPECT_FALSE(fs::exists(base + ".DAT.new"));
    EXPECT_FALSE(fs::exists(base + ".RST"));
    fs::remove(base + ".LCK");
  }
}

// A signal asks the run to stop; it stops at the next record of a long
// pass or after the files are closed, with every file as it was.
TEST_F(RestoreTest, AStopRequestedAtAnyStepLeavesTheCardFileAsItWas) {
  const Bytes original = dataFile({{"A", "*"}, {"B", ""}, {"C", ""}}, -1, 0);
  writeBytes(base + ".DAT", original);
  writeBytes(base + ".MUS", {1, 2, 3});
  writeBytes(base + ".BAK", {4, 5});
  const auto before = folderFiles(dir);
  // The stop is asked 4 times while the records are copied, 3 times while
  // the keys are entered and once after the files are closed.
  for (int at = 1; at <= 8; ++at) {
    SCOPED_TRACE(at);
    int asked = 0;
    stopRequested = [&] { return ++asked >= at; };
    const std::string out = run(base + "\n");
    EXPECT_EQ(status, kNotRestored);
    EXPECT_NE(
        out.find("ABBRUCH: Die Restauration wurde von außen beendet; die Kartei ist unverändert.\n"
                 "        Programm wird abgebrochen\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(folderFiles(dir), before);
  }
  int asked = 0;
  stopRequested = [&] { return ++asked >= 9; };
  run(base + "\n");
  EXPECT_EQ(status, kRestored);
}

// What an interrupted run left decides what is kept: with the lock file of
// a run that did not end (or the marker of an interrupted restore) the
// backup there may be the only whole data file and is never replaced.
TEST_F(RestoreTest, TheBackupOfAnUnfinishedRunIsKept) {
  const Bytes original = dataFile({{"A", "*"}, {"B", ""}}, -1, 0);
  const Bytes olderBackup = dataFile({{"ALT", ""}}, -1, 0);
  struct Case {
    const char* what;
    bool lockFile, marker;
  } cases[] = {{"lock file", true, false}, {"marker", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(base + ".DAT", original);
    writeBytes(base + ".MUS", {1, 2, 3});
    writeBytes(base + ".BAK", olderBackup);
    if (c.lockFile) writeBytes(base + ".LCK", {'1', '\n'});
    if (c.marker) writeBytes(base + ".RST", {'x'});
    const std::string out = run(base + "\n");
    EXPECT_EQ(status, kRestored) << out;
    EXPECT_NE(
        out.find(
            "Action: Vorbereitung der Restauration.........ok\n        " + base +
            ".BAK eines unterbrochenen Laufs bleibt erhalten; die Kartei\n        ist vorher in " +
            base + ".DA~, .MU~ und .TA~ gesichert.\n        Anlegen der neuen Datendatei"),
        std::string::npos)
        << out;
    EXPECT_EQ(readBytes(base + ".BAK"), olderBackup);
    EXPECT_EQ(readBytes(base + ".DA~"), original);
    EXPECT_EQ(readBytes(base + ".MU~"), Bytes({1, 2, 3}));
    EXPECT_EQ(keysOf(base + ".MUS").size(), 2u);
    for (const char* ext : {".LCK", ".RST", ".BAK.new", ".DAT.new"})
      EXPECT_FALSE(fs::exists(base + ext)) << ext;
    for (const char* ext : {".DA~", ".MU~", ".TA~"}) fs::remove(base + ext);
  }
  // A marker without a backup: the run is made again, with a new backup.
  writeBytes(base + ".DAT", original);
  fs::remove(base + ".BAK");
  writeBytes(base + ".RST", {'x'});
  const std::string out = run(base + "\n");
  EXPECT_EQ(status, kRestored);
  EXPECT_NE(out.find("ok\n        Eine unterbrochene Restauration wird wiederholt.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(readBytes(base + ".BAK"), original);
  EXPECT_FALSE(fs::exists(base + ".RST"));
}

// An earlier version of this program, killed, left a short data file (the
// first records of the backup) beside the backup and the lock file: the
// card file is restored from the backup, which stays.
TEST_F(RestoreTest, AShortDataFileOfAnEarlierVersionIsRestoredFromTheBackup) {
  std::vector<Slot> slots;
  for (int i = 0; i < 40; ++i)
    slots.push_back({"KARTE" + std::to_string(100 + i), i % 4 == 0 ? "*" : ""});
  slots[7].free = true;  // a deleted card: not usable, not copied
  const Bytes full = dataFile(slots, 8, 1);
  struct Case {
    const char* what;
    int kept;  // usable records the short data file holds; -1: no data file
  } cases[] = {{"header and 25 cards", 25}, {"header only", 0}, {"no data file", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(base + ".DAT");
    if (c.kept >= 0) {
      std::vector<Slot> first;
      for (const Slot& slot : slots) {
        if (static_cast<int>(first.size()) == c.kept) break;
        if (!slot.free) first.push_back(slot);
      }
      writeBytes(base + ".DAT", dataFile(first, -1, 0));
    }
    writeBytes(base + ".BAK", full);
    ::chmod((base + ".BAK").c_str(), 0600);  // the card file's own bits, not the short file's
    writeBytes(base + ".LCK", {'1', '\n'});
    const std::string out = run(base + "\n");
    EXPECT_EQ(status, kRestored) << out;
    EXPECT_NE(
        out.find("        " + base + ".DAT einer unterbrochenen Restauration hat nur\n        " +
                 std::to_string(std::max(c.kept, 0)) + " der 39 Karten; die Kartei wird aus " +
                 base + ".BAK\n        wiederhergestellt.\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(keysOf(base + ".MUS").size(), 39u);
    EXPECT_EQ(keysOf(base + ".TAG").size(), 10u);
    EXPECT_EQ(fs::file_size(base + ".DAT"), 40u * 967);
    EXPECT_EQ(fs::status(base + ".DAT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readBytes(base + ".BAK"), full);
    EXPECT_FALSE(fs::exists(base + ".LCK"));
  }
  // A card index written after the backup got its name (a rebuild at
  // start compacted the data file): the data file is the card file's own.
  {
    std::vector<Slot> first(slots.begin(), slots.begin() + 7);
    writeBytes(base + ".DAT", dataFile(first, -1, 0));
    writeBytes(base + ".BAK", full);
    writeBytes(base + ".LCK", {'1', '\n'});
    struct stat bak {};
    ASSERT_EQ(::stat((base + ".BAK").c_str(), &bak), 0);
    const timespec later[2] = {bak.st_ctim, {bak.st_ctim.tv_sec + 1, bak.st_ctim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (base + ".MUS").c_str(), later, 0), 0);
    const std::string out = run(base + "\n");
    EXPECT_EQ(out.find("einer unterbrochenen Restauration"), std::string::npos) << out;
    EXPECT_EQ(keysOf(base + ".MUS").size(), 7u);
    EXPECT_EQ(readBytes(base + ".BAK"),
              full);  // kept: the lock file of an unfinished run was there
  }
  // Without a lock file left behind the same files are no leftover: the
  // data file is restored and becomes the backup.
  const Bytes few = dataFile({{"KARTE100", "*"}}, -1, 0);
  writeBytes(base + ".DAT", few);
  writeBytes(base + ".BAK", full);
  run(base + "\n");
  EXPECT_EQ(readBytes(base + ".BAK"), few);
}

// The new files are as private as the ones they replace; the backup is the
// old data file itself.
TEST_F(RestoreTest, TheNewFilesKeepThePermissionsOfTheOldOnes) {
  writeBytes(base + ".DAT", dataFile({{"A", "*"}}, -1, 0));
  writeBytes(base + ".MUS", {1});
  ::chmod((base + ".DAT").c_str(), 0600);
  ::chmod((base + ".MUS").c_str(), 0640);
  const mode_t mask = ::umask(0);  // the widest the files could become
  run(base + "\n");
  ::umask(mask);
  EXPECT_EQ(status, kRestored);
  auto mode = [](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(base + ".DAT"), 0600u);
  EXPECT_EQ(mode(base + ".MUS"), 0640u);
  EXPECT_EQ(mode(base + ".TAG"), 0600u);  // there was none: the data file's
  EXPECT_EQ(mode(base + ".BAK"), 0600u);
}

// The typed name reaches the terminal through the glyph table of every
// screen text: a control byte in it shows as its glyph.
TEST_F(RestoreTest, TheTypedNameIsShownThroughTheGlyphTable) {
  const std::string name = dir +
                           "/K\x1b]0;x\x07"
                           "A";
  writeBytes(name + ".DAT", dataFile({{"A", ""}}, -1, 0));
  const std::string out = run(name + "\n");
  EXPECT_EQ(status, kRestored);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_NE(out.find(dir + "/K←]0;x•A.BAK, welche keine Bedeutung mehr hat."), std::string::npos)
      << out;
}

// A data file of more records than a record number can name is refused
// with its size (a sparse file: no disk space used).
TEST_F(RestoreTest, ADataFileTooLargeForRecordNumbersIsRefusedWithItsSize) {
  writeBytes(base + ".DAT", dataFile({{"A", ""}}, -1, 0));
  const std::uint64_t size = (std::uint64_t{1} << 31) * 967;
  fs::resize_file(base + ".DAT", size);
  platform.freeDisk = std::uint64_t{1} << 50;
  EXPECT_EQ(run(base + "\n"),
            errorTranscript("FEHLER: Die Datendatei ist mit " + std::to_string(size) +
                            " Bytes zu groß für eine Kartei!"));
  EXPECT_EQ(status, kNotRestored);
  EXPECT_EQ(fs::file_size(base + ".DAT"), size);
  EXPECT_FALSE(fs::exists(base + ".BAK"));
  EXPECT_FALSE(fs::exists(base + ".LCK"));
}

TEST_F(RestoreTest, TerminalGetsColoursAndCountdown) {
  writeBytes(base + ".DAT", dataFile({{"A", "*"}, {"B", ""}}, -1, 0));
  const std::string out = run(base + "\n", true);
  auto contains = [&out](const std::string& s) { return out.find(s) != std::string::npos; };
  // In the colour sequences 0 resets, 97 is bright white, 37 is light grey and 5 blinks.
  EXPECT_TRUE(contains("\x1b[0;97mPlattero Data Restore  Version 1.00\n"));
  EXPECT_TRUE(contains("\x1b[0;5;97mACHTUNG:\n\x1b[0;37mDieses Programm"));
  // Records 1 and 2 of the three read are taken: the countdown shows 1, 0.
  EXPECT_TRUE(contains("Eintragen der Datensätze..............\x1b[0;5;37m\x1b[47G1 \x1b[47G0 "
                       "\x1b[47G\x1b[0;37m\x1b[1G        Eintragen der Datensätze..............ok\x1b[K\n"));
  EXPECT_TRUE(contains("\x1b[47G1 \x1b[47G0 \x1b[47G\x1b[0;37m\x1b[1G        Neuerstellung der Indexbezüge.........ok"));
  // The typed line end is the terminal's echo: only the empty line follows.
  EXPECT_TRUE(contains("Datei ein:\nAction:"));
  // The last four bytes are the reset, so the colours don't carry over to what the terminal shows
  // next.
  EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
}

TEST(FatalWindowTest, DrawsFrameTitleAndStatusAtTheirPlacesAndRestoresTheScreen) {
  platform::FakePlatform clock;
  toolkit::TestBackend backend(&clock);
  toolkit::Console console(backend, clock);
  console.screen().fill(1, 1, 80, 25, toolkit::Cell{'.', 0x1E});
  const toolkit::Screen before = console.screen();
  // Queued before the window opens; the window waits for a key, and this one ends the wait.
  backend.key(toolkit::keys::kEnter);
  // The window is read while the presenter waits for its key.
  std::string top, status;
  toolkit::Cell corner, text, shadow;
  // Runs during the wait. The values have to be copied out here, because the window is gone once
  // showFatalWindow returns.
  console.hooks().tick = [&] {
    const toolkit::Screen& s = console.screen();
    top = s.text(5, 13, 32);
    status = s.text(5, 15, 32);
    corner = s.at(5, 13);
    text = s.at(7, 15);
    // The window covers columns 5 to 36, so column 37 one row below the top is its shadow.
    shadow = s.at(37, 14);
  };
  toolkit::showFatalWindow(console, storage::fatalErrorText(101));
  // Frame characters in code page 437, 32 columns in all: corner, five of title, 25 of line,
  // corner. The status row adds up the same way: 1 + 8 + 22 + 1.
  EXPECT_EQ(top, "\xC9TA E!" + std::string(25, '\xCD') + "\xBB");
  EXPECT_EQ(status, "\xBA 101: E!" + std::string(22, ' ') + "\xBA");
  EXPECT_EQ(corner.attr, toolkit::makeAttr(15, 0));
  EXPECT_EQ(text, (toolkit::Cell{'1', toolkit::makeAttr(15, 0)}));
  EXPECT_EQ(shadow, (toolkit::Cell{'.', 8}));  // the character beneath, dark grey on black
  // rowText compares characters alone; the cell check after the loop covers the colour at the
  // window's corner.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(console.screen().rowText(row), before.rowText(row));
  EXPECT_EQ(console.screen().at(5, 13), before.at(5, 13));
}

// The text of the recorded rows, for comparing with printed lines.
std::vector<std::string> rowTexts(const LineScreen& shown, int width) {
  std::vector<std::string> rows;
  for (const auto& row : shown.rows(width)) {
    std::string text;
    for (const ShownCell& cell : row) text += cell.ch;
    // The cells hold code page 437 bytes while the expected texts are UTF-8, so without this the
    // umlauts would differ.
    rows.push_back(platform::cp437ToUtf8(text));
  }
  return rows;
}

TEST_F(RestoreTest, RecordedScreenHoldsWhatTheTerminalShows) {
  writeBytes(base + ".DAT", dataFile({{"A", "*"}, {"B", ""}}, -1, 0));
  LineScreen shown;
  std::istringstream in(base + "\n");
  std::ostringstream out;
  Console console{in, out, true, true, {}, &shown};
  ASSERT_EQ(runRestore(engine, platform, console), 0);
  // The countdowns were overwritten by "ok", the echoed name is on the
  // prompt line, and the colours are those the output selected.
  std::string expected = std::string(kBanner) + base + "\n\n" + kSteps + base + kClosing;
  std::vector<std::string> lines;
  // The `<=` gives text that ends in a line end one more, empty line, as the screen has an open
  // last row: "a\n" is split into "a" and "". A last line without "\n" runs to the end through
  // std::min.
  for (std::size_t at = 0; at <= expected.size();) {
    const std::size_t end = std::min(expected.find('\n', at), expected.size());
    lines.push_back(expected.substr(at, end - at));
    at = end + 1;
  }
  // A width of 200 leaves room for the temporary path behind the prompt, which could wrap at 80.
  EXPECT_EQ(rowTexts(shown, 200), lines);
  const auto rows = shown.rows(200);
  EXPECT_EQ(rows[1][0].attr, 15);   // the banner
  // 143 = 128 + 15: bright white with the blink bit set.
  EXPECT_EQ(rows[3][0].attr, 143);  // the first "ACHTUNG:"
  EXPECT_EQ(rows[4][0].attr, 7);
}

// On a terminal in an 8-bit set the texts come in that set, never with a
// byte from 0x80 to 0x9F, and the typed name is read in it.
TEST_F(RestoreTest, OutputInTheCharacterSetOfTheTerminal) {
  const std::string name = dir + "/K\xC4SE";  // "KÄSE" typed on a Latin-1 terminal
  writeBytes(name + ".DAT", dataFile({{"A", "*"}, {"B", ""}}, -1, 0));
  LineScreen shown;
  std::istringstream in(name + "\n");
  std::ostringstream out;
  Console console{in, out, true, true, {}, &shown, platform::TerminalCharset::Latin1};
  ASSERT_EQ(runRestore(engine, platform, console), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("unbedingt n\xF6tig ist."), std::string::npos) << text;
  EXPECT_NE(text.find("Eintragen der Datens\xE4tze"), std::string::npos) << text;
  for (unsigned char c : text) EXPECT_FALSE(c >= 0x80 && c <= 0x9F) << int(c);
  EXPECT_TRUE(fs::exists(name + ".MUS"));
  // The echoed name as the terminal shows it: code page 437's "Ä" (0x8E).
  bool echoed = false;
  for (const std::string& row : rowTexts(shown, 400))
    echoed = echoed || row.find("ein:" + dir + "/K\u00C4SE") != std::string::npos;
  EXPECT_TRUE(echoed);
}

TEST(FatalWindowTest, TheOutputShowsBeneathTheWindow) {
  LineScreen shown;
  shown.setAttr(7);
  // More lines than the 25 rows hold, each with its number and a filler that differs between odd
  // and even lines, so a shift by one row shows up.
  for (int i = 1; i <= 30; ++i) {
    shown.write("Zeile " + std::to_string(i) + std::string(40, i % 2 ? 'x' : 'y'));
    shown.newLine();
  }
  shown.write(std::string(100, '-'));  // wraps on 80 columns: two rows
  // Goes back to the start of the whole 100-character line, not of its second row, so the star
  // lands on the upper one.
  shown.column(1);
  shown.setAttr(135);
  shown.write("*");
  // Marks cells the output must leave alone: any cell that still equals it wasn't drawn.
  const toolkit::Cell unknown{'#', 0x12};
  auto screenFor = [&](const LineScreen& output, int cursorRow) {
    toolkit::Screen screen;
    screen.fill(1, 1, 80, 25, unknown);
    showOutputOn(screen, output, cursorRow, 80);
    return screen;
  };

  // Cursor on row 25 of 80 columns: row 25 holds the rest of the long line,
  // row 24 its start (its first cell overwritten by the blinking "*", shown
  // without blink), row 23 "Zeile 30", so row 13 shows "Zeile 20".
  const toolkit::Screen below = screenFor(shown, 25);
  EXPECT_EQ(below.text(1, 13, 9), "Zeile 20y");
  EXPECT_EQ(below.at(5, 13), (toolkit::Cell{'e', 7}));
  EXPECT_EQ(below.at(1, 24), (toolkit::Cell{'*', 7}));
  EXPECT_EQ(below.text(1, 24, 3), "*--");
  EXPECT_EQ(below.text(1, 25, 3), "---");
  // "Zeile 30" and its filler end at column 48. The rest of a known row is drawn as blanks, not
  // left as it was.
  EXPECT_EQ(below.at(60, 23), (toolkit::Cell{' ', 7}));  // behind the text: blank
  // Cursor on row 15: the rows below it are not known; with no cursor row
  // nothing is; output shorter than the rows above the cursor leaves the
  // rows before it as they were.
  const toolkit::Screen high = screenFor(shown, 15);
  EXPECT_EQ(high.text(1, 15, 3), "---");
  EXPECT_EQ(high.at(5, 16), unknown);
  EXPECT_EQ(screenFor(shown, 0).at(5, 13), unknown);
  LineScreen few;
  few.write("eins");
  const toolkit::Screen short_ = screenFor(few, 14);
  EXPECT_EQ(short_.at(5, 13), unknown);
  EXPECT_EQ(short_.text(1, 14, 4), "eins");
}

// FNV-1a over a whole file.
std::uint64_t checksum(const std::string& path) {
  std::uint64_t h = 14695981039346656037ULL;
  // Unsigned arithmetic wraps at 64 bits, as the hash requires, and each byte is mixed in before
  // the multiplication. A missing file gives the start value, as an empty one does.
  for (unsigned char b : readBytes(path)) h = (h ^ b) * 1099511628211ULL;
  return h;
}

TEST_F(RestoreTest, WritesTheSameFilesAsEver) {
  // Thousands of records in no key order, some of them freed, some without
  // a usable key, some keys twice, some marked: the new files' checksums
  // were taken from the restore program before its copy and its index
  // build were made faster.
  std::vector<Slot> slots;
  // A fixed seed and 32-bit wrap-around give the same slots in every run, without which fixed
  // checksums would be impossible.
  std::uint32_t x = 5;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    // Drops the lowest bits, which repeat after short periods in such a generator: the very lowest
    // just alternates.
    return x >> 8;
  };
  for (int i = 0; i < 6000; ++i) {
    const std::uint32_t r = next();
    Slot s;
    // The prefix puts a key beyond the upper limit. It depends on the key number alone, since 5000
    // is a multiple of 50: r = 5150 gives "KEY 150" with the prefix, no mark and not free.
    s.key = (r % 50 == 0 ? std::string("\xE1") : std::string()) + "KEY " + std::to_string(r % 5000);
    s.mark = r % 3 == 0 ? "*" : (r % 3 == 1 ? " " : "");
    s.free = r % 17 == 0;
    s.link = s.free ? static_cast<std::int32_t>(i) : -1;
    slots.push_back(s);
  }
  writeBytes(base + ".DAT", dataFile(slots, -1, 0));
  run(base + "\n");
  EXPECT_TRUE(presenter.shown.empty());
  // Changing the slots, the generator or the fill byte in dataFile changes this value too, not
  // just a change in the restore program.
  EXPECT_EQ(checksum(base + ".DAT"), 0x8ECAC05D78DD3476ULL);
  EXPECT_EQ(checksum(base + ".MUS"), 0xE70224243BE83149ULL);
  EXPECT_EQ(checksum(base + ".TAG"), 0x06D4382236DFB6C8ULL);

  // The old program's card file.
  const std::string from = std::string(PLATTERO_FIXTURES_DIR) + "/legacy/SAMMLUNG.";
  // Works on copies, because the run renames the data file and deletes the old indexes.
  for (const char* ext : {"DAT", "MUS", "TAG"}) fs::copy_file(from + ext, dir + "/SAMMLUNG." + ext);
  run(dir + "/SAMMLUNG\n");
  EXPECT_EQ(checksum(dir + "/SAMMLUNG.DAT"), 0x4C054169C5AB212AULL);
  EXPECT_EQ(checksum(dir + "/SAMMLUNG.MUS"), 0xC0AA8A87DDEBCF9FULL);
  EXPECT_EQ(checksum(dir + "/SAMMLUNG.TAG"), 0x27AB26CF551F6872ULL);
}

TEST(RestoreProgramTest, RunsAsAProgramWithPlainOutput) {
  std::string templ = (fs::temp_directory_path() / "plattero-restore-XXXXXX").string();
  const std::string dir = ::mkdtemp(templ.data());
  writeBytes(dir + "/PLATTE.DAT", dataFile({{"A", "*"}}, -1, 0));
  // The program gets its name from a pipe and writes into one, so neither end is a terminal. The
  // `cd` lets a bare name find the file, and error output is read along with the rest.
  const std::string command = "cd '" + dir + "' && echo PLATTE | " PLATTERO_BIN_DIR "/plattero-restore 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  // The shell reports the status of the last command in the pipeline, so 0 means the restore
  // program itself ended with 0.
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_NE(out.find("PLATTE.BAK, welche keine Bedeutung mehr hat.\n"), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(keysOf(dir + "/PLATTE.TAG").size(), 1u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plattero::restore
