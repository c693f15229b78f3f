// A new user in a real terminal: plattero starts on an empty folder, asks
// for the first card, three cards are entered, the program is ended, then
// started again and paged through in MatchCode order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/tmux_session.h"

namespace plattero::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPlattero = std::string(PLATTERO_BIN_DIR) + "/plattero";
constexpr std::size_t kRecord = 967;

class CardsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kPlattero)) GTEST_SKIP() << "plattero is not built";
    std::string templ = (fs::temp_directory_path() / "plattero-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // plattero in the folder; the shell stays afterwards to show the result.
  std::string command() const {
    return "cd " + shellQuote(dir_.string()) + " && TERM=xterm " + shellQuote(kPlattero) +
           "; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600";
  }

  // The cards of the data file by MatchCode: records 1 on, skipping those
  // whose MatchCode length is out of range (freed records).
  std::map<std::string, std::string> storedCards() const {
    std::ifstream in(dir_ / "PLATTERO.DAT", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::map<std::string, std::string> cards;
    for (std::size_t off = kRecord; off + kRecord <= bytes.size(); off += kRecord) {
      const std::string rec = bytes.substr(off, kRecord);
      const auto len = static_cast<unsigned char>(rec[2]);
      if (len == 0 || len > 58) continue;
      cards[rec.substr(3, len)] = rec;
    }
    return cards;
  }

  // The keys of the card index PLATTERO.MUS with their record numbers, in
  // key order: the tree walked from the root page named in the header.
  std::vector<std::pair<std::string, std::int32_t>> indexKeys() const {
    std::ifstream in(dir_ / "PLATTERO.MUS", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    constexpr std::size_t kPage = 1345, kItem = 67;
    const auto int32At = [&](std::size_t at) {
      std::uint32_t v = 0;
      if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
      return static_cast<std::int32_t>(v);
    };
    std::vector<std::pair<std::string, std::int32_t>> keys;
    std::function<void(std::int32_t, int)> walk = [&](std::int32_t page, int depth) {
      if (page <= 0 || depth > 6) return;
      const std::size_t base = static_cast<std::size_t>(page) * kPage;
      if (base + kPage > bytes.size()) return;
      const int count = static_cast<unsigned char>(bytes[base]);
      walk(int32At(base + 1), depth + 1);
      for (int i = 0; i < count && i < 20; ++i) {
        const std::size_t item = base + 5 + static_cast<std::size_t>(i) * kItem;
        const auto len = std::min<std::size_t>(static_cast<unsigned char>(bytes[item + 8]), 58);
        keys.emplace_back(bytes.substr(item + 9, len), int32At(item));
        walk(int32At(item + 4), depth + 1);
      }
    };
    walk(int32At(8), 0);
    return keys;
  }

  // Enters one card from the MatchCode field: key, Enter, artist, Escape.
  static void enterCard(TmuxSession& tmux, const std::string& key, const std::string& artist) {
    tmux.type(key);
    tmux.sendKeys({"Enter"});
    tmux.type(artist);
    tmux.sendKeys({"Escape"});
  }

  fs::path dir_;
};

TEST_F(CardsEndToEnd, NewUserEntersThreeCardsAndPagesThroughThem) {
  {
    TmuxSession tmux(command(), 80, 25);
    ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
    tmux.sendKeys({"Enter"});  // the about box
    ASSERT_TRUE(tmux.waitFor("A C H T U N G !")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("In der Kartei \"PLATTERO\" ist keine Karte"), std::string::npos);
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << tmux.capture();
    enterCard(tmux, "ABBA", "Abba");
    ASSERT_TRUE(tmux.waitFor("PLATTERO (1/0)")) << tmux.capture();
    tmux.sendKeys({"F4"});
    enterCard(tmux, "CAN", "Can");
    ASSERT_TRUE(tmux.waitFor("PLATTERO (2/0)")) << tmux.capture();
    tmux.sendKeys({"F4"});
    enterCard(tmux, "BEE GEES", "Bee Gees");
    ASSERT_TRUE(tmux.waitFor("PLATTERO (3/0)")) << tmux.capture();
    tmux.sendKeys({"M-x"});
    ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
  }

  const auto cards = storedCards();
  ASSERT_EQ(cards.size(), 3u);
  for (const auto& [key, rec] : cards) {
    // The artist block at full width, everything after it empty.
    EXPECT_EQ(static_cast<unsigned char>(rec[61]), 59) << key;
    EXPECT_EQ(static_cast<unsigned char>(rec[121]), 59) << key;
    EXPECT_EQ(static_cast<unsigned char>(rec[181]), 59) << key;
    EXPECT_EQ(static_cast<unsigned char>(rec[241]), 0) << key;
    EXPECT_EQ(static_cast<unsigned char>(rec[652]), 0) << key;
  }
  EXPECT_EQ(cards.at("BEE GEES").substr(62, 59), "Bee Gees" + std::string(51, ' '));
  // The card index names exactly the three cards, each at its own record:
  // no key is left for a placeholder of the first-card prompt.
  const auto keys = indexKeys();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].first, "ABBA");
  EXPECT_EQ(keys[1].first, "BEE GEES");
  EXPECT_EQ(keys[2].first, "CAN");
  {
    std::ifstream in(dir_ / "PLATTERO.DAT", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (const auto& [key, record] : keys) {
      const std::size_t off = static_cast<std::size_t>(record) * kRecord;
      ASSERT_LE(off + kRecord, bytes.size()) << key;
      EXPECT_EQ(bytes.substr(off + 3, static_cast<unsigned char>(bytes[off + 2])), key);
    }
  }

  TmuxSession tmux(command(), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: ")) << tmux.capture();
  // The first card through the menu (a profile may name another card to
  // start with): "suchFunktionen", "Erste Karte", then the menu closed.
  tmux.sendKeys({"M-f"});
  ASSERT_TRUE(tmux.waitFor("Erste Karte")) << tmux.capture();
  tmux.sendKeys({"E"});
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: ABBA")) << tmux.capture();
  tmux.sendKeys({"PageDown"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: BEE GEES")) << tmux.capture();
  EXPECT_TRUE(tmux.waitFor("Interpret...: Bee Gees")) << tmux.capture();
  tmux.sendKeys({"PageDown"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: CAN ")) << tmux.capture();
  tmux.sendKeys({"PageDown"});  // the last card: a beep, it stays
  tmux.sendKeys({"PageUp"});
  ASSERT_TRUE(tmux.waitFor("MatchCode: BEE GEES")) << tmux.capture();
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
}

}  // namespace
}  // namespace plattero::e2e
