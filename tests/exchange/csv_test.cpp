// The CSV reader and writer: RFC 4180 records, the line ends found in the
// wild, and malformed text reported with its line and field.
#include "exchange/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plattero::exchange {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Keeps the values and drops the line numbers, so a whole document compares with a nested literal
// in one check. A record always gives one row, even one without fields, so a missing or surplus
// record shows up as well.
Rows valuesOf(const CsvDocument& doc) {
  Rows rows;
  for (const CsvRecord& r : doc.records) {
    rows.emplace_back();
    for (const CsvField& f : r.fields) rows.back().push_back(f.value);
  }
  return rows;
}

// An empty line and a line of empty fields are told apart: ",," gives one record of three empty
// values, while a bare line end gives no record at all.
TEST(CsvReader, ReadsTheFormsOfRfc4180AndCommonLineEnds) {
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"plain", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"no line end at the end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"LF and CR line ends", "a\nb\rc\r\n", {{"a"}, {"b"}, {"c"}}},
      {"quoted comma and quote", "\"x,y\",\"say \"\"hi\"\"\"\r\n", {{"x,y", "say \"hi\""}}},
      {"line breaks inside quotes", "\"1\n2\r\n3\",z\r\n", {{"1\n2\r\n3", "z"}}},
      {"empty fields", ",,\r\n\"\",x\r\n", {{"", "", ""}, {"", "x"}}},
      {"empty lines are passed over", "a\r\n\r\n\nb\r\n", {{"a"}, {"b"}}},
      {"byte order mark", "\xEF\xBB\xBFmatchCode\r\n", {{"matchCode"}}},
      {"UTF-8 passes unchanged",
       "H\xC3\xA4ndel,\xE2\x82\xAC\r\n",
       {{"H\xC3\xA4ndel", "\xE2\x82\xAC"}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    const CsvDocument doc = parseCsv(c.text);
    EXPECT_TRUE(doc.errors.empty()) << c.name;
    EXPECT_EQ(valuesOf(doc), c.rows) << c.name;
  }
}

TEST(CsvReader, CountsLinesAcrossQuotedLineBreaks) {
  const CsvDocument doc = parseCsv("h1,h2\r\n\"a\nb\nc\",x\r\n\r\ny,\"z\"\r\n");
  ASSERT_EQ(doc.records.size(), 3u);
  EXPECT_EQ(doc.records[1].line, 2);
  EXPECT_EQ(doc.records[1].fields[1].line, 4);  // after the two breaks inside the quotes
  EXPECT_EQ(doc.records[2].line, 6);
}

TEST(CsvReader, ReportsMalformedRecordsAndGoesOnWithTheNextLine) {
  struct Case {
    const char* name;
    std::string text;
    int line, column;
    const char* says;
    Rows rows;  // the records that were sound
  };
  const Case cases[] = {
      {"quote never closed (a truncated file)",
       "a,b\r\nc,\"d\r\ne",
       2,
       2,
       "nicht geschlossen",
       {{"a", "b"}}},
      {"text after the closing quote", "\"a\"b,c\r\nd\r\n", 1, 1, "folgt weder", {{"d"}}},
      {"quote inside a plain field", "a,b\"c\r\nd,e\r\n", 1, 2, "mitten im Feld", {{"d", "e"}}},
  };
  for (const Case& c : cases) {
    const CsvDocument doc = parseCsv(c.text);
    ASSERT_EQ(doc.errors.size(), 1u) << c.name;
    EXPECT_EQ(doc.errors[0].line, c.line) << c.name;
    EXPECT_EQ(doc.errors[0].column, c.column) << c.name;
    EXPECT_NE(doc.errors[0].message.find(c.says), std::string::npos) << c.name;
    // A malformed record is dropped whole, its good fields included. The unclosed quote takes the
    // rest of the text with it, so only the record before it remains.
    EXPECT_EQ(valuesOf(doc), c.rows) << c.name;
  }
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
  // The blank in front and the lone CR are quoted too, while the empty value is written as nothing
  // between two commas.
  const std::vector<std::string> values = {"plain", "a,b", "say \"x\"", "1\n2", " lead", "", "\r"};
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    appendCsvField(line, values[i]);
  }
  EXPECT_EQ(line, "plain,\"a,b\",\"say \"\"x\"\"\",\"1\n2\",\" lead\",,\"\r\"");
  const CsvDocument doc = parseCsv(line + "\r\n");
  ASSERT_TRUE(doc.errors.empty());
  EXPECT_EQ(valuesOf(doc), Rows{values});
}

}  // namespace
}  // namespace plattero::exchange
