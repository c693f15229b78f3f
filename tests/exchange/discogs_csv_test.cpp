// The Discogs export read into cards: which column goes where, the key as a
// typed key, the title directory, the characters outside code page 437, and
// the files and rows that are refused.
#include "exchange/discogs_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace plattero::exchange {
namespace {

using namespace testing;

const std::string kHeader =
    "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date "
    "Added,Collection Media Condition,Collection Sleeve Condition,Collection Notes\r\n";

// The stored text of a column without its trailing blanks.
std::string field(const storage::CardRecord& card, const char* column, int line = 0) {
  // The result of columnIndex is used as an index straight away, so the name must be one that
  // columns() has. Trimming lets the tests write plain texts although some blocks are stored
  // padded to their full width.
  return std::string(trimTrailingBlanks(
      storedText(card, columns()[static_cast<std::size_t>(columnIndex(column))], line)));
}

// The title directory's lines that are not empty, the left column first.
std::vector<std::string> directory(const storage::CardRecord& card) {
  // Empty lines are dropped, so the result shows the order of the lines but not their positions. A
  // test that cares about the position asks field() with a line number instead.
  std::vector<std::string> lines;
  for (const char* column : {"titleListLeft", "titleListRight"})
    for (int l = 0; l < storage::kTitleLines; ++l)
      if (const std::string t = field(card, column, l); !t.empty()) lines.push_back(t);
  return lines;
}

// One record that fills every column. Its notes hold doubled quotes and a line break inside the
// quoted field, which must neither end the record nor be lost.
TEST(DiscogsCsv, EachColumnGoesToItsField) {
  const CardImport in = readDiscogsCsv(
      kHeader +
      "\"HUMAN 1, HUM-1\",Au Pairs,Playing With A Different Sex,\"021 Records, Human Records "
      "(2)\",\"LP, Album\",4,1981,123456,Uncategorized,2020-11-12 12:24:52,Very Good Plus "
      "(VG+),Near Mint (NM or M-),\"First pressing, with the \"\"Diet\"\" insert.\nBought at "
      "the fair.\"\r\n");
  // The text after << is evaluated only when the assertion fails, so problems[0] is not touched
  // while the list is empty.
  ASSERT_TRUE(in.problems.empty()) << describeProblem(in.problems[0]);
  ASSERT_EQ(in.cards.size(), 1u);
  const ImportedCard& c = in.cards[0];
  EXPECT_EQ(c.line, 2);
  EXPECT_FALSE(c.marked);
  EXPECT_TRUE(c.notes.empty()) << c.notes[0];
  EXPECT_EQ(c.card.matchCode.str(), "Au Pairs - Playing With A Different Sex");
  EXPECT_EQ(field(c.card, "artist"), "Au Pairs");
  EXPECT_EQ(field(c.card, "title"), "Playing With A Different Sex");
  // The "(2)" that the export puts behind a label name is dropped, and only the first part of the
  // format "LP, Album" becomes the carrier.
  EXPECT_EQ(field(c.card, "labelSource"), "021 Records, Human Records");
  EXPECT_EQ(field(c.card, "carrier"), "LP");
  EXPECT_EQ(field(c.card, "year"), "1981");
  // The date is turned round and its century and time are dropped: "2020-11-12 12:24:52" is stored
  // as "12.11.20".
  EXPECT_EQ(field(c.card, "purchaseDate"), "12.11.20");
  EXPECT_EQ(field(c.card, "playingTime"), "");
  EXPECT_EQ(field(c.card, "purchasePrice"), "");
  // The lines made from columns come first and the notes follow. The first sentence of the notes
  // has 39 characters and the left column holds 35, so it breaks before "insert."; the line break
  // in the notes starts a new line.
  EXPECT_EQ(directory(c.card),
            (std::vector<std::string>{"Kat.-Nr.: HUMAN 1, HUM-1", "Zustand: VG+ / NM or M-",
                                      "Bewertung: 4/5", "Discogs: 123456", "Ordner: Uncategorized",
                                      "First pressing, with the \"Diet\"", "insert.",
                                      "Bought at the fair."}));
  // Stored as the card form stores a typed card: the blocks at full width.
  EXPECT_EQ(c.card.artist.size(), 59);
  // The eight lines above fill indexes 0 to 7, so this line has no text and is still stored with
  // its full 35 blanks.
  EXPECT_EQ(c.card.titleListLeft[8].size(), 35);
  EXPECT_EQ(c.card.titleListRight[0].size(), 34);
  // The carrier is not padded: its size is that of the text "LP".
  EXPECT_EQ(c.card.carrier.size(), 2);
}

TEST(DiscogsCsv, RowsOfEveryShape) {
  struct Case {
    const char* name;
    std::string row;  // Catalog# to Collection Notes
    std::string key, artist, title, carrier, year;
    std::vector<std::string> notes;  // the start of each note
  };
  // The title has 72 characters. The title field takes 59 and is cut at a word, which here falls
  // exactly behind "The"; the key takes 58 and is cut without regard to words, so "A - " leaves 54
  // characters of the title and it ends in "O".
  const std::string longTitle =
      "A Very Long Title That Goes On And On Past The Width Of The Field Indeed";
  // A number in brackets goes only where it ends a name, so the brackets of "Sunn O)))" stay. A
  // year of 0 counts as none, and of a dated year the first four digits are kept. The last two
  // cases show that the key is stricter than the fields: it loses the final dot of "A.M." and the
  // accent of "Café", while the artist and title fields keep them.
  const Case cases[] = {
      {"an artist told apart by a number",
       ",Moodymann (2),Silence,,\"7\"\", EP\",,,,,,,,",
       "Moodymann - Silence",
       "Moodymann",
       "Silence",
       "7\"",
       "",
       {}},
      {"two artists, each with a number",
       ",\"Moodymann (2), Theo (12)\",X,,CD,,,,,,,,",
       "Moodymann, Theo - X",
       "Moodymann, Theo",
       "X",
       "CD",
       "",
       {}},
      {"a number that belongs to the name",
       ",Sunn O))) (3),Pyroclasts,,,,,,,,,,",
       "Sunn O))) - Pyroclasts",
       "Sunn O)))",
       "Pyroclasts",
       "",
       "",
       {}},
      {"an empty year and a dated one",
       ",A,B,,Cassette,,0,,,,,,",
       "A - B",
       "A",
       "B",
       "Cassette",
       "",
       {}},
      {"a release date", ",A,C,,,,1994-05-00,,,,,,", "A - C", "A", "C", "", "1994", {}},
      {"no artist", ",,Only A Title,,,,,,,,,,", "Only A Title", "", "Only A Title", "", "", {}},
      {"a long title cut at a word",
       ",A," + longTitle + ",,,,,,,,,,",
       "A - A Very Long Title That Goes On And On Past The Width O",
       "A",
       "A Very Long Title That Goes On And On Past The Width Of The",
       "",
       "",
       {"Title auf 59 Zeichen gek\xC3\xBCrzt"}},
      {"characters outside code page 437",
       ",R\xC3\xB8yksopp,Melody \xE2\x80\x94 A.M.,,,,,,,,,,",
       "Royksopp - Melody - A.M",
       "Royksopp",
       "Melody - A.M.",
       "",
       "",
       {"ersetzt (nicht in Codepage 437): \xE2\x80\x9E\xC3\xB8\xE2\x80\x9C (U+00F8) durch "
        "\xE2\x80\x9Eo\xE2\x80\x9C, \xE2\x80\x9E\xE2\x80\x94\xE2\x80\x9C (U+2014) durch "
        "\xE2\x80\x9E-\xE2\x80\x9C"}},
      {"letters the code page has but a key cannot be typed with",
       ",Bj\xC3\xB6rk & Caf\xC3\xA9,\xC3\x9C"
       "ber,,,,,,,,,,",
       "Bj\x94rk & Cafe - \x9A"
       "ber",
       "Bj\x94rk & Caf\x82",
       "\x9A"
       "ber",
       "",
       "",
       {}},
  };
  for (const Case& c : cases) {
    // Each row is read as a file of its own, so a failure names one case and no row can affect
    // another.
    const CardImport in = readDiscogsCsv(kHeader + c.row + "\r\n");
    ASSERT_TRUE(in.problems.empty()) << c.name << ": " << describeProblem(in.problems[0]);
    ASSERT_EQ(in.cards.size(), 1u) << c.name;
    const ImportedCard& card = in.cards[0];
    EXPECT_EQ(card.card.matchCode.str(), c.key) << c.name;
    EXPECT_EQ(field(card.card, "artist"), c.artist) << c.name;
    EXPECT_EQ(field(card.card, "title"), c.title) << c.name;
    EXPECT_EQ(field(card.card, "carrier"), c.carrier) << c.name;
    EXPECT_EQ(field(card.card, "year"), c.year) << c.name;
    // Equal counts are required first, so that the loop below can index both lists and a note that
    // no case expects is noticed.
    ASSERT_EQ(card.notes.size(), c.notes.size()) << c.name;
    // Only the start of a note is compared, so wording behind it may change without touching the
    // cases.
    for (std::size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_EQ(card.notes[i].substr(0, c.notes[i].size()), c.notes[i]) << c.name;
  }
}

// The notes come to 630 characters, more than the directory can take beside its other lines, so
// both columns fill up and the rest has to be reported.
TEST(DiscogsCsv, NotesFillTheLinesLeftAndWhatDoesNotFitIsTold) {
  std::string notes;
  for (int i = 0; i < 40; ++i) notes += "word" + std::to_string(i) + " and more ";
  const CardImport in = readDiscogsCsv(kHeader + "K1,A,B,,,,,99,Box,,,,\"" + notes + "\"\r\n");
  ASSERT_TRUE(in.problems.empty());
  const storage::CardRecord& card = in.cards[0].card;
  EXPECT_EQ(field(card, "titleListLeft", 0), "Kat.-Nr.: K1");
  EXPECT_EQ(field(card, "titleListLeft", 3), "word0 and more word1 and more word2");
  EXPECT_EQ(field(card, "titleListRight", 8).empty(), false);
  // The columns differ by one character, so text that flows from the left to the right column has
  // to be wrapped to a new width.
  for (int l = 0; l < storage::kTitleLines; ++l) {
    EXPECT_LE(field(card, "titleListLeft", l).size(), 35u);
    EXPECT_LE(field(card, "titleListRight", l).size(), 34u);
  }
  // However many words are left over, one note tells of it.
  ASSERT_EQ(in.cards[0].notes.size(), 1u);
  EXPECT_NE(in.cards[0].notes[0].find("Collection Notes gek"), std::string::npos);
}

// The names stand in another order and with blanks around them, which must not matter. The two
// columns the reader does not know leave no trace in the directory, even though their names
// resemble known ones.
TEST(DiscogsCsv, ColumnsAreFoundByNameAndOthersPassedOver) {
  const CardImport in = readDiscogsCsv(
      " Title ,Condition Grade,Artist ,Collection Price\r\nSilence,great,Moodymann (2),12.00\r\n");
  ASSERT_TRUE(in.problems.empty()) << describeProblem(in.problems[0]);
  ASSERT_EQ(in.cards.size(), 1u);
  EXPECT_EQ(in.cards[0].card.matchCode.str(), "Moodymann - Silence");
  // Columns are counted from 1, and the key column is the one of the artist, here the third.
  EXPECT_EQ(in.keyColumn, 3);
  EXPECT_TRUE(directory(in.cards[0].card).empty());
}

TEST(DiscogsCsv, AFileThatIsNoDiscogsExportIsRefused) {
  struct Case {
    std::string text;
    std::string message;  // code page 437
  };
  // The order matters: the check behind the loop takes the fourth case by its index. That case
  // also shows that "artist" and "title" in small letters do not pass for the Discogs names.
  const Case cases[] = {
      {"Catalog#,Title,Label\r\nX,Y,Z\r\n", "die Kopfzeile nennt keine Spalte Artist;"},
      {"Artist,Label\r\nX,Z\r\n", "die Kopfzeile nennt keine Spalte Title;"},
      {"Name,Album,Year\r\nX,Y,1999\r\n", "die Kopfzeile nennt keine Spalten Artist und Title;"},
      {"mark,matchCode,artist,title\r\n,K,A,T\r\n",
       "die Kopfzeile nennt keine Spalten Artist und Title; erwartet wird ein Discogs-Export"},
      {"", "die Datei ist leer"},
      {"Artist,Title,Artist\r\n", "die Spalte steht zweimal in der Kopfzeile"},
  };
  for (const Case& c : cases) {
    const CardImport in = readDiscogsCsv(c.text);
    EXPECT_TRUE(in.cards.empty()) << c.text;
    // An assertion that ends the test, because the next line reads the first problem.
    ASSERT_FALSE(in.problems.empty()) << c.text;
    EXPECT_NE(describeProblem(in.problems[0]).find(c.message), std::string::npos)
        << describeProblem(in.problems[0]);
  }
  // The export's own header gets a hint at the other import.
  EXPECT_NE(readDiscogsCsv(cases[3].text).problems[0].message.find("plattero --import"),
            std::string::npos);
}

TEST(DiscogsCsv, RowsThatCannotBeReadAreToldWithLineAndColumn) {
  // A bad row does not stop the reading, so one run tells all the problems. The row with the open
  // quote has to stay last, because an unclosed quote takes in everything behind it.
  const CardImport in =
      readDiscogsCsv(kHeader +
                     ",Good,Row,,,,,,,,,,\r\n"
                     ",Caf\xE9,Latin-1,,,,,,,,,,\r\n"    // line 3: not UTF-8
                     ",A,Dated,,,,,,,12.11.2020,,,\r\n"  // line 4: another date form
                     ",,,,,,,,,,,,\r\n"                  // line 5: neither artist nor title
                     ",Too,Few\r\n"                      // line 6
                     ",A,Year,,,,around nineteen-eighty,,,,,,\r\n"  // line 7: no year
                     ",\"Open,Quote,,,,,,,,,,,\r\n");  // line 8: the quote is never closed
  // The good row is delivered although others failed, so a caller must look at the problems before
  // it uses the cards.
  EXPECT_TRUE(in.cards.size() == 1u) << in.cards.size();
  std::vector<std::string> told;
  for (const ImportProblem& p : in.problems) told.push_back(describeProblem(p));
  ASSERT_EQ(told.size(), 6u);
  // Lines and columns are counted from 1. A row with the wrong number of fields gets no column,
  // and a row without artist and title is told at the Artist column.
  const std::string starts[] = {
      "Zeile 3, Spalte 2 (Artist): kein g\x81ltiges UTF-8",
      "Zeile 4, Spalte 10 (Date Added): kein Datum der Form 2020-11-12",
      "Zeile 5, Spalte 2 (Artist): weder Artist noch Title",
      "Zeile 6: 3 Felder statt 13 wie in der Kopfzeile",
      "Zeile 7, Spalte 7 (Released): keine Jahreszahl",
      "Zeile 8, Spalte 2: das Anf\x81hrungszeichen",
  };
  for (std::size_t i = 0; i < told.size(); ++i)
    EXPECT_EQ(told[i].substr(0, starts[i].size()), starts[i]);
}

TEST(DiscogsCsv, KeysAreCountedUpUntilTheyAreFree) {
  // At 70 characters the artist alone is longer than a key, so the title "T" cannot tell the two
  // rows apart.
  const std::string longArtist(70, 'x');
  const CardImport in = readDiscogsCsv(kHeader +
                                       ",Au Pairs,Sense And Sensuality,,,,,,,,,,\r\n"
                                       ",Au Pairs,Sense And Sensuality,,,,,,,,,,\r\n"
                                       ",Au Pairs,Sense And Sensuality,,,,,,,,,,\r\n"
                                       ",Au Pairs,Other,,,,,,,,,,\r\n"
                                       "," +
                                       longArtist +
                                       ",T,,,,,,,,,,\r\n"
                                       "," +
                                       longArtist + ",T,,,,,,,,,,\r\n");
  ASSERT_TRUE(in.problems.empty());
  // A copy, because makeKeysUnique changes the keys in the list it is given.
  std::vector<ImportedCard> cards = in.cards;
  // The card file holds the plain key of the first and "... 2" of the
  // fourth already.
  makeKeysUnique(cards, [](const std::string& key) {
    return key == "Au Pairs - Sense And Sensuality" || key == "Au Pairs - Other";
  });
  std::vector<std::string> keys;
  for (const ImportedCard& c : cards) keys.push_back(c.card.matchCode.str());
  // The three namesakes get 2, 3 and 4, as the plain key is taken. For the long keys the number
  // must fit into the 58 characters, so the second gives up two of its letters for " 2".
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "Au Pairs - Sense And Sensuality 2", "Au Pairs - Sense And Sensuality 3",
                      "Au Pairs - Sense And Sensuality 4", "Au Pairs - Other 2",
                      std::string(58, 'x'), std::string(56, 'x') + " 2"}));
}

TEST(DiscogsCsv, LineFieldsHoldWhatCanBeTyped) {
  // Umlauts and the sharp s stay as they are, an accented letter loses its accent, and a ligature
  // or a fraction is spelled out with several characters.
  EXPECT_EQ(lineFieldText("Caf\x82 \x84\x94\x81\x8E\x99\x9A\xE1 \x91 \xAB"),
            "Cafe \x84\x94\x81\x8E\x99\x9A\xE1 ae 1/2");
  // Dots, commas and blanks are taken off the end together, in whatever order they stand; the
  // comma inside the text stays.
  EXPECT_EQ(lineFieldText("Live at the Roxy, 1979. ,."), "Live at the Roxy, 1979");
  // A character without a typed counterpart becomes a question mark, so that its place remains
  // visible.
  EXPECT_EQ(lineFieldText("\x03 heart"), "? heart");
}

}  // namespace
}  // namespace plattero::exchange
