// The help viewer: topic keys, paging of small help files made here, the
// window with its marks and titles, the keys and the messages.
#include "toolkit/help_viewer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/fake_platform.h"
#include "toolkit/console.h"
#include "toolkit/strings.h"
#include "toolkit/test_backend.h"

namespace plattero::toolkit {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A help file's text from lines, each ended by CR LF.
std::string helpFile(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Lines "<prefix>1" to "<prefix>n".
Lines numbered(const std::string& prefix, int n) {
  Lines lines;
  for (int i = 1; i <= n; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kBorder9(9, '\xC4');

TEST(HelpTopicKey, MenuAndItemRightAlignedInTwo) {
  EXPECT_EQ(helpTopicKey(3, 0), "* 3 0");
  EXPECT_EQ(helpTopicKey(5, 2), "* 5 2");
  EXPECT_EQ(helpTopicKey(1, 12), "* 112");
  EXPECT_EQ(helpTopicKey(0, 0), kWholeHelpFileKey);
}

TEST(HelpPages, TopicsArePagedInElevenTextLines) {
  struct Case {
    const char* name;
    Lines file;
    std::string key;
    std::vector<HelpPage> pages;
  } cases[] = {
      {"eleven lines: one page",
       Lines{"* 1 0"} + numbered("a", 11) + Lines{"* 1 1", "x"},
       "* 1 0",
       {{"", numbered("a", 11)}}},
      {"twelve lines: two pages",
       Lines{"* 1 0"} + numbered("a", 12),
       "* 1 0",
       {{"", numbered("a", 11)}, {"", {"a12"}}}},
      {"title lines take no place",
       Lines{"* 2 3", ".Erster"} + numbered("a", 11) + Lines{".Zweiter", "b"},
       "* 2 3",
       {{"Erster", numbered("a", 11)}, {"Zweiter", {"b"}}}},
      {"a title met within a page is the page's title",
       Lines{"* 2 0", "a", ".T", "b"},
       "* 2 0",
       {{"T", {"a", "b"}}}},
      {"empty lines are text lines", Lines{"* 2 0", "", "a", ""}, "* 2 0", {{"", {"", "a", ""}}}},
      {"a full page followed only by titles and a topic has no empty page after it",
       Lines{"* 1 0"} + numbered("a", 11) + Lines{".Nichts", "* 1 1", "b"},
       "* 1 0",
       {{"", numbered("a", 11)}}},
      {"lines before the first topic belong to no topic",
       Lines{"vorab", "* 1 0", "a"},
       "* 1 0",
       {{"", {"a"}}}},
      {"two topics with one key: the first",
       Lines{"* 4 1", "erster", "* 4 1", "zweiter"},
       "* 4 1",
       {{"", {"erster"}}}},
      {"the key is the first five characters", Lines{"* 1 1 Auswahl", "a"}, "* 1 1", {{"", {"a"}}}},
      {"missing topic", Lines{"* 1 0", "a"}, "* 1 1", {}},
      {"topic line is the last line", Lines{"* 1 0", "a", "* 1 1"}, "* 1 1", {}},
      {"topic without text lines", Lines{"* 1 1", ".Titel", "* 1 2", "b"}, "* 1 1", {}},
      {"whole file: from the first line, topics end pages",
       Lines{"Anfang", "* 1 0", "* 1 1", ".T", "b", "* 1 2"} + numbered("c", 12),
       "* 0 0",
       {{"", {"Anfang"}}, {"T", {"b"}}, {"T", numbered("c", 11)}, {"T", {"c12"}}}},
      {"whole file of topic lines only", Lines{"* 1 0", "* 1 1"}, "* 0 0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(helpPages(helpFile(c.file), c.key), c.pages);
  }
  // LF alone ends lines too.
  EXPECT_EQ(helpPages("* 1 0\na\nb", "* 1 0"), (std::vector<HelpPage>{{"", {"a", "b"}}}));
  EXPECT_TRUE(helpPages("", "* 0 0").empty());
}

TEST(HelpPages, PageMarksTellWhereThePageIs) {
  EXPECT_EQ(helpPageMark(0, 1), kBorder9);
  EXPECT_EQ(helpPageMark(0, 3), std::string(5, '\xC4') + "PgDn");
  EXPECT_EQ(helpPageMark(1, 3), "PgUp/PgDn");
  EXPECT_EQ(helpPageMark(2, 3), std::string(5, '\xC4') + "PgUp");
}

// A back end that keeps the screen as it was when each key was read.
class KeyShotBackend : public TestBackend {
 public:
  using TestBackend::TestBackend;
  void present(Screen& screen) override {
    last_ = screen;
    TestBackend::present(screen);
  }
  InputEvent waitInput(int timeoutMs) override {
    const InputEvent ev = TestBackend::waitInput(timeoutMs);
    if (ev.kind == InputEvent::Kind::Key) shots.push_back(last_);
    return ev;
  }
  std::vector<Screen> shots;  // the screen at the n-th key read

 private:
  Screen last_;
};

class HelpViewerTest : public ::testing::Test {
 protected:
  HelpViewerTest() {
    std::string templ = (fs::temp_directory_path() / "plattero-help-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    file_ = (dir_ / "PLATTERO.HLP").string();
  }
  ~HelpViewerTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void writeHelp(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
  void show(const std::string& key) { showHelp(console, file_, key, style); }

  // The window is 52 x 13, centred: columns 15 to 66, rows 7 to 19; the
  // page mark ends two columns left of the corner, at column 64.
  static std::string line(const Screen& s, int n) { return s.text(16, 7 + n, 50); }
  static std::string top(const Screen& s) { return s.text(16, 7, 50); }
  static std::string mark(const Screen& s) { return s.text(56, 19, 9); }
  // The top border holding a centred title.
  static std::string titled(const std::string& title) {
    const std::string t = " " + title + " ";
    const std::size_t left = (50 - t.size()) / 2;
    return std::string(left, '\xC4') + t + std::string(50 - left - t.size(), '\xC4');
  }

  platform::FakePlatform platform;
  KeyShotBackend backend{&platform};
  Console console{backend, platform};
  fs::path dir_;
  std::string file_;
  HelpStyle style{makeAttr(14, 1), true};
};

TEST_F(HelpViewerTest, PagesWithTitlesMarksAndHistory) {
  writeHelp(helpFile(Lines{"* 3 0", ".Suchen"} + numbered("Zeile ", 11) + Lines{".Weiter"} +
                     numbered("Mehr ", 12) + Lines{"* 3 1", "anderes"}));
  console.screen().fill(1, 1, kColumns, kRows, Cell{'#', 0x25});
  backend.keys({keys::kPgUp, keys::kPgDn, keys::kPgDn, keys::kPgDn, keys::kPgUp, keys::kPgUp,
                keys::kPgUp, Key::ch('x'), keys::kEscape});
  show("* 3 0");
  EXPECT_TRUE(backend.scriptEmpty());
  ASSERT_EQ(backend.shots.size(), 9u);
  const std::string border5(5, '\xC4');
  struct Expect {
    std::string top, first, mark;
  } expected[] = {
      {titled("Suchen"), "Zeile 1", border5 + "PgDn"},  // PgUp on the first page: beep
      {titled("Suchen"), "Zeile 1", border5 + "PgDn"},  // PgDn
      {titled("Weiter"), "Mehr 1", "PgUp/PgDn"},        // PgDn
      {titled("Weiter"), "Mehr 12", border5 + "PgUp"},  // PgDn on the last page: beep
      {titled("Weiter"), "Mehr 12", border5 + "PgUp"},  // PgUp
      {titled("Weiter"), "Mehr 1", "PgUp/PgDn"},        // PgUp: the title of that page again
      {titled("Suchen"), "Zeile 1", border5 + "PgDn"},  // PgUp on the first page: beep
      {titled("Suchen"), "Zeile 1", border5 + "PgDn"},  // any other key: nothing
      {titled("Suchen"), "Zeile 1", border5 + "PgDn"},  // Escape
  };
  for (std::size_t i = 0; i < backend.shots.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(i + 1));
    const Screen& s = backend.shots[i];
    EXPECT_EQ(top(s), expected[i].top);
    EXPECT_EQ(line(s, 1), padRight(expected[i].first, 50));
    EXPECT_EQ(mark(s), expected[i].mark);
  }
  EXPECT_EQ(backend.beeps, 3);
  // The last page shows its one line and blanks below it.
  EXPECT_EQ(line(backend.shots[3], 2), std::string(50, ' '));
  // Frame corners, colours and the shadow of the window.
  const Screen& s = backend.shots[0];
  EXPECT_EQ(s.at(15, 7).ch, 0xDA);
  EXPECT_EQ(s.at(66, 19).ch, 0xD9);
  EXPECT_EQ(s.at(65, 19).ch, 0xC4);  // one border character after the mark
  EXPECT_EQ(s.at(20, 10).attr, makeAttr(14, 1));
  EXPECT_EQ(s.at(67, 10).attr, 8);  // the shadow
  // The screen beneath is back.
  for (int r = 1; r <= kRows; ++r) EXPECT_EQ(console.screen().rowText(r), std::string(80, '#'));
  EXPECT_EQ(console.screen().at(67, 10).attr, 0x25);
}

TEST_F(HelpViewerTest, OnePageTopicCutsLongLinesAndClosesWithEnterOrF10) {
  const std::string longLine = std::string(50, 'L') + "ZUVIEL";
  writeHelp(helpFile(Lines{"* 6 2", longLine, "kurz"}));
  for (Key closing : {keys::kEnter, keys::kF10, keys::kEscape}) {
    backend.shots.clear();
    backend.keys({keys::kPgDn, closing});
    show("* 6 2");
    ASSERT_EQ(backend.shots.size(), 2u);
    const Screen& s = backend.shots[0];
    EXPECT_EQ(line(s, 1), std::string(50, 'L'));
    EXPECT_EQ(s.at(66, 8).ch, 0xB3);  // the frame, not the rest of the line
    EXPECT_EQ(line(s, 2), padRight("kurz", 50));
    EXPECT_EQ(mark(s), kBorder9);
    EXPECT_EQ(top(s), std::string(50, '\xC4'));  // no title line: no title
    EXPECT_EQ(console.windowDepth(), 0);
  }
  EXPECT_EQ(backend.beeps, 3);  // PgDn with nothing after the page
}

TEST_F(HelpViewerTest, MessagesForAMissingFileAndAMissingTopic) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no help file at all
    std::string key;
    std::string text;
  } cases[] = {
      {"no file", std::nullopt, "* 1 0", "Hilfedatei kann nicht gefunden werden"},
      {"no topic", helpFile({"* 1 0", "a"}), "* 2 0", "Kein Hilfetext definiert"},
      {"topic on the last line", helpFile({"* 1 0", "a", "* 2 0"}), "* 2 0",
       "Kein Hilfetext definiert"},
      {"empty topic", helpFile({"* 2 0", ".Titel", "* 2 1", "a"}), "* 2 0",
       "Kein Hilfetext definiert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    if (c.file) writeHelp(*c.file);
    backend.shots.clear();
    backend.key(keys::kEnter);
    show(c.key);
    ASSERT_EQ(backend.shots.size(), 1u);
    const Screen& s = backend.shots[0];
    bool found = false;
    for (int r = 1; r <= kRows && !found; ++r) {
      const std::size_t col = s.rowText(r).find(c.text);
      if (col == std::string::npos) continue;
      found = true;
      EXPECT_EQ(s.at(static_cast<int>(col) + 1, r).attr, makeAttr(14, 1));  // the help colours
      EXPECT_NE(s.rowText(r + 1).find(" OK "), std::string::npos);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(console.windowDepth(), 0);
  }
  // An empty name means the file was not found anywhere.
  backend.key(keys::kEnter);
  showHelp(console, "", "* 1 0", style);
  EXPECT_TRUE(backend.scriptEmpty());
}

// The wheel and a click on "PgUp" or "PgDn" of the page mark page, quietly
// at either end; any other click closes the window.
TEST_F(HelpViewerTest, WheelAndClicksPageAndAClickCloses) {
  writeHelp(helpFile(Lines{"* 2 0"} + numbered("Zeile ", 23)));
  std::vector<std::string> firstLines;  // line 1 of the page at each wait
  console.hooks().tick = [&] { firstLines.push_back(line(console.screen(), 1)); };
  backend.wheel(40, 12, false);  // page 2
  backend.click(62, 19);         // "PgDn" of "PgUp/PgDn": page 3
  backend.wheel(40, 12, false);  // the last page: nothing, no beep
  backend.mouseEvent(
      MouseEvent{MouseButton::Left, true, 56, 19});  // the border before "PgUp": closes
  show("* 2 0");
  EXPECT_TRUE(backend.scriptEmpty());
  EXPECT_EQ(backend.beeps, 0);
  std::vector<std::string> pages;
  for (const std::string& l : firstLines)
    if (pages.empty() || pages.back() != l) pages.push_back(l);
  EXPECT_EQ(pages, (std::vector<std::string>{padRight("Zeile 1", 50), padRight("Zeile 12", 50),
                                             padRight("Zeile 23", 50)}));

  firstLines.clear();
  backend.click(62, 19);        // "PgDn" of "─────PgDn": page 2
  backend.click(58, 19);        // "PgUp" of "PgUp/PgDn": page 1
  backend.wheel(40, 12, true);  // the first page: nothing
  backend.mouseEvent(MouseEvent{MouseButton::Right, true, 40, 12});
  show("* 2 0");
  EXPECT_TRUE(backend.scriptEmpty());
  EXPECT_EQ(backend.beeps, 0);
  EXPECT_EQ(firstLines.back(), padRight("Zeile 1", 50));
}

}  // namespace
}  // namespace plattero::toolkit
