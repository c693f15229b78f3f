// Export and import give back the same cards. What "the same" means:
// every field holds the same bytes up to its length, except that trailing
// blanks are not carried (an export drops them; an import fills the artist
// block and the title directory to full width, as the card form stores
// them, and keeps line fields as they are). The bytes behind a field's
// length carry no meaning and are not compared.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "exchange/card_columns.h"
#include "exchange/card_format.h"
#include "exchange/modes.h"
#include "exchange_fixture.h"
#include "platform/fake_platform.h"

namespace plattero::exchange {
namespace {

using namespace testing;

// The text of every field and line of a card, as stored or without
// trailing blanks.
std::vector<std::string> fieldsOf(const storage::CardRecord& card, bool trimmed) {
  std::vector<std::string> out;
  for (const Column& c : columns()) {
    const int lines = c.kind == ColumnKind::TitleList ? storage::kTitleLines : 1;
    for (int l = 0; l < lines; ++l) {
      const std::string_view text = storedText(card, c, l);
      out.emplace_back(trimmed ? trimTrailingBlanks(text) : text);
    }
  }
  return out;
}

class RoundTrip : public ::testing::Test {
 protected:
  std::string exported(const std::string& base, ExportFormat format = ExportFormat::Csv) {
    std::ostringstream out, err;
    EXPECT_EQ(exportCards(base, format, false, std::nullopt, out, err), 0) << err.str();
    return out.str();
  }
  void import(const std::string& csv, const std::string& base) {
    writeText(dir.file("in.csv"), csv);
    std::ostringstream out, err;
    ASSERT_EQ(importCards(base, dir.file("in.csv"), platform, out, err), 0) << err.str();
  }

  TempDir dir;
  platform::FakePlatform platform;
};

TEST_F(RoundTrip, TheLegacyCardFileComesBackByteForByte) {
  copyLegacyFixture(dir.path());
  const std::string csv = exported(dir.file("SAMMLUNG"));
  import(csv, dir.file("NEU"));

  const CardFileContents before = readCardFile(dir.file("SAMMLUNG"));
  const CardFileContents after = readCardFile(dir.file("NEU"));
  ASSERT_EQ(before.cards.size(), 600u);
  ASSERT_EQ(after.cards.size(), before.cards.size());
  EXPECT_EQ(after.marks, before.marks);
  EXPECT_EQ(after.marks.size(), 41u);
  int unmarkedAgain = 0;
  for (std::size_t i = 0; i < before.cards.size(); ++i) {
    std::vector<std::string> was = fieldsOf(before.cards[i], false);
    const std::vector<std::string> is = fieldsOf(after.cards[i], false);
    // The one field whose trailing blank has a meaning of its own: " " is
    // a card that was marked once. It is not carried; both mean unmarked.
    if (was[kMarkColumn] == " ") {
      ++unmarkedAgain;
      was[kMarkColumn] = "";
    }
    EXPECT_EQ(is, was) << "card " << i << " " << before.cards[i].matchCode.str();
  }
  EXPECT_EQ(unmarkedAgain, 9);  // as manifest.txt lists them
  // And the copy exports to the very same text.
  EXPECT_EQ(exported(dir.file("NEU")), csv);
}

TEST_F(RoundTrip, CardsWrittenByteByByteKeepEveryByteButTrailingBlanks) {
  // Every byte value in some field, control codes and 0 included, lengths
  // below full width in the blocks, and a line feed byte in the key.
  std::vector<storage::CardRecord> cards;
  // n bytes counting up from `from`, wrapping after 255.
  auto bytesFrom = [](int from, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((from + i) % 256));
    return s;
  };
  storage::CardRecord card =
      makeCard(std::string("K\n\x01\xFF\"\\,", 7), {{"artist", "Bach"},
                                                    {"title", std::string("a\0b  ", 5)},
                                                    {"carrier", "\x1B[31m"},
                                                    {"purchasePrice", "12,50"},
                                                    {"mono", " "},
                                                    {"noiseReductionKind", "Dolby \"B\", \r\n"}});
  for (int l = 0; l < storage::kTitleLines; ++l) {
    setStoredText(card, columns()[18], bytesFrom(l * 35, 35), l);
    setStoredText(card, columns()[19], bytesFrom(100 + l * 34, 34), l);
  }
  cards.push_back(card);
  cards.push_back(makeCard("L", {{"mark", "*"}}));
  cards.push_back(makeCard(std::string("\xE1 ss", 4)));
  writeCardFile(dir.file("BYTES"), cards, {"L"});

  for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Json}) {
    const std::string text = exported(dir.file("BYTES"), format);
    // No control code reaches the output but line ends (and U+0000 for 0).
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x20) {
        EXPECT_TRUE(c == '\n' || c == '\r' || c == '\0') << static_cast<int>(c);
      }
    }
    if (format == ExportFormat::Json) {
      EXPECT_EQ(text.find('\0'), std::string::npos);
      EXPECT_NE(text.find("\\u0000"), std::string::npos);
    }
  }
  import(exported(dir.file("BYTES")), dir.file("COPY"));
  const CardFileContents before = readCardFile(dir.file("BYTES"));
  const CardFileContents after = readCardFile(dir.file("COPY"));
  ASSERT_EQ(after.cards.size(), before.cards.size());
  EXPECT_EQ(after.marks, before.marks);
  for (std::size_t i = 0; i < before.cards.size(); ++i)
    EXPECT_EQ(fieldsOf(after.cards[i], true), fieldsOf(before.cards[i], true)) << i;
}

TEST_F(RoundTrip, JsonHoldsTheSameNamesAndTheTitleLinesAsArrays) {
  writeCardFile(dir.file("J"),
                {makeCard("Orff \"Carmina\"",
                          {{"artist", "Carl Orff   "}, {"year", "1937"}, {"mark", "*"}})});
  std::string card = exported(dir.file("J"), ExportFormat::Json);
  const std::string empty9 = R"(["", "", "", "", "", "", "", "", ""])";
  EXPECT_EQ(
      card,
      "[\n{\"mark\": \"*\", \"matchCode\": \"Orff \\\"Carmina\\\"\", \"artist\": \"Carl Orff\", "
      "\"title\": \"\", \"labelSource\": \"\", \"carrier\": \"\", \"playingTime\": \"\", "
      "\"year\": \"1937\", \"purchaseDate\": \"\", \"purchasePrice\": \"\", "
      "\"noiseReduction\": \"\", \"digitalRecording\": \"\", \"hifiStereo\": \"\", "
      "\"dolbySurround\": \"\", \"mono\": \"\", \"master\": \"\", "
      "\"noiseReductionKind\": \"\", \"samplingRate\": \"\", \"titleListLeft\": " +
          empty9 + ", \"titleListRight\": " + empty9 + "}\n]\n");
  writeCardFile(dir.file("E"), {});
  EXPECT_EQ(exported(dir.file("E"), ExportFormat::Json), "[]\n");
  EXPECT_EQ(exported(dir.file("E")),
            "mark,matchCode,artist,title,labelSource,carrier,playingTime,year,purchaseDate,"
            "purchasePrice,noiseReduction,digitalRecording,hifiStereo,dolbySurround,mono,master,"
            "noiseReductionKind,samplingRate,titleListLeft,titleListRight\r\n");
}

}  // namespace
}  // namespace plattero::exchange
