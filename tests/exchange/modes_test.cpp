// The modes on card files in a temporary folder: import with its checks,
// backup and undo; export of all or the marked cards to a stream or a file;
// the card file's lock held by another running process or left by a killed
// one; and the command line.
#include "exchange/modes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "exchange_fixture.h"
#include "platform/card_file_rename.h"
#include "platform/fake_platform.h"
#include "platform/files.h"

namespace plattero::exchange {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Three columns are enough for the tests of the CSV import: the key, one field of text and the
// mark, where "*" marks the card.
const std::string kHeader = "matchCode,artist,mark\r\n";
// The column Mine at the end is one the import does not know and passes over. With it a row has
// fourteen fields, so it needs thirteen commas outside quotes.
const std::string kDiscogsHeader =
    "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date "
    "Added,Collection Media Condition,Collection Sleeve Condition,Collection Notes,Mine\r\n";

// A field of a card as stored, without its trailing blanks.
std::string stored(const storage::CardRecord& card, const char* column, int line = 0) {
  return std::string(trimTrailingBlanks(
      storedText(card, columns()[static_cast<std::size_t>(columnIndex(column))], line)));
}


// The test framework builds a new object for each test, so each has its own folder, platform and
// streams. The helpers import() and exportTo() empty both streams before they run a mode; a test
// that calls a mode directly must do so itself, or it searches the messages of earlier calls as
// well.
class Modes : public ::testing::Test {
 protected:
  // The path of a card file without an extension, which is how the modes take it; the tests append
  // .DAT, .MUS, .TAG or .LCK to reach its files.
  std::string base(const char* name = "K") { return dir.file(name); }

  // Writes the text to in.csv, replacing that of an earlier call, and returns the status: 0 when
  // the cards were added, 1 when the content of the CSV file was refused, 2 when the import could
  // not be carried out.
  int import(const std::string& csv, const std::string& cardFile) {
    writeText(dir.file("in.csv"), csv);
    out.str("");
    err.str("");
    return importCards(cardFile, dir.file("in.csv"), platform, out, err);
  }
  int exportTo(const std::string& cardFile, bool marked = false,
               std::optional<std::string> path = std::nullopt, ExportFormat f = ExportFormat::Csv) {
    out.str("");
    err.str("");
    return exportCards(cardFile, f, marked, path, out, err);
  }
  // The keys come in the order of the index, not in the order in which the cards were written.
  std::vector<std::string> keysOf(const std::string& cardFile) {
    std::vector<std::string> keys;
    for (const storage::CardRecord& c : readCardFile(cardFile).cards)
      keys.push_back(c.matchCode.str());
    return keys;
  }

  TempDir dir;
  // Stands in for the machine, so that a test can set the free disk space the import sees.
  platform::FakePlatform platform;
  std::ostringstream out, err;
};

// The rows come as B before A, to show that the cards are found in key order afterwards.
TEST_F(Modes, ImportCreatesTheCardFileAndMarksThroughTheMarkFile) {
  ASSERT_EQ(import(kHeader + "B,Bach,*\r\nA,Abba,\r\n", base()), 0) << err.str();
  const CardFileContents k = readCardFile(base());
  ASSERT_EQ(k.cards.size(), 2u);
  EXPECT_EQ(k.cards[0].matchCode.str(), "A");
  // A mark lives in two places, in the card itself and as a key in the mark file; the import must
  // set both.
  EXPECT_EQ(k.cards[1].mark.str(), "*");
  EXPECT_EQ(k.cards[0].mark.str(), "");
  EXPECT_EQ(k.marks, std::vector<std::string>{"B"});
  EXPECT_NE(out.str().find("2 Karten"), std::string::npos) << out.str();
  // The import takes the lock for its run and must give it back.
  EXPECT_FALSE(fs::exists(base() + ".LCK"));
  EXPECT_FALSE(fs::exists(base() + ".DA~"));  // nothing was there to save
  std::ostringstream checkOut, checkErr;
  // The check mode has to find the new card file in order, which also compares what the engine
  // wrote by another way than reading the cards.
  EXPECT_EQ(checkCards(base(), checkOut, checkErr), 0) << checkOut.str();
}

// A killed import into a new card file leaves only the building files and
// a reader's lock file: the same import run again is not refused because of
// them, builds afresh (a link at a building name is removed, never written
// through) and leaves nothing of either run behind.
TEST_F(Modes, AnImportIntoANewCardFileIsNotRefusedByWhatAKilledOneLeft) {
  // The target of the link below; its text shows at the end whether anything was written through
  // the link.
  writeText(dir.file("victim"), "not a card file");
  for (const char* ext : {".DAT.tmp", ".MUS.tmp"}) writeText(base() + ext, "half a card file");
  fs::create_symlink(dir.file("victim"), base() + ".TAG.tmp");
  // The word behind the number makes this the lock file of a reader. One without it counts as a
  // card file that was not closed properly, and an import is then refused.
  writeText(base() + ".LCK", "4711 lesend\n");
  ASSERT_EQ(import(kHeader + "B,Bach,*\r\nA,Abba,\r\n", base()), 0) << err.str();
  EXPECT_EQ(keysOf(base()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(readCardFile(base()).marks, std::vector<std::string>{"B"});
  const Bytes victim = readBytes(dir.file("victim"));
  EXPECT_EQ(std::string(victim.begin(), victim.end()), "not a card file");
  // symlink_status looks at the link itself. A plain exists() follows it and would report a link
  // with a missing target as gone.
  for (const char* ext : {".DAT.tmp", ".MUS.tmp", ".TAG.tmp", ".LCK"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(base() + ext))) << ext;
}

TEST_F(Modes, ImportIntoACardFileBacksItUpFirstAndKeepsItsCards) {
  // One card is marked beforehand, to show that the import adds its own mark to the mark file and
  // keeps the old one.
  writeCardFile(base(), {makeCard("OLD"), makeCard("OLDER")}, {"OLD"});
  const std::vector<Bytes> before = filesOf(base());
  ASSERT_EQ(import(kHeader + "NEW,,*\r\n", base()), 0) << err.str();
  EXPECT_EQ(keysOf(base()), (std::vector<std::string>{"NEW", "OLD", "OLDER"}));
  EXPECT_EQ(readCardFile(base()).marks, (std::vector<std::string>{"NEW", "OLD"}));
  // The copies equal the bytes from before the import, so they must have been made before the
  // first card was written.
  EXPECT_EQ(readBytes(base() + ".DA~"), before[0]);
  EXPECT_EQ(readBytes(base() + ".MU~"), before[1]);
  EXPECT_EQ(readBytes(base() + ".TA~"), before[2]);
}

TEST_F(Modes, AnImportWithAnyProblemAddsNothing) {
  writeCardFile(base(), {makeCard("OLD")});
  const std::vector<Bytes> before = filesOf(base());
  // A key that is in the card file already.
  EXPECT_EQ(import(kHeader + "NEW,,\r\nOLD,,\r\n", base()), 1);
  EXPECT_NE(
      err.str().find(
          "in.csv: Zeile 3, Spalte 1 (matchCode): der MatchCode \"OLD\" ist schon in der Kartei K"),
      std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("Es wurde nichts eingetragen (1 Fehler)."), std::string::npos);
  // Problems of the file and keys of the card file, all told at once in
  // line order.
  EXPECT_EQ(import(kHeader + "NEW,,\r\nX,\"\xE2\x82\xAC\",\r\nOLD,,\r\n", base()), 1);
  // find() returns the greatest possible value for a text that is absent, so a missing first
  // message fails here. A missing second one would pass, which is why the count of two is checked
  // as well.
  EXPECT_LT(err.str().find("Zeile 3, Spalte 2 (artist)"),
            err.str().find("Zeile 4, Spalte 1 (matchCode)"))
      << err.str();
  EXPECT_NE(err.str().find("(2 Fehler)"), std::string::npos) << err.str();
  EXPECT_EQ(filesOf(base()), before);
  // No backup exists because the problems are found before the import prepares to write.
  EXPECT_FALSE(fs::exists(base() + ".DA~"));
  EXPECT_FALSE(fs::exists(base() + ".LCK"));
  // Into a card file that is not there: none is made.
  EXPECT_EQ(import(kHeader + "A,,\r\nA,,\r\n", base("NEU")), 1);
  EXPECT_FALSE(fs::exists(base("NEU") + ".DAT"));
  EXPECT_FALSE(fs::exists(base("NEU") + ".LCK"));
}

TEST_F(Modes, ImportRefusesWhatItCannotDoWholly) {
  writeCardFile(base(), {makeCard("OLD")});
  const std::vector<Bytes> before = filesOf(base());
  // Too little for the import; the amount is raised again below so that the next refusals have
  // their own causes.
  platform.freeDisk = 10'000;
  EXPECT_EQ(import(kHeader + "NEW,,\r\n", base()), 2);
  EXPECT_NE(err.str().find("Zu wenig freier Plattenspeicher"), std::string::npos) << err.str();
  platform.freeDisk = 100'000'000;
  // No mark file: the interactive program makes it again (with the marks
  // the cards carry) when it opens the card file.
  fs::remove(base() + ".TAG");
  EXPECT_EQ(import(kHeader + "NEW,,\r\n", base()), 2);
  EXPECT_NE(err.str().find(utf8("Die Markierungsdatei K.TAG fehlt")), std::string::npos)
      << err.str();
  // The two remaining files are compared one by one, since filesOf() would also read the mark file
  // that was just removed.
  EXPECT_EQ(readBytes(base() + ".DAT"), before[0]);
  EXPECT_EQ(readBytes(base() + ".MUS"), before[1]);
  // An index without its data file is not overwritten by a new card file.
  writeCardFile(base("X"), {makeCard("A")});
  // The index and the mark file of X stay behind. Creating a card file under that name would
  // destroy them, so the import must refuse although no data file exists.
  fs::remove(base("X") + ".DAT");
  EXPECT_EQ(import(kHeader + "NEW,,\r\n", base("X")), 2);
  EXPECT_FALSE(fs::exists(base("X") + ".DAT"));
  // The folder in the path does not exist, and the import does not create it.
  EXPECT_EQ(import(kHeader + "NEW,,\r\n", base("missing/K")), 2);
}

TEST_F(Modes, AFolderNamedAsTheCsvFileIsRefusedUnread) {
  writeCardFile(base(), {makeCard("OLD")});
  const std::vector<Bytes> before = filesOf(base());
  fs::create_directory(dir.file("folder.csv"));
  // Status 2 and not 1: the file could not be read at all, so there is no content to find fault
  // with.
  EXPECT_EQ(importCards(base(), dir.file("folder.csv"), platform, out, err), 2);
  EXPECT_NE(err.str().find("folder.csv"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("es wurde nichts eingetragen"), std::string::npos) << err.str();
  EXPECT_EQ(filesOf(base()), before);
}

// Outside files are read whole only when they are plain files of a
// sensible size: a device that never ends, a pipe and a giant file are
// refused at once, without a byte read into memory and without a change.
TEST_F(Modes, ImportAndTheProfileReadOnlyPlainFilesOfSensibleSize) {
  writeCardFile(base(), {makeCard("OLD")});
  const std::vector<Bytes> before = filesOf(base());
  // Nobody writes to this pipe. An ordinary open for reading would wait for a writer, so a mode
  // that tried it would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir.file("pipe.csv").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.file("zero.csv"));
  { std::ofstream big(dir.file("big.csv"), std::ios::binary); }
  // One byte more than 1 GiB. Enlarging the file this way writes no data, so the test needs hardly
  // any disk space.
  fs::resize_file(dir.file("big.csv"), (std::uintmax_t{1} << 30) + 1);  // sparse
  for (const char* name : {"pipe.csv", "zero.csv", "big.csv"}) {
    SCOPED_TRACE(name);
    err.str("");
    EXPECT_EQ(importCards(base(), dir.file(name), platform, out, err), 2);
    EXPECT_NE(err.str().find(name), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("es wurde nichts eingetragen"), std::string::npos) << err.str();
    EXPECT_EQ(filesOf(base()), before);
  }
  // The device is given by its own path too, not only through a link.
  EXPECT_EQ(importCards(base(), "/dev/zero", platform, out, err), 2);

  // The profile that names the card file of a mode without a name.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  for (const char* target : {"/dev/zero", "pipe.csv", "big.csv"}) {
    SCOPED_TRACE(target);
    // Removes the link of the round before and not its target; creating the new link would fail if
    // the name were still taken.
    fs::remove("PLATTERO.PRO");
    fs::create_symlink(target, "PLATTERO.PRO");
    err.str("");
    // Without a name on the command line the mode has to read the profile, which is what brings
    // the odd file into play.
    EXPECT_EQ(runMode({"--stats"}, platform, out, err), 2);
    EXPECT_NE(err.str().find("PLATTERO.PRO"), std::string::npos) << err.str();
  }
  fs::current_path(previous);
}

// A data file of more records than a record number can name is refused
// with its size, not as damage with a cut record count (a sparse file).
TEST_F(Modes, ADataFileTooLargeForRecordNumbersIsRefusedWithItsSize) {
  writeCardFile(base(), {makeCard("OLD")});
  // 2^31 records are one more than a signed 32-bit number can count, so a count cut to that width
  // would come out negative.
  const std::uint64_t size = (std::uint64_t{1} << 31) * storage::kCardRecordLength;
  fs::resize_file(base() + ".DAT", size);
  err.str("");
  EXPECT_EQ(showStatistics(base(), out, err), 2);
  // The message is compared only up to "gro", because the letter that follows lies outside plain
  // ASCII.
  EXPECT_NE(
      err.str().find("Die Datendatei K.DAT ist mit " + std::to_string(size) + " Bytes zu gro"),
      std::string::npos)
      << err.str();
  EXPECT_EQ(fs::file_size(base() + ".DAT"), size);
}

TEST_F(Modes, AnImportThatFailsHalfWayPutsTheCardFileBack) {
  std::vector<storage::CardRecord> old;
  // Thirty cards give the data file some length, so that the limit set below leaves room for the
  // backup and still stops the import early.
  for (int i = 0; i < 30; ++i) old.push_back(makeCard("OLD " + std::to_string(i)));
  writeCardFile(base(), old, {"OLD 3"});
  const std::vector<Bytes> before = filesOf(base());
  std::string csv = kHeader;
  // All fifty cards are marked, so an import that got through would change the mark file as well.
  for (int i = 0; i < 50; ++i) csv += "NEW " + std::to_string(i) + ",,*\r\n";
  writeText(dir.file("in.csv"), csv);

  // The disk fills after three new records: writes past the limit fail.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write returns an error instead, as on a full disk.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, since a process without privileges cannot raise its hard limit
  // again. The limit applies to the size of each file written: the backup copy of the data file
  // fits, but the data file itself may grow by only three records.
  small.rlim_cur = before[0].size() + 3 * storage::kCardRecordLength;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The status is kept and checked later. The limit holds for the whole process, so it is lifted
  // and the signal handler put back before anything else is done.
  const int status = importCards(base(), dir.file("in.csv"), platform, out, err);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(status, 2);
  EXPECT_NE(err.str().find("Datenverwaltungsfehler 101"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("ist wieder wie vorher"), std::string::npos) << err.str();
  // All three files are compared byte by byte, so records, index entries and marks added before
  // the failure must all be gone.
  EXPECT_EQ(filesOf(base()), before);
  EXPECT_FALSE(fs::exists(base() + ".LCK"));

  // A new card file that cannot be completed is not left behind.
  small.rlim_cur = 3 * storage::kCardRecordLength;
  ::signal(SIGXFSZ, SIG_IGN);
  // The limit is now three records in all, too little for a new file of fifty cards. There is no
  // earlier state to go back to, so the files have to disappear.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int second = importCards(base("NEU"), dir.file("in.csv"), platform, out, err);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(second, 2);
  EXPECT_NE(err.str().find("wurde nicht angelegt"), std::string::npos) << err.str();
  for (const char* ext : {".DAT", ".MUS", ".TAG", ".LCK"})
    EXPECT_FALSE(fs::exists(base("NEU") + ext)) << ext;

  // The Discogs import runs on the same machinery.
  std::string discogs = kDiscogsHeader;
  // Each title has its own number, so the keys differ without any counting up.
  for (int i = 0; i < 50; ++i) discogs += ",Artist,Title " + std::to_string(i) + ",,,,,,,,,,,\r\n";
  writeText(dir.file("d.csv"), discogs);
  // The card file is back at its old size, so the first limit can be computed again from the same
  // bytes.
  small.rlim_cur = before[0].size() + 3 * storage::kCardRecordLength;
  ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int third = importDiscogs(base(), dir.file("d.csv"), false, platform, out, err);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(third, 2);
  EXPECT_EQ(filesOf(base()), before);
  EXPECT_FALSE(fs::exists(base() + ".LCK"));
}

TEST_F(Modes, ADiscogsExportArrivesFieldByField) {
  // The card has the very key that the first two rows will produce, so both must be given a
  // number.
  writeCardFile(base(), {makeCard("Au Pairs - Sense And Sensuality")});
  const std::vector<Bytes> before = filesOf(base());
  const std::string longTitle =
      "Live At The Rainbow Theatre, London, 12th December 1979 (Remastered Edition)";
  writeText(dir.file("discogs.csv"),
            kDiscogsHeader +
                "HUMAN 6,Au Pairs,Sense And Sensuality,Kamera,\"LP, Album\",5,1982,11,Post-Punk,"
                "2020-11-12 12:24:52,Very Good Plus (VG+),Very Good (VG),\"Signed, with \"\"A\"\" "
                "sticker.\nSecond line.\",x\r\n"
                "HUMAN 6,Au Pairs,Sense And Sensuality,Kamera,\"LP, Album\",,1982,11,Post-Punk,"
                "2021-02-01 08:00:00,,,,\r\n"
                "KMS 1,Moodymann (2),Silentintroduction,\"Planet E, KDJ (3)\",\"7\"\", EP\",,,22,,"
                "2019-01-02 00:00:00,,,,\r\n"
                "R 1,R\xC3\xB8yksopp,\"" + longTitle + "\",Wall Of Sound,CD,,2001,33,,,,,,\r\n");
  out.str("");
  err.str("");
  ASSERT_EQ(importDiscogs(base(), dir.file("discogs.csv"), false, platform, out, err), 0)
      << err.str();
  EXPECT_NE(out.str().find("4 Karten aus " + dir.file("discogs.csv") + " in die Kartei K eingetragen"),
            std::string::npos)
      << out.str();
  // The card file existed before, so its old state must be saved.
  EXPECT_EQ(readBytes(base() + ".DA~"), before[0]);  // the backup comes first, as with --import

  const CardFileContents k = readCardFile(base());
  // The two rows for the same record differ only in rating, date, condition and notes; both become
  // cards, as a collection may hold two copies.
  ASSERT_EQ(k.cards.size(), 5u);
  // Key order: the card that was there, its two namesakes counted up.
  const storage::CardRecord& first = k.cards[1];
  EXPECT_EQ(k.cards[0].matchCode.str(), "Au Pairs - Sense And Sensuality");
  EXPECT_EQ(first.matchCode.str(), "Au Pairs - Sense And Sensuality 2");
  EXPECT_EQ(k.cards[2].matchCode.str(), "Au Pairs - Sense And Sensuality 3");
  EXPECT_EQ(stored(first, "artist"), "Au Pairs");
  EXPECT_EQ(stored(first, "title"), "Sense And Sensuality");
  EXPECT_EQ(stored(first, "labelSource"), "Kamera");
  EXPECT_EQ(stored(first, "carrier"), "LP");
  EXPECT_EQ(stored(first, "year"), "1982");
  EXPECT_EQ(stored(first, "purchaseDate"), "12.11.20");
  // The later date shows that the numbers were given in the order of the rows.
  EXPECT_EQ(stored(k.cards[2], "purchaseDate"), "01.02.21");
  const std::vector<std::string> lines = {"Kat.-Nr.: HUMAN 6", "Zustand: VG+ / VG",
                                          "Bewertung: 5/5",    "Discogs: 11",
                                          "Ordner: Post-Punk", "Signed, with \"A\" sticker.",
                                          "Second line."};
  // The lines are checked by position here, so a gap between the facts and the notes would be
  // noticed.
  for (std::size_t l = 0; l < lines.size(); ++l)
    EXPECT_EQ(stored(first, "titleListLeft", static_cast<int>(l)), lines[l]);
  EXPECT_EQ(stored(first, "titleListLeft", 7), "");
  EXPECT_EQ(first.artist.size(), 59);  // as typed into the form: the block at full width

  const storage::CardRecord& moody = k.cards[3];
  EXPECT_EQ(moody.matchCode.str(), "Moodymann - Silentintroduction");
  EXPECT_EQ(stored(moody, "labelSource"), "Planet E, KDJ");
  // The inch sign is doubled inside the quoted field and arrives as one character; the "EP" behind
  // the comma is dropped.
  EXPECT_EQ(stored(moody, "carrier"), "7\"");
  EXPECT_EQ(stored(moody, "year"), "");

  const storage::CardRecord& roy = k.cards[4];
  // The key is cut at 58 characters in the middle of "December", the title at the last whole word
  // that fits its 59, which leaves 55.
  EXPECT_EQ(roy.matchCode.str(), ("Royksopp - " + longTitle).substr(0, 58));
  EXPECT_EQ(stored(roy, "artist"), "Royksopp");
  EXPECT_EQ(stored(roy, "title"), "Live At The Rainbow Theatre, London, 12th December 1979");
  // What had to change is told once per card, with its line.
  EXPECT_NE(err.str().find("discogs.csv: Zeile 6 (Royksopp - Live At The Rainbow Theatre, London, 12th Decem): ersetzt"), std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("\xE2\x80\x9E\xC3\xB8\xE2\x80\x9C (U+00F8) durch \xE2\x80\x9Eo"),
            std::string::npos);
  EXPECT_NE(err.str().find("Title auf 55 Zeichen gek\xC3\xBCrzt"), std::string::npos) << err.str();
  // The first row needed no replacement and no cut, so nothing may be told about it. The bracket
  // keeps the search from matching a longer line number.
  EXPECT_EQ(err.str().find("Zeile 2 ("), std::string::npos) << err.str();

  std::ostringstream checkOut, checkErr;
  EXPECT_EQ(checkCards(base(), checkOut, checkErr), 0) << checkOut.str();
}

TEST_F(Modes, ADiscogsDryRunListsTheCardsAndAddsNothing) {
  writeCardFile(base(), {makeCard("A - B")});
  const std::vector<Bytes> before = filesOf(base());
  writeText(dir.file("d.csv"), kDiscogsHeader + "C1,A,B,L,CD,,1990,5,,,,,,\r\n");
  // Once for a card file that exists and once for one that does not: the list must show the keys
  // as a real import would give them, and neither may be changed or created.
  for (const std::string& cardFile : {base(), base("NEU")}) {
    out.str("");
    err.str("");
    ASSERT_EQ(importDiscogs(cardFile, dir.file("d.csv"), true, platform, out, err), 0)
        << err.str();
    // The existing card file already has "A - B", so the key is listed there with " 2"; in the new
    // one it is free.
    EXPECT_NE(out.str().find("Zeile 2: MatchCode \"A - B" +
                             std::string(cardFile == base() ? " 2" : "") + "\"\n  Interpret: A\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  Jahr: 1990\n  Titelverzeichnis:\n    Kat.-Nr.: C1\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Probelauf: 1 Karte aus"), std::string::npos) << out.str();
  }
  EXPECT_EQ(filesOf(base()), before);
  EXPECT_FALSE(fs::exists(base() + ".DA~"));
  // Not even a lock file may remain for a card file that was never made.
  for (const char* ext : {".DAT", ".MUS", ".TAG", ".LCK"})
    EXPECT_FALSE(fs::exists(base("NEU") + ext)) << ext;
  // The CSV import has the same dry run.
  ASSERT_EQ(importCards(base(), dir.file("in.csv"), platform, out, err, true), 2);
  writeText(dir.file("in.csv"), kHeader + "NEW,Abba,*\r\n");
  out.str("");
  ASSERT_EQ(importCards(base(), dir.file("in.csv"), platform, out, err, true), 0) << err.str();
  EXPECT_NE(out.str().find("MatchCode \"NEW\"\n  Interpret: Abba\n"), std::string::npos)
      << out.str();
  EXPECT_EQ(filesOf(base()), before);
}

TEST_F(Modes, AFileThatIsNoDiscogsExportAddsNothing) {
  writeCardFile(base(), {makeCard("OLD")});
  const std::vector<Bytes> before = filesOf(base());
  const struct {
    std::string text;
    std::string told;
  } cases[] = {
      {"Catalog#,Title\r\nX,Y\r\n", "Zeile 1: die Kopfzeile nennt keine Spalte Artist;"},
      {"mark,matchCode,artist\r\n,K,A\r\n",
       "Zeile 1: die Kopfzeile nennt keine Spalten Artist und Title;"},
      {kDiscogsHeader + ",A,B,,,,,,,,,,,\r\n,A,C,,,,,,,2020-13-01,,,,\r\n",
       "Zeile 3, Spalte 10 (Date Added): kein Datum"},
  };
  for (const auto& c : cases) {
    writeText(dir.file("d.csv"), c.text);
    out.str("");
    err.str("");
    // Status 1, because the file could be read and it is the content that is refused.
    EXPECT_EQ(importDiscogs(base(), dir.file("d.csv"), false, platform, out, err), 1) << c.text;
    EXPECT_NE(err.str().find("d.csv: " + c.told), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Es wurde nichts eingetragen"), std::string::npos) << err.str();
  }
  EXPECT_EQ(filesOf(base()), before);
  EXPECT_FALSE(fs::exists(base() + ".DA~"));
}

TEST_F(Modes, ExportsAllOrTheMarkedCardsInKeyOrder) {
  // The cards are written and marked out of key order, so the export cannot get the order right by
  // copying that of the files.
  writeCardFile(base(), {makeCard("C"), makeCard("A"), makeCard("B"), makeCard("D")}, {"D", "B"});
  ASSERT_EQ(exportTo(base()), 0) << err.str();
  // The mark is the first column. A row of an unmarked card therefore begins with a comma, one of
  // a marked card with "*,".
  EXPECT_NE(out.str().find("\r\n,A,"), std::string::npos);
  ASSERT_EQ(exportTo(base(), true), 0) << err.str();
  const std::string marked = out.str();
  EXPECT_EQ(marked.find(",A,"), std::string::npos);
  // B comes before D although D was marked first.
  EXPECT_LT(marked.find("*,B,"), marked.find("*,D,"));
  EXPECT_EQ(marked.find(",C,"), std::string::npos);
  // Reading takes the lock too, and must leave none behind.
  EXPECT_FALSE(fs::exists(base() + ".LCK"));
  // Reading changes nothing, not even a header.
  const std::vector<Bytes> before = filesOf(base());
  ASSERT_EQ(exportTo(base(), true, std::nullopt, ExportFormat::Json), 0);
  EXPECT_EQ(filesOf(base()), before);
}

TEST_F(Modes, ExportsIntoAFileOnlyWhenItIsComplete) {
  writeCardFile(base(), {makeCard("A")});
  const std::string path = dir.file("out.csv");
  ASSERT_EQ(exportTo(base(), false, path), 0) << err.str();
  // With an output file nothing goes to the stream, so the two kinds of output cannot mix.
  EXPECT_EQ(out.str(), "");
  const Bytes first = readBytes(path);
  EXPECT_FALSE(first.empty());
  // The card file's own files are never an output.
  const std::vector<Bytes> before = filesOf(base());
  // Writing the export over one of these would destroy the cards being exported.
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    EXPECT_EQ(exportTo(base(), false, base() + ext), 2) << ext;
    EXPECT_NE(err.str().find("wird nicht"), std::string::npos) << err.str();
  }
  EXPECT_EQ(filesOf(base()), before);
  // A damaged card file leaves the earlier export as it was, without a
  // half-written one or a temporary file beside it.
  Bytes dat = readBytes(base() + ".DAT");
  // One byte less, so the last record is incomplete and the length no longer fits whole records.
  dat.pop_back();
  writeBytes(base() + ".DAT", dat);
  EXPECT_EQ(exportTo(base(), false, path), 2);
  // The literal is split because a hex escape takes in every hex digit that follows, and the "d"
  // behind \x84 is one.
  EXPECT_NE(err.str().find(utf8("besch\x84"
                                "digt")),
            std::string::npos)
      << err.str();
  EXPECT_EQ(readBytes(path), first);
  int files = 0;
  // Counting by the beginning of the name also finds a temporary file made by adding something to
  // it; only the export itself may be there.
  for (const auto& e : fs::directory_iterator(dir.path()))
    files += e.path().filename().string().starts_with("out.csv") ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// The export file gets the permission bits of the file it replaces (one
// reached through a link too, which the export replaces, not the file it
// points to), a new one those of the umask.
TEST_F(Modes, AnExportFileKeepsTheModeOfTheFileItReplaces) {
  writeCardFile(base(), {makeCard("A")});
  const std::string path = dir.file("out.csv");
  // With this mask a new file made with 0666 gets 0640. The mask belongs to the whole process, so
  // the old one is kept and put back at the end.
  const mode_t mask = ::umask(027);
  EXPECT_EQ(exportTo(base(), false, path), 0) << err.str();
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, static_cast<fs::perms>(0640));
  // 0644 and 0664 contain bits that the mask 027 would take away, so they survive only if the
  // export sets the mode expressly.
  for (const unsigned mode : {0600u, 0644u, 0664u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_EQ(exportTo(base(), false, path), 0) << err.str();
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, static_cast<fs::perms>(mode));
  }
  writeText(dir.file("victim"), "victim");
  ASSERT_EQ(::chmod(dir.file("victim").c_str(), 0600), 0);
  fs::remove(path);
  // The link takes the place of the export file and leads to a file with mode 0600. The export
  // must take over that mode, replace the link and leave the file behind it as it was.
  fs::create_symlink(dir.file("victim"), path);
  EXPECT_EQ(exportTo(base(), false, path), 0) << err.str();
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, static_cast<fs::perms>(0600));
  EXPECT_EQ(readBytes(dir.file("victim")), Bytes({'v', 'i', 'c', 't', 'i', 'm'}));
  ::umask(mask);
}

TEST_F(Modes, AMissingOrDamagedCardFileEndsWithStatusTwo) {
  std::ostringstream o, e;
  EXPECT_EQ(exportTo(base("NONE")), 2);
  EXPECT_NE(err.str().find("gibt es nicht"), std::string::npos);
  EXPECT_EQ(showStatistics(base("NONE"), o, e), 2);
  EXPECT_EQ(checkCards(base("NONE"), o, e), 2);
  EXPECT_FALSE(fs::exists(base("NONE") + ".LCK"));
  // Looking for a card file that is missing must not create one.
  EXPECT_FALSE(fs::exists(base("NONE") + ".DAT"));
  // A key that leads to another card's record stops the export.
  writeCardFile(base(), {makeCard("A"), makeCard("B")});
  Bytes dat = readBytes(base() + ".DAT");
  // The length of the file and the index stay valid, so only comparing the key in the index with
  // the key in the card can reveal the change.
  dat[storage::kCardRecordLength + 3] = 'Z';  // record 1 now holds "Z"
  writeBytes(base() + ".DAT", dat);
  EXPECT_EQ(exportTo(base()), 2);
  EXPECT_NE(err.str().find(utf8("f\x81hrt nicht zu seiner Karte")), std::string::npos) << err.str();
}

// Changes only the letters A to Z, which is enough for the file extensions it is used on.
std::string upperToLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A card file an older version named in small letters is the card file of
// its capital name in every mode, and no mode makes another one beside it.
TEST_F(Modes, ACardFileInSmallLettersIsFoundByEveryMode) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The names are given without a folder, as a user types them, so the card file has to lie in the
  // current folder.
  std::filesystem::current_path(dir.path());
  writeCardFile("platten", {makeCard("A"), makeCard("B")}, {"B"});
  writeText("in.csv", kHeader + "C,Cash,*\r\n");
  // Runs a whole command line with both streams emptied first, so each expectation sees only the
  // output of its own mode.
  const auto run = [&](std::vector<std::string> args) {
    out.str("");
    err.str("");
    return runMode(args, platform, out, err);
  };
  EXPECT_EQ(run({"--stats", "platten"}), 0) << err.str();
  EXPECT_NE(out.str().find("Karten: 2"), std::string::npos) << out.str();
  // Each mode is given another spelling of the name, and all must reach the same files.
  EXPECT_EQ(run({"--export", "csv", "PLATTEN"}), 0) << err.str();
  EXPECT_NE(out.str().find("\r\n*,B,"), std::string::npos) << out.str();
  EXPECT_EQ(run({"--check", "Platten"}), 0) << out.str() << err.str();
  EXPECT_EQ(run({"--import", "in.csv", "platten"}), 0) << err.str();
  // The imported card went into the existing files, which the two checks below confirm from the
  // other side: nothing with the capital name was created.
  EXPECT_EQ(keysOf("platten"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(fs::exists("PLATTEN.DAT"));
  EXPECT_FALSE(fs::exists("PLATTEN.MUS"));
  // Under two spellings neither is chosen.
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) fs::copy_file(std::string("platten") + ext, std::string("Platten") + ext);
  // Both spellings match the name now, and choosing one would be a guess, so the mode stops.
  EXPECT_EQ(run({"--stats", "platten"}), 2);
  EXPECT_NE(err.str().find("mehreren Schreibweisen"), std::string::npos) << err.str();
  // With the extensions in small letters (a copy from another system) it
  // cannot be opened by its names: every mode names them and makes nothing.
  for (const char* name : {"Platten", "platten"})
    for (const char* ext : {".DAT", ".MUS", ".TAG"}) fs::remove(std::string(name) + ext);
  // writeCardFile() always gives the extensions in capitals, so the files are made under another
  // name and then renamed.
  writeCardFile("KOPIE", {makeCard("A")});
  for (const char* ext : {"DAT", "MUS", "TAG"})
    fs::rename(std::string("KOPIE.") + ext, "platten." + upperToLower(ext));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--stats", "platten"},
                                               {"--export", "csv", "PLATTEN"},
                                               {"--check", "Platten"},
                                               {"--import", "in.csv", "platten"}}) {
    SCOPED_TRACE(args.front());
    EXPECT_EQ(run(args), 2);
    EXPECT_NE(err.str().find("liegt nur unter platten.dat, platten.mus, platten.tag vor"),
              std::string::npos)
        << err.str();
    // Neither a data file nor a lock file may appear beside the files in small letters, the import
    // included.
    EXPECT_FALSE(fs::exists("PLATTEN.DAT"));
    EXPECT_FALSE(fs::exists("PLATTEN.LCK"));
  }
  std::filesystem::current_path(before);
}

// A rename that a kill interrupted, at each of its moves: no mode reads,
// writes or creates the card file under either name, none reports it as
// missing, and each says to start plattero, which finishes the rename.
TEST_F(Modes, ACardFileWithAnUnfinishedRenameIsRefusedByEveryMode) {
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  writeText("in.csv", kHeader + "C,Cash,*\r\n");
  // The second entry writes to a file, so the comparison of the folder also shows that no out.json
  // is made.
  const std::vector<std::vector<std::string>> modes = {{"--export", "csv"},
                                                       {"--export", "json", "--output", "out.json"},
                                                       {"--stats"},
                                                       {"--check"},
                                                       {"--import", "in.csv"}};
  // 0 is a rename that was recorded but moved nothing, 3 one that moved all the files and was
  // stopped before its record was removed.
  for (int moved = 0; moved <= 3; ++moved) {
    // Both names are tried, and the new one in small letters too, so that no spelling gets round
    // the refusal.
    for (const char* name : {"ALT", "NEU", "neu"}) {
      for (std::vector<std::string> args : modes) {
        args.push_back(name);
        SCOPED_TRACE(std::to_string(moved) + " moved: " + args.front() + " " + name);
        // The rounds share one folder, so the files of both names and the record of the rename are
        // cleared before the state is built again.
        for (const char* ext : {".DAT", ".MUS", ".TAG", ".REN"})
          for (const char* n : {"ALT", "NEU"}) fs::remove(std::string(n) + ext);
        writeCardFile("ALT", {makeCard("A"), makeCard("B")}, {"B"});
        ASSERT_EQ(platform::writeRenameIntent("ALT", "NEU"), 0);
        // The files are moved in this order, so that the states between are data file alone, then
        // data file and mark file, then all three.
        const char* const order[] = {".DAT", ".TAG", ".MUS"};
        for (int i = 0; i < moved; ++i)
          fs::rename(std::string("ALT") + order[i], std::string("NEU") + order[i]);
        // The whole folder is recorded by name and content. Comparing it afterwards finds files
        // that were added, removed or altered, whatever their names.
        std::map<std::string, Bytes> files;
        for (const auto& e : fs::directory_iterator("."))
          files[e.path().filename().string()] = readBytes(e.path());
        out.str("");
        err.str("");
        EXPECT_EQ(runMode(args, platform, out, err), 2);
        EXPECT_NE(err.str().find("Die Umbenennung der Kartei ALT in NEU wurde unterbrochen"),
                  std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find("plattero in diesem Ordner starten"), std::string::npos)
            << err.str();
        // An export that had begun before the refusal would show here.
        EXPECT_EQ(out.str(), "");
        std::map<std::string, Bytes> now;
        for (const auto& e : fs::directory_iterator("."))
          now[e.path().filename().string()] = readBytes(e.path());
        EXPECT_EQ(now, files);
      }
    }
  }
  fs::current_path(before);
}

// A child process that holds the card file's lock, as a running plattero
// does, until it is told to end.
class LockHolder {
 public:
  // Returns only after the child has reported, so the lock is held by another process from the
  // next line of the test on.
  explicit LockHolder(const std::string& base) {
    // The first pipe carries the child's report to the parent, the second the signal to end back
    // to the child.
    int ready[2], stop[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(stop), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      platform::CardFileLock lock;
      // The child reports whether it got the lock, then waits in the read below until the parent
      // writes a byte. The lock stays held during that wait.
      char c = lock.acquire(base) == platform::LockOutcome::Taken ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(stop[0], &c, 1);
      // The lock is released first, so no lock file remains as after a crash. _exit then ends the
      // child without running destructors or exit handlers, which belong to the test in the parent
      // process.
      lock.releaseClean();
      ::_exit(0);
    }
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    // The writing end of the second pipe is the only one still needed; the other ends of the
    // parent are closed here.
    stop_ = stop[1];
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(stop[0]);
  }
  // Sends the byte the child is waiting for and then waits for its end. When the destructor
  // returns, the lock is free and the card file can be opened again.
  ~LockHolder() {
    char c = 'x';
    (void)!::write(stop_, &c, 1);
    ::close(stop_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  // -1 until fork() has given the number of the child.
  pid_t pid_ = -1;
  int stop_ = -1;
};

TEST_F(Modes, ACardFileOpenInAnotherProgramIsNotTouched) {
  writeCardFile(base(), {makeCard("A")}, {"A"});
  const std::vector<Bytes> before = filesOf(base());
  {
    // The holder lives as long as this block, so the block decides how long the other program is
    // running.
    LockHolder running(base());
    std::ostringstream o, e;
    EXPECT_EQ(exportTo(base()), 2);
    EXPECT_NE(err.str().find(utf8("ist gerade ge\x94"
                                  "ffnet")),
              std::string::npos)
        << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(import(kHeader + "B,,\r\n", base()), 2);
    // Artist and Title are enough for a valid Discogs file, so the refusal can come only from the
    // lock.
    writeText(dir.file("d.csv"), "Artist,Title\r\nA,B\r\n");
    EXPECT_EQ(importDiscogs(base(), dir.file("d.csv"), false, platform, o, e), 2);
    EXPECT_EQ(exportCatalogue(base(), false, std::nullopt, platform::LocalTime{}, o, e), 2);
    EXPECT_EQ(checkCards(base(), o, e), 2);
    EXPECT_EQ(showStatistics(base(), o, e), 2);
    EXPECT_EQ(filesOf(base()), before);
    // The lock is tested before the backup, so not even that was begun.
    EXPECT_FALSE(fs::exists(base() + ".DA~"));
    EXPECT_TRUE(fs::exists(base() + ".LCK"));  // still the other program's
  }
  // The other program has ended properly, and the export works at once without any clearing up.
  EXPECT_EQ(exportTo(base()), 0) << err.str();
}

TEST_F(Modes, ACardFileLeftOpenByAKilledRunIsReportedNotWritten) {
  writeCardFile(base(), {makeCard("A")});
  writeText(base() + ".LCK", "4711\n");  // nobody holds it: the run ended without closing
  const std::vector<Bytes> before = filesOf(base());
  // A program that was killed may have left the files half written, so neither an import nor an
  // export goes on from them.
  EXPECT_EQ(import(kHeader + "B,,\r\n", base()), 2);
  EXPECT_NE(err.str().find(utf8("nicht ordnungsgem\x84\xE1 geschlossen")), std::string::npos)
      << err.str();
  EXPECT_EQ(exportTo(base()), 2);
  std::ostringstream o, e;
  // The check differs from the other modes: it tells the state as a finding with status 1 and
  // points to plattero-restore.
  EXPECT_EQ(checkCards(base(), o, e), 1);
  EXPECT_NE(o.str().find("K.LCK: "), std::string::npos) << o.str();
  EXPECT_NE(o.str().find("plattero-restore"), std::string::npos);
  EXPECT_EQ(filesOf(base()), before);
  EXPECT_TRUE(fs::exists(base() + ".LCK"));  // the next interactive start still sees it
}

TEST(ModeCommandLine, ReadsEachModeWithItsValues) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    bool marked;
    std::optional<std::string> output, name;
  };
  // The name of the card file may stand before or behind the mode, and formats are read in any
  // case. /NOSTAT is accepted without being taken for a name. The name is kept as it was typed;
  // cardFileBase() puts it into its final form later.
  const Case cases[] = {
      {{"--export", "json", "--marked", "--output", "x.json", "opern"},
       Mode::Export,
       true,
       "x.json",
       "opern"},
      {{"SAMMLUNG", "--export", "CSV"}, Mode::Export, false, std::nullopt, "SAMMLUNG"},
      {{"--import", "k.csv"}, Mode::Import, false, std::nullopt, std::nullopt},
      {{"--check", "/NOSTAT"}, Mode::Check, false, std::nullopt, std::nullopt},
      {{"--stats", "A"}, Mode::Stats, false, std::nullopt, "A"},
      {{"--import-discogs", "d.csv", "--dry-run"}, Mode::ImportDiscogs, false, std::nullopt,
       std::nullopt},
      {{"--export", "html", "--output", "k.html"}, Mode::Export, false, "k.html", std::nullopt},
      {{"--stats", "--format", "HTML", "--output", "s.html"}, Mode::Stats, false, "s.html",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedModeRequest p = parseModeRequest(c.args);
    // A request that was not understood has no value, and the error text then says why.
    ASSERT_TRUE(p.request) << c.args[0] << " " << p.error;
    EXPECT_EQ(p.request->mode, c.mode);
    EXPECT_EQ(p.request->marked, c.marked);
    EXPECT_EQ(p.request->output, c.output);
    EXPECT_EQ(p.request->cardName, c.name);
  }
  EXPECT_EQ(parseModeRequest({"--export", "json"}).request->format, ExportFormat::Json);
  EXPECT_EQ(parseModeRequest({"--import", "a.csv"}).request->importFile, "a.csv");
  EXPECT_EQ(parseModeRequest({"--import-discogs", "d.csv"}).request->importFile, "d.csv");
  EXPECT_TRUE(parseModeRequest({"--import-discogs", "d.csv", "--dry-run"}).request->dryRun);
  EXPECT_TRUE(parseModeRequest({"--import", "a.csv", "--dry-run"}).request->dryRun);
  // HTML is told by a flag of its own and not only by the format, so that export and statistics
  // can share it.
  EXPECT_TRUE(parseModeRequest({"--export", "html"}).request->html);
  EXPECT_TRUE(parseModeRequest({"--stats", "--format", "html"}).request->html);
  EXPECT_FALSE(parseModeRequest({"--stats", "--format", "text"}).request->html);
  // The wrong lines cover a missing value, an unknown format, two modes at once, two names, an
  // option the mode does not take, an unknown option, and no mode at all.
  const std::vector<std::vector<std::string>> wrong = {
      {"--export"},          {"--export", "xml"},
      {"--import"},          {"--check", "--stats"},
      {"--check", "A", "B"}, {"--stats", "--marked"},
      {"--check", "-x"},     {"--export", "csv", "--output"},
      {"--marked"},          {"--import-discogs"},
      {"--export", "csv", "--dry-run"}, {"--check", "--format", "html"},
      {"--stats", "--format", "pdf"},   {"--import", "a.csv", "--output", "x"},
      {"--import-discogs", "a.csv", "--import", "b.csv"},
  };
  for (const auto& args : wrong) EXPECT_FALSE(parseModeRequest(args).request) << args[0];
}

TEST(ModeCommandLine, NamesTheCardFileAsTheInteractiveProgramDoes) {
  std::string error;
  // The extension is dropped and the name put into capitals.
  EXPECT_EQ(cardFileBase(std::string("opern.dat"), "", error), "OPERN");
  // The name is cut to eight characters, so the "9x" at the end is lost.
  EXPECT_EQ(cardFileBase(std::string("sammlung9x"), "", error), "SAMMLUNG");
  // Without a name on the command line and in the profile the default is used.
  EXPECT_EQ(cardFileBase(std::nullopt, "", error), "PLATTERO");
  // The name on the command line is missing, so the one in the profile counts. The blanks around
  // it are removed and it is put into capitals like a typed one.
  EXPECT_EQ(
      cardFileBase(std::nullopt, "Plattero 1.00 Profildatei\r\n\r\n.WORKFILE:  opern \r\n", error),
      "OPERN");
  // A name that leads to another folder is refused. The empty result is the sign of that, and the
  // reason is in the error text.
  EXPECT_EQ(cardFileBase(std::string("../x"), "", error), "");
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace plattero::exchange
