// The check of a card file: a sound file has no finding, every kind of
// damage is one finding line (the card file stays as it was), and files
// that are damaged at random never stop it.
#include "exchange/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "exchange/modes.h"
#include "exchange_fixture.h"

namespace plattero::exchange {
namespace {

using namespace testing;
using storage::testing::int32At;
using storage::testing::putInt32At;

constexpr std::size_t kRecord = storage::kCardRecordLength;
// A page is 5 bytes (item count at 0, leftmost child page from 1) and room for 20 items: 5 + 20 *
// 67 = 1345.
constexpr std::size_t kPage = 1345;
// An item holds the record number at 0, a child page at 4, the key length at 8 and the key from 9,
// which leaves 67 - 9 = 58 bytes for the key.
constexpr std::size_t kItem = 67;

std::string key(int i) { return "K" + std::string(i < 10 ? "0" : "") + std::to_string(i); }

// Offset of the index item holding the key, in the bytes of an index file.
std::size_t itemOffset(const Bytes& index, const std::string& k) {
  // Page 0 is the header. The pages are read one after another, not down the tree, so items of
  // inner pages are found too, and the mark file, which has the same layout, can be searched as
  // well.
  for (std::size_t p = 1; p < index.size() / kPage; ++p) {
    const std::size_t page = p * kPage;
    for (std::size_t i = 0; i < index[page] && i < 20; ++i) {
      const std::size_t item = page + 5 + i * kItem;
      if (std::string(reinterpret_cast<const char*>(&index[item + 9]), index[item + 8]) == k)
        return item;
    }
  }
  ADD_FAILURE() << "no item " << k;
  return 0;
}

// The first leaf page that is not the root.
std::size_t leafPage(const Bytes& index) {
  // The header names the root page at byte 8. A leaf is known by its zero leftmost child; asking
  // for at least 10 items makes sure that a count of 9 really takes items away from the page.
  const std::int32_t root = int32At(index, 8);
  for (std::size_t p = 1; p < index.size() / kPage; ++p)
    if (static_cast<std::int32_t>(p) != root && int32At(index, p * kPage + 1) == 0 &&
        index[p * kPage] >= 10)
      return p * kPage;
  ADD_FAILURE() << "no leaf";
  return 0;
}

class Check : public ::testing::Test {
 protected:
  // 30 cards K00 .. K29 in records 1 .. 30, K03 and K07 marked, K05 and
  // K10 deleted (records 6 and 11 in the free list, 11 first).
  Check() {
    std::vector<storage::CardRecord> cards;
    for (int i = 0; i < 30; ++i) cards.push_back(makeCard(key(i)));
    writeCardFile(base(), cards, {key(3), key(7)}, {key(5), key(10)});
  }
  std::string base() const { return dir.file("K"); }
  // Takes the number of the card, not of the record: record(5) is the start of record 6, the card
  // K05, because record 0 is the header. Being static, it can be called from the captureless
  // lambdas of the cases.
  static std::size_t record(int i) { return static_cast<std::size_t>(i + 1) * kRecord; }

  void change(const char* ext, const std::function<void(Bytes&)>& edit) {
    Bytes b = readBytes(base() + ext);
    edit(b);
    writeBytes(base() + ext, b);
  }

  TempDir dir;
};

TEST_F(Check, ASoundCardFileHasNoFinding) {
  const CheckReport r = checkCardFile(base());
  EXPECT_TRUE(r.readable);
  EXPECT_TRUE(r.findings.empty()) << r.findings[0];
  EXPECT_EQ(r.cards, 28);
  EXPECT_EQ(r.marked, 2);
  std::ostringstream out, err;
  // The status is 0 without findings; the tests below expect 1 for findings and 2 for a card file
  // that cannot be read.
  EXPECT_EQ(checkCards(base(), out, err), 0);
  EXPECT_EQ(out.str(), "Kartei K: in Ordnung (28 Karten, 2 markiert).\n");
}

TEST_F(Check, TheLegacyCardFileIsSound) {
  copyLegacyFixture(dir.path());
  const CheckReport r = checkCardFile(dir.file("SAMMLUNG"));
  EXPECT_TRUE(r.findings.empty()) << r.findings[0];
  EXPECT_EQ(r.cards, 600);
  EXPECT_EQ(r.marked, 41);
}

TEST_F(Check, EachDamageIsAFindingAndNothingIsWritten) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(Bytes&)> damage;
    std::vector<std::string> says;  // texts of the findings, in order
  };
  // The header holds the head of the free list at 0, its count at 4, the root page at 8 (index
  // files) and the record or page length at 12. Changing the low byte of a length is enough: 967
  // is 0x3C7, so 0xC6 makes it 966. The free list runs from record 11 to record 6, so writing 6
  // into the link of record 6 makes it point at itself.
  const std::vector<Case> cases = {
      // The data file and its free list.
      {"free list in a circle",
       ".DAT",
       [](Bytes& b) { putInt32At(b, record(5), 6); },
       {"K.DAT: die Freiliste l\x84uft in Datensatz 6 im Kreis"}},
      {"free link outside the file",
       ".DAT",
       [](Bytes& b) { putInt32At(b, record(10), 500); },
       {"K.DAT: die Freiliste verweist in Datensatz 11 auf Datensatz 500, den es nicht gibt"}},
      {"free count in the header",
       ".DAT",
       [](Bytes& b) { putInt32At(b, 4, 5); },
       {"K.DAT: die Freiliste hat 2 Eintr\x84ge, der Kopfsatz nennt 5"}},
      {"record length in the header",
       ".DAT",
       [](Bytes& b) { b[12] = 0xC6; },
       {"K.DAT: der Kopfsatz nennt die Satzl\x84nge 966 statt 967"}},
      {"incomplete last record",
       ".DAT",
       [](Bytes& b) { b.erase(b.end() - 10, b.end()); },
       {"K.DAT: die Dateil\x84nge",
        "K.MUS: der MatchCode \"K29\" verweist auf Datensatz 30, den es nicht gibt"}},
      {"no header", ".DAT", [](Bytes& b) { b.clear(); }, {"K.DAT: die Datei ist 0 Bytes lang"}},
      {"freed record not in the free list",
       ".DAT",
       [](Bytes& b) {
         // With 6 as head and a count of 1 the list agrees with itself, but it no longer passes
         // through record 11, which still looks deleted.
         putInt32At(b, 0, 6);
         putInt32At(b, 4, 1);
       },
       {"K.DAT: Datensatz 11 sieht gel\x94scht aus, steht aber nicht in der Freiliste"}},
      {"record that no key reaches",
       ".DAT",
       [](Bytes& b) {
         // The struct's bytes are the record as stored, so appending them makes record 31, to
         // which no index item points.
         storage::CardRecord extra = makeCard("EXTRA");
         const auto* p = reinterpret_cast<const unsigned char*>(&extra);
         b.insert(b.end(), p, p + kRecord);
       },
       {"K.DAT: Datensatz 31 (\"EXTRA\") ist \x81"
        "ber keinen MatchCode erreichbar"}},
      // Keys against records.
      {"key to another card's record",
       ".MUS",
       [](Bytes& b) { putInt32At(b, itemOffset(b, key(1)), 3); },
       {"K.MUS: der MatchCode \"K01\" verweist auf Datensatz 3, der die Karte \"K02\" h\x84lt",
        "K.DAT: Datensatz 2 (\"K01\") ist \x81"
        "ber keinen MatchCode erreichbar; der MatchCode verweist auf Datensatz 3"}},
      {"key to a deleted record",
       ".MUS",
       [](Bytes& b) { putInt32At(b, itemOffset(b, key(1)), 6); },
       {"K.MUS: der MatchCode \"K01\" verweist auf Datensatz 6, der gel\x94scht ist (Freiliste)",
        "K.DAT: Datensatz 2 (\"K01\") ist"}},
      {"key beyond the data file",
       ".MUS",
       [](Bytes& b) { putInt32At(b, itemOffset(b, key(1)), 9999); },
       {"K.MUS: der MatchCode \"K01\" verweist auf Datensatz 9999, den es nicht gibt",
        "K.DAT: Datensatz 2"}},
      // The shape of the index.
      {"page with too many items",
       ".MUS",
       [](Bytes& b) { b[leafPage(b)] = 25; },
       {"K.MUS: Seite",
        "Eintr\x84ge, h\x94"
        "chstens 20"}},
      {"page with too few items",
       ".MUS",
       [](Bytes& b) { b[leafPage(b)] = 9; },
       {"nur 9 Eintr\x84ge, mindestens 10",
        "ist \x81"
        "ber keinen MatchCode erreichbar"}},
      {"root outside the file",
       ".MUS",
       [](Bytes& b) { putInt32At(b, 8, 99); },
       {"K.MUS: der Kopfsatz verweist auf Seite 99, die es nicht gibt"}},
      {"page that points back up",
       ".MUS",
       [](Bytes& b) {
         // The root's leftmost child becomes the root itself. Following it would never end, so the
         // check has to notice a page it has already reached.
         putInt32At(b, static_cast<std::size_t>(int32At(b, 8)) * kPage + 1, int32At(b, 8));
       },
       {"die schon erreicht war"}},
      {"keys out of order",
       ".MUS",
       [](Bytes& b) {
         // Length and text of the two keys change places, from byte 8 to the end of the item,
         // while record numbers and children stay. K01 and K02 are then out of order and also
         // point to each other's records.
         const std::size_t a = itemOffset(b, key(1)), c = itemOffset(b, key(2));
         std::swap_ranges(b.begin() + static_cast<long>(a + 8),
                          b.begin() + static_cast<long>(a + kItem),
                          b.begin() + static_cast<long>(c + 8));
       },
       {"steht nicht in aufsteigender Folge"}},
      {"page outside the tree and the free list",
       ".MUS",
       [](Bytes& b) { b.resize(b.size() + kPage, 0); },
       {"Seite geh\x94rt weder zum Baum noch zur Freiliste"}},
      {"page length in the header",
       ".MUS",
       [](Bytes& b) { b[12] = 0; },
       {"K.MUS: der Kopfsatz nennt die Seitenl\x84nge"}},
      {"no index", ".MUS", [](Bytes& b) { b.clear(); }, {"K.MUS: die Datei ist 0 Bytes lang"}},
      // The mark file against the card index and the cards.
      {"mark of no card",
       ".TAG",
       [](Bytes& b) { b[itemOffset(b, key(3)) + 10] = 'X'; },
       {"K.TAG: die Markierung \"KX3\" nennt keine Karte der Kartei",
        "K.TAG: die Karte \"K03\" tr\x84gt \"*\", steht aber nicht in der Markierungsdatei"}},
      {"mark to another record",
       ".TAG",
       [](Bytes& b) { putInt32At(b, itemOffset(b, key(3)), 9); },
       {"K.TAG: die Markierung \"K03\" verweist auf Datensatz 9, der MatchCode auf Datensatz 4"}},
      {"card carrying * without a mark",
       ".DAT",
       [](Bytes& b) {
         // The mark is the first field of the record, a length byte and then the text, so 1 and
         // '*' make K04 look marked while the mark file does not name it.
         b[record(4)] = 1;
         b[record(4) + 1] = '*';
       },
       {"K.TAG: die Karte \"K04\" tr\x84gt \"*\", steht aber nicht in der Markierungsdatei"}},
      {"marked card without *",
       ".DAT",
       [](Bytes& b) { b[record(7) + 1] = ' '; },
       {"K.TAG: die Karte \"K07\" ist markiert, ihr Markierungsfeld h\x84lt aber nicht \"*\""}},
  };
  // Each case damages its own copy of the trio, so no damage adds to another. The copy is again
  // called K because the expected texts begin with that name.
  for (const Case& c : cases) {
    TempDir d;
    const std::string b = d.file("K");
    for (const char* ext : {".DAT", ".MUS", ".TAG"}) writeBytes(b + ext, readBytes(base() + ext));
    Bytes file = readBytes(b + c.file);
    c.damage(file);
    writeBytes(b + c.file, file);
    // Taken after the damage, as the comparison at the end is about what the check itself writes.
    const std::vector<Bytes> damaged = filesOf(b);

    const CheckReport r = checkCardFile(b);
    ASSERT_TRUE(r.readable) << c.name << ": " << r.unreadable;
    ASSERT_GE(r.findings.size(), c.says.size()) << c.name;
    std::string all;
    for (const std::string& f : r.findings) all += f + "\n";
    // Each search starts where the text before it was found, which tests the order and lets two
    // texts match within one finding. After a miss the position is npos, so the remaining texts of
    // the case fail as well.
    std::size_t at = 0;
    for (const std::string& s : c.says) {
      at = all.find(s, at);
      EXPECT_NE(at, std::string::npos) << c.name << ": \"" << s << "\" not in\n" << all;
    }
    std::ostringstream out, err;
    EXPECT_EQ(checkCards(b, out, err), 1) << c.name;
    EXPECT_EQ(filesOf(b), damaged) << c.name;
  }
}

// A chain of `depth` index pages of one item each, from a new root, each
// the left child of the one before: a tree of that many levels.
void appendPageChain(Bytes& index, int depth) {
  const auto first = static_cast<std::int32_t>(index.size() / kPage);
  for (int level = 0; level < depth; ++level) {
    Bytes page(kPage, 0);
    page[0] = 1;
    // Each new page points to the one after it; the last keeps the zero child that makes it a
    // leaf.
    if (level + 1 < depth) putInt32At(page, 1, first + level + 1);
    putInt32At(page, 5, 1);  // the item: record 1, no child, key "K00"
    page[5 + 8] = 3;
    page[5 + 9] = 'K';
    page[5 + 10] = '0';
    page[5 + 11] = '0';
    index.insert(index.end(), page.begin(), page.end());
  }
  // With the header naming the top of the chain as root, the old pages are no longer part of the
  // tree, and its levels are exactly the new pages.
  putInt32At(index, 8, first);
}

// Damage at the edges of what the files allow, and damage that must not be
// taken for another: what is said, and what is never said.
TEST_F(Check, FindingsAtTheEdgesAndNoneWhereThereIsNoDamage) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(Bytes&)> damage;
    std::vector<std::string> says;   // in the findings, in order
    std::vector<std::string> never;  // in no finding
  };
  // The 31 slots of the data file are the header and 30 records, so a free count of 31 is one too
  // many. For the doubled key, byte 11 of the item is the last character of K02 (length at 8, K at
  // 9, 0 at 10), which turns it into K01. In the last chain the index has pages 0 to 3 before, so
  // the new ones are 4 to 10 and page 10 is the seventh level.
  const std::vector<Case> cases = {
      {"free count as large as the file's slots",
       ".DAT",
       [](Bytes& b) { putInt32At(b, 4, 31); },
       {"K.DAT: der Kopfsatz nennt 31 freie Datens\x84tze, die Datei hat nur 30"},
       {}},
      {"deleted records outside the free list, one ending it",
       ".DAT",
       [](Bytes& b) {
         // A head of -1 and a count of 0 describe an empty list without contradiction. Both
         // deleted records must then be recognised by their own content, and neither may be
         // reported as a card that no key reaches.
         putInt32At(b, 0, -1);
         putInt32At(b, 4, 0);
       },
       {"K.DAT: Datensatz 6 sieht gel\x94scht aus, steht aber nicht in der Freiliste",
        "K.DAT: Datensatz 11 sieht gel\x94scht aus, steht aber nicht in der Freiliste"},
       {"erreichbar"}},
      {"a broken free list",
       ".DAT",
       [](Bytes& b) { putInt32At(b, record(10), 500); },
       {"K.DAT: die Freiliste verweist in Datensatz 11 auf Datensatz 500, den es nicht gibt"},
       {"sieht gel\x94scht aus", "erreichbar"}},
      {"a key twice in the index",
       ".MUS",
       [](Bytes& b) { b[itemOffset(b, key(2)) + 11] = '1'; },
       {"der Schl\x81ssel \"K01\" steht zweimal im Index"},
       {"aufsteigender Folge"}},
      {"a tree of six levels",
       ".MUS",
       [](Bytes& b) { appendPageChain(b, 6); },
       {},
       {"tiefer als"}},
      {"a tree of seven levels",
       ".MUS",
       [](Bytes& b) { appendPageChain(b, 7); },
       {"K.MUS: der Baum ist bei Seite 10 tiefer als 6 Ebenen"},  // the 7th new page
       {}},
      {"a page part leaf, part inner page",
       ".MUS",
       [](Bytes& b) {
         const std::size_t root = static_cast<std::size_t>(int32At(b, 8)) * kPage;
         // If the root were a leaf, the edit below would change nothing and the case would test no
         // damage. As it is, the root keeps its leftmost child beside an item without one.
         ASSERT_NE(int32At(b, root + 1), 0) << "the root has children";
         putInt32At(b, root + 5 + 4, 0);  // its first item loses its child
       },
       {"ist teils Blatt, teils innere Seite"},
       {}},
  };
  for (const Case& c : cases) {
    TempDir d;
    const std::string b = d.file("K");
    for (const char* ext : {".DAT", ".MUS", ".TAG"}) writeBytes(b + ext, readBytes(base() + ext));
    Bytes file = readBytes(b + c.file);
    c.damage(file);
    writeBytes(b + c.file, file);
    const CheckReport r = checkCardFile(b);
    ASSERT_TRUE(r.readable) << c.name << ": " << r.unreadable;
    std::string all;
    for (const std::string& f : r.findings) all += f + "\n";
    std::size_t at = 0;
    for (const std::string& text : c.says) {
      at = all.find(text, at);
      EXPECT_NE(at, std::string::npos) << c.name << ": \"" << text << "\" not in\n" << all;
    }
    for (const std::string& text : c.never)
      EXPECT_EQ(all.find(text), std::string::npos) << c.name << ": \"" << text << "\" in\n" << all;
  }
}

// Deleting most cards frees index pages: the free pages of a sound index
// are neither in the tree nor lost.
TEST_F(Check, TheFreePagesOfASoundIndexAreNotLost) {
  std::vector<storage::CardRecord> cards;
  std::vector<std::string> deleted;
  for (int i = 0; i < 400; ++i) {
    cards.push_back(makeCard("C" + std::to_string(1000 + i)));
    if (i % 8 != 0) deleted.push_back("C" + std::to_string(1000 + i));
  }
  writeCardFile(dir.file("F"), cards, {}, deleted);
  // Byte 4 of the index header counts the free pages. Without a free page the test would prove
  // nothing, so this is asserted first. Seven of eight cards were deleted, which leaves 400 / 8 =
  // 50.
  ASSERT_GT(int32At(readBytes(dir.file("F") + ".MUS"), 4), 0) << "no free page in the index";
  const CheckReport r = checkCardFile(dir.file("F"));
  EXPECT_TRUE(r.findings.empty()) << r.findings[0];
  EXPECT_EQ(r.cards, 50);
}

TEST_F(Check, MissingFilesAreFindingsOrMakeTheCardFileUnreadable) {
  std::filesystem::remove(base() + ".TAG");
  CheckReport r = checkCardFile(base());
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0],
            "K.TAG: die Markierungsdatei fehlt (plattero legt sie beim \x99"
            "ffnen neu an)");
  // The mark file is still missing, so two findings are expected, the index first. None is added
  // for the cards, though no key can reach them now.
  std::filesystem::remove(base() + ".MUS");
  r = checkCardFile(base());
  ASSERT_EQ(r.findings.size(), 2u);
  EXPECT_EQ(r.findings[0], "K.MUS: die Indexdatei fehlt (plattero-restore baut sie neu auf)");
  writeCardFile(dir.file("D"), {makeCard("A")});
  std::filesystem::remove(dir.file("D") + ".DAT");
  r = checkCardFile(dir.file("D"));
  EXPECT_FALSE(r.readable);
  EXPECT_NE(r.unreadable.find("Die Datendatei D.DAT fehlt"), std::string::npos) << r.unreadable;
  std::ostringstream out, err;
  EXPECT_EQ(checkCards(dir.file("D"), out, err), 2);
}

// A file of the trio that is a named pipe (or a folder) is not a card
// file's file: the check says it cannot be read and never waits for a
// writer that does not come.
TEST_F(Check, AFileOfTheTrioThatIsNoPlainFileIsUnreadableNeverAWait) {
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(ext) + (pipe ? " pipe" : " folder"));
      const std::string name = base() + ext;
      // Kept so that the plain file can be put back at the end of the round; the next round needs
      // the other two files sound.
      const Bytes bytes = readBytes(name);
      std::filesystem::remove(name);
      if (pipe) {
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      } else {
        std::filesystem::create_directory(name);
      }
      // In a child with a deadline: a wait would end it, not the suite.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::alarm(10);
        // The child answers through its exit status: 0 for unreadable with the expected words, 1
        // for readable, 2 for another message. _exit runs no destructors, so the child does not
        // tear down the fixture whose folder the parent still uses.
        const CheckReport r = checkCardFile(base());
        ::_exit(r.readable ? 1 : r.unreadable.find("nicht lesbar") == std::string::npos ? 2 : 0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // A child ended by SIGALRM has not exited, so WIFEXITED is false; the -1 below keeps such an
      // end from being read as status 0.
      EXPECT_TRUE(WIFEXITED(status)) << "no end: " << status;
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
      std::filesystem::remove(name);
      writeBytes(name, bytes);
    }
  }
}

TEST_F(Check, CardFilesDamagedAtRandomAreReportedNeverACrash) {
  copyLegacyFixture(dir.path());
  const std::string legacy = dir.file("SAMMLUNG");
  const std::vector<Bytes> sound = filesOf(legacy);
  // The seed is fixed and the standard defines the numbers mt19937 yields, so a failing round
  // damages the same bytes when run again.
  std::mt19937 random(20260101);
  for (int round = 0; round < 150; ++round) {
    TempDir d;
    const std::string b = d.file("SAMMLUNG");
    std::vector<Bytes> files = sound;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      Bytes& f = files[random() % 3];
      // Headers and the first pages are hit often: that is where damage
      // changes the most.
      const std::size_t at =
          random() % 2 ? random() % std::min<std::size_t>(f.size(), 4096) : random() % f.size();
      // The new byte may equal the old one or fall in card text, so a round can end without a
      // finding, and status 0 is accepted below.
      f[at] = static_cast<unsigned char>(random());
    }
    // Rounds 0, 10 and so on up to 140 also cut a file in half, in turn data, index and marks:
    // round 10 gives 10 / 10 % 3 = 1, the index.
    if (round % 10 == 0) files[round / 10 % 3].resize(files[round / 10 % 3].size() / 2);
    writeBytes(b + ".DAT", files[0]);
    writeBytes(b + ".MUS", files[1]);
    writeBytes(b + ".TAG", files[2]);
    std::ostringstream out, err;
    const int check = checkCards(b, out, err);
    EXPECT_TRUE(check == 0 || check == 1) << "round " << round << ": " << err.str();
    EXPECT_EQ(filesOf(b), files) << "round " << round;
    // Both calls run while the list is built, before the first status is looked at. They may
    // refuse the file with 2, unlike the check, which has to report even a halved file.
    for (int status : {exportCards(b, ExportFormat::Json, true, std::nullopt, out, err),
                       showStatistics(b, out, err)})
      EXPECT_TRUE(status == 0 || status == 2) << "round " << round;
    EXPECT_EQ(filesOf(b), files) << "round " << round;
  }
}

}  // namespace
}  // namespace plattero::exchange
