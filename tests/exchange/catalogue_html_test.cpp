// The HTML pages: text escaped, the catalogue's rows in key order and in
// blocks, the marked cards alone, and the statistics page. What a real HTML
// parser and a real browser make of the pages is checked by
// catalogue_html_test.py and catalogue_browser_test.py.
#include "exchange/catalogue_html.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "exchange/html_page.h"
#include "exchange/modes.h"
#include "exchange_fixture.h"
#include "platform/platform.h"

namespace plattero::exchange {
namespace {

using namespace testing;

// The search restarts one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(HtmlPage, EscapesEveryTextAndTellsNumbersAsGermansWriteThem) {
  const struct {
    std::string cp437, html;
  } cases[] = {
      {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
      {"Simon & Garfunkel", "Simon &amp; Garfunkel"},
      {"Ouvert\x81re \x03", "Ouvert\xC3\xBCre \xE2\x99\xA5"},  // a control code as its glyph
      {std::string("a\0b", 3), "a b"},
      {"' ` =", "' ` ="},
  };
  for (const auto& c : cases) {
    std::string out;
    appendHtmlText(out, c.cp437);
    EXPECT_EQ(out, c.html) << c.cp437;
  }
  EXPECT_EQ(groupedNumber(1234567), "1.234.567");
  EXPECT_EQ(groupedNumber(999), "999");
  // Amounts are whole hundredths: 1686840 splits into 16868 and 40, and 5 needs the filling zeros
  // of 0,05.
  EXPECT_EQ(moneyText(1686840), "16.868,40");
  EXPECT_EQ(moneyText(5), "0,05");
  platform::LocalTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 5;
  EXPECT_EQ(germanDate(t), "05.03.2026");
}

class Catalogue : public ::testing::Test {
 protected:
  // Both streams are emptied before the export, so a test can call this twice and each string
  // holds the last run alone. A page needed later must be copied first.
  int run(bool marked) {
    out.str("");
    err.str("");
    return exportCatalogue(dir.file("K"), marked, std::nullopt, today, out, err);
  }
  TempDir dir;
  platform::LocalTime today;
  std::ostringstream out, err;
};

TEST_F(Catalogue, HoldsEveryCardInKeyOrderInBlocks) {
  std::vector<storage::CardRecord> cards;
  // The keys run from K1000 down to K0000, against the order expected on the page, so rows in
  // record order would fail. Even i gives LP, which makes 501 of them against 500 CDs.
  for (int i = 0; i < 1001; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%04d", 1000 - i);
    cards.push_back(makeCard(key, {{"artist", "Art"}, {"carrier", i % 2 ? "CD" : "LP"}}));
  }
  // '<' (0x3C) sorts before 'K' (0x4B), so this last record has to become the first row.
  cards.push_back(makeCard("<b>&", {{"artist", "Simon & \"G\""}, {"titleListLeft", "<i>"}}));
  writeCardFile(dir.file("K"), cards, {"K0007", "K0003"});
  today.year = 2026;
  today.month = 12;
  today.day = 24;
  ASSERT_EQ(run(false), 0) << err.str();
  const std::string page = out.str();
  EXPECT_NE(page.find("<h1>Kartei K</h1>\n<p>1.002 Karten, Stand 24.12.2026</p>"),
            std::string::npos);
  EXPECT_EQ(count(page, "<tr id=r"), 1002u);
  EXPECT_EQ(count(page, "<tbody>"), 3u);  // 500, 500 and 2 rows
  EXPECT_LT(page.find(">&lt;b&gt;&amp;</a>"), page.find(">K0000</a>"));
  EXPECT_LT(page.find(">K0000</a>"), page.find(">K1000</a>"));
  EXPECT_NE(page.find("<td>Simon &amp; &quot;G&quot;"), std::string::npos);
  EXPECT_NE(page.find("<pre>&lt;i&gt;</pre>"), std::string::npos);
  // The page's own bars open an i element with a style attribute, so a bare tag here would be card
  // text that was not escaped.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  // The statistics come first: 501 LPs, 500 CDs, one without a carrier.
  EXPECT_LT(page.find("<caption>Karten je Tontr\xC3\xA4ger</caption>\n<tr><th>LP<td class=b>"
                      "<i style=\"width:100.0%\"></i><td>501"),
            page.find("<table id=k>"));
  EXPECT_EQ(page.substr(page.size() - 26), "</script>\n</body>\n</html>\n");

  // The marks were given as K0007, K0003, yet the rows follow the key order, and the heading
  // counts the marked cards, not all 1002.
  ASSERT_EQ(run(true), 0) << err.str();
  EXPECT_EQ(count(out.str(), "<tr id=r"), 2u);
  EXPECT_LT(out.str().find(">K0003</a>"), out.str().find(">K0007</a>"));
  EXPECT_NE(out.str().find("<p>2 Karten, Stand"), std::string::npos);
}

TEST_F(Catalogue, TheStatisticsHaveAPageOfTheirOwn) {
  writeCardFile(dir.file("K"), {makeCard("A", {{"year", "1967"}, {"playingTime", "45"}}),
                                makeCard("B", {{"year", "1972"}, {"purchasePrice", "12,50"}})});
  const std::string file = dir.file("zahlen.html");
  ASSERT_EQ(showStatisticsHtml(dir.file("K"), file, today, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  const Bytes bytes = readBytes(file);
  const std::string page(bytes.begin(), bytes.end());
  // 1967 falls in the decade 1960-1969. Its bar is full although it holds one of two cards: widths
  // are relative to the largest group, not to the number of cards.
  EXPECT_NE(page.find("<tr><th>1960-1969<td class=b><i style=\"width:100.0%\"></i><td>1\n"),
            std::string::npos);
  EXPECT_NE(page.find("Spielzeit zusammen 0 Std. 45 min"), std::string::npos);
  EXPECT_NE(page.find("Kaufpreis zusammen 12,50"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<table id=k>"), std::string::npos);
}

}  // namespace
}  // namespace plattero::exchange
