// Reading cards from CSV: how values become record fields, and every kind
// of problem named with its line and column before anything is added.
#include "exchange/card_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/card_columns.h"

namespace plattero::exchange {
namespace {

using namespace std::string_literals;

// The column is found by its header name, and `line` picks the row of a column with several rows,
// such as titleListLeft; one-row columns use the default 0. The result is the stored bytes in code
// page 437 with any padding, so expected texts must spell out the blanks.
std::string field(const storage::CardRecord& card, const char* column, int line = 0) {
  return std::string(
      storedText(card, columns()[static_cast<std::size_t>(columnIndex(column))], line));
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(CardCsv, ValuesBecomeFieldsAsTheCardFormStoresThem) {
  const CardImport in = readCardsCsv(
      "titleListLeft,carrier,matchCode,artist,mark\r\n"
      "\"1. Satz\n\n3. Satz   \n\n\",LP   ,H\xC3\xA4ndel - Messias,G. F. H\xC3\xA4ndel,*\r\n"
      ",,Orff - Carmina,,\r\n");
  // The message is evaluated only if the assertion fails, and then there is at least one problem,
  // so index 0 exists.
  ASSERT_TRUE(in.problems.empty()) << describeProblem(in.problems[0]);
  ASSERT_EQ(in.cards.size(), 2u);
  const storage::CardRecord& c = in.cards[0].card;
  // The "*" of the mark column ends up in this flag and not in the record, whose own mark field
  // stays empty.
  EXPECT_TRUE(in.cards[0].marked);
  EXPECT_EQ(in.cards[0].line, 2);
  EXPECT_EQ(field(c, "mark"), "");                          // marks are set through the mark file
  EXPECT_EQ(field(c, "matchCode"), "H\x84ndel - Messias");  // UTF-8 a-umlaut is code page 437 0x84
  EXPECT_EQ(field(c, "carrier"), "LP");                     // trailing blanks dropped
  // The artist block and the title directory are stored at full width.
  const std::string artist = "G. F. H\x84ndel";
  // The artist has 12 characters in code page 437, one byte fewer than in UTF-8, so 47 blanks fill
  // the field to 59.
  EXPECT_EQ(field(c, "artist"), artist + blanks(59 - artist.size()));
  // The header has no title column, but the field is still filled with blanks because it belongs
  // to the artist block.
  EXPECT_EQ(field(c, "title"), blanks(59));
  // Rows of the left list are 35 wide (7 characters and 28 blanks), those of the right list 34.
  // Row 8 is the last of nine, and rows without text are blank, not empty.
  EXPECT_EQ(field(c, "titleListLeft", 0), "1. Satz" + blanks(28));
  EXPECT_EQ(field(c, "titleListLeft", 1), blanks(35));
  EXPECT_EQ(field(c, "titleListLeft", 2), "3. Satz" + blanks(28));
  EXPECT_EQ(field(c, "titleListLeft", 8), blanks(35));
  EXPECT_EQ(field(c, "titleListRight", 4), blanks(34));
  // Missing columns stay empty.
  EXPECT_EQ(field(c, "year"), "");
  EXPECT_EQ(field(c, "noiseReduction"), "");
  EXPECT_FALSE(in.cards[1].marked);
  // The bytes behind each length are zero, not leftovers.
  EXPECT_EQ(c.year.text[0], '\0');
}

// The line ends of a title directory: CR LF is one line end, as LF and CR
// alone are, and line ends after the last line (a full directory of nine
// lines ended by a line break, or by several) are no further lines.
TEST(CardCsv, TitleListLineEnds) {
  struct Case {
    const char* name;
    std::string value;  // the titleListLeft value, quoted in the file
    std::vector<std::string> lines;
  };
  const std::string nine = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9";
  const Case cases[] = {
      {"CR LF", "Eins\r\nZwei\r\nDrei", {"Eins", "Zwei", "Drei"}},
      {"LF and CR alone", "Eins\nZwei\rDrei", {"Eins", "Zwei", "Drei"}},
      {"an empty line between", "Eins\r\n\r\nDrei", {"Eins", "", "Drei"}},
      {"nine lines and a final line break", nine + "\r\n", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"nine lines and empty lines after them", nine + "\n\n  \r\n", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CardImport in = readCardsCsv("matchCode,titleListLeft\r\nK,\"" + c.value + "\"\r\n");
    ASSERT_TRUE(in.problems.empty()) << describeProblem(in.problems[0]);
    ASSERT_EQ(in.cards.size(), 1u);
    for (int l = 0; l < storage::kTitleLines; ++l) {
      const std::string expected = l < static_cast<int>(c.lines.size()) ? c.lines[static_cast<std::size_t>(l)] : "";
      EXPECT_EQ(field(in.cards[0].card, "titleListLeft", l), expected + blanks(35 - expected.size())) << "line " << l + 1;
    }
  }
}

// The `s` suffix on the input matters: it keeps the length of the literal, whereas a plain C
// string would end at the embedded zero byte.
TEST(CardCsv, GlyphsOfControlBytesReadBackAsTheirBytes) {
  // Line feed, byte 0 and the house sign come out of an export as glyphs
  // (and U+0000); reading them gives the bytes again, not line breaks.
  const CardImport in =
      readCardsCsv("matchCode,samplingRate\r\nK\xE2\x97\x99,\"a\xE2\x8C\x82\0\"\r\n"s);
  ASSERT_TRUE(in.problems.empty()) << describeProblem(in.problems[0]);
  EXPECT_EQ(field(in.cards[0].card, "matchCode"), "K\n");
  // The explicit length 3 keeps the zero byte in the expected text.
  EXPECT_EQ(field(in.cards[0].card, "samplingRate"), std::string("a\x7F\0", 3));
}

TEST(CardCsv, EveryProblemIsNamedWithLineAndColumnAndNoCardIsKept) {
  struct Case {
    const char* name;
    std::string rows;  // after the header "matchCode,artist,title,mark,titleListRight"
    int line;
    // This is the position in the header, from 1; 0 stands for a problem of the whole line, such
    // as a wrong number of fields.
    int column;
    const char* says;
  };
  const std::string k = "K,,,,\r\n";
  // Some texts are split after "\x94" because a hex escape takes in every hex digit that follows,
  // and the "c" of "chstens" is one.
  const Case cases[] = {
      {"character outside code page 437", "K,Euro \xE2\x82\xAC,,,\r\n", 2, 2,
       "U+20AC gibt es in Codepage 437 nicht"},
      {"bytes that are not UTF-8", "K,\xC3(,,,\r\n", 2, 2, "kein g\x81ltiges UTF-8"},
      {"a key twice in the file", k + "L,,,,\r\n" + k, 4, 1, "steht schon in Zeile 2"},
      {"a field longer than the card holds", "K," + std::string(60, 'x') + ",,,\r\n", 2, 2,
       "zu lang: 60 Zeichen, h\x94"
       "chstens 59"},
      {"a key longer than 58", std::string(59, 'k') + ",,,,\r\n", 2, 1, "zu lang: 59 Zeichen"},
      {"an empty key", "  ,a,,,\r\n", 2, 1, "der MatchCode ist leer"},
      {"a line break in a one-line field", "K,\"a\nb\",,,\r\n", 2, 2, "Zeilenumbruch"},
      {"a mark other than *", "K,,,x,\r\n", 2, 4, "nur \"*\" oder nichts"},
      {"a title line too long", "K,,,,\"ok\n" + std::string(35, 'y') + "\"\r\n", 2, 5,
       "Zeile 2 des Titelverzeichnisses: zu lang: 35 Zeichen, h\x94"
       "chstens 34"},
      {"ten title lines", "K,,,,\"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\"\r\n", 2, 5,
       "10 Zeilen, h\x94"
       "chstens 9"},
      {"a truncated line", k + "M,a\r\n", 3, 0, "2 Felder statt 5"},
      {"a truncated quoted field", k + "M,\"a", 3, 2, "nicht geschlossen"},
      {"a quote inside a plain field", k + "M,a\"b,,,\r\n", 3, 2, "mitten im Feld"},
  };
  for (const Case& c : cases) {
    const CardImport in = readCardsCsv("matchCode,artist,title,mark,titleListRight\r\n" + c.rows);
    // Exactly one problem is expected, so a bad field must not cause follow-up messages for the
    // same row.
    ASSERT_EQ(in.problems.size(), 1u) << c.name;
    const ImportProblem& p = in.problems[0];
    EXPECT_EQ(p.line, c.line) << c.name;
    EXPECT_EQ(p.column, c.column) << c.name;
    EXPECT_NE(p.message.find(c.says), std::string::npos) << c.name << ": " << p.message;
  }
}

TEST(CardCsv, DescribesProblemsWithTheColumnName) {
  // The header starts with artist here, so column 1 is the position in this file and the name
  // comes from the header.
  const CardImport in = readCardsCsv("artist,matchCode\r\n" + std::string(60, 'a') + ",K\r\n");
  ASSERT_EQ(in.problems.size(), 1u);
  EXPECT_EQ(describeProblem(in.problems[0]),
            "Zeile 2, Spalte 1 (artist): zu lang: 60 Zeichen, h\x94"
            "chstens 59");
}

TEST(CardCsv, AHeaderThatCannotBeUsedIsReported) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  // The 41 commas after matchCode make 42 columns.
  const Case cases[] = {
      {"empty file", "", "die Datei ist leer"},
      {"unknown column", "matchCode,Artist\r\nK,a\r\n", "unbekannte Spalte \"Artist\""},
      {"column twice", "matchCode,year,year\r\nK,1,2\r\n", "zweimal"},
      {"no key column", "artist,title\r\na,b\r\n", "keine Spalte matchCode"},
      {"far too many columns", "matchCode" + std::string(41, ',') + "\r\n",
       "die Kopfzeile hat 42 Spalten"},
  };
  for (const Case& c : cases) {
    const CardImport in = readCardsCsv(c.text);
    ASSERT_FALSE(in.problems.empty()) << c.name;
    EXPECT_EQ(in.problems[0].line, 1) << c.name;
    EXPECT_NE(in.problems[0].message.find(c.says), std::string::npos)
        << c.name << ": " << in.problems[0].message;
    EXPECT_TRUE(in.cards.empty()) << c.name;
  }
}

TEST(CardCsv, ReportsEveryProblemOfTheFileInLineOrder) {
  const CardImport in = readCardsCsv(
      "matchCode,year\r\n"
      "A,1999\r\n"
      "\xE2\x82\xAC,1\r\n"
      "B,\"x\" \r\n"
      "C,1234567890\r\n");
  ASSERT_EQ(in.problems.size(), 3u);
  EXPECT_EQ(in.problems[0].line, 3);
  EXPECT_EQ(in.problems[1].line, 4);
  EXPECT_EQ(in.problems[2].line, 5);
}

}  // namespace
}  // namespace plattero::exchange
