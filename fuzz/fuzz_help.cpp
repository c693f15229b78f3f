// Fuzz target: the help file PLATTERO.HLP, paged as the help viewer pages a
// topic and shown in its window.
//
// Input: the menu and item of the topic (each a byte, taken 0 to 99; 0 and
// 0 is the whole file), the number of keys pressed in the viewer and those
// keys (each byte chooses PgDn, PgUp or another key), then the help file.
//
// Invariants: every page holds 1 to 11 lines, none of them a topic or a
// title line and none with a line end; the pages of a topic hold exactly the
// topic's text lines in their order (of the whole file: every text line),
// and only the last page of a topic is short; a title is the text of a
// title line; the viewer, given the file, returns after Escape and leaves
// the screen exactly as it found it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/fake_platform.h"
#include "toolkit/console.h"
#include "toolkit/help_viewer.h"
#include "toolkit/key.h"
#include "toolkit/strings.h"
#include "toolkit/test_backend.h"

namespace {

using namespace plattero;
using fuzz::check;
namespace keys = toolkit::keys;

bool isTopicLine(std::string_view l) { return !l.empty() && l[0] == '*'; }
bool isTitleLine(std::string_view l) { return !l.empty() && l[0] == '.'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const int menu = in.byte() % 100;
  const int item = in.byte() % 100;
  const fuzz::Bytes script = in.take(in.byte() % 32);
  const fuzz::Bytes file = in.rest();
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  const std::string key = toolkit::helpTopicKey(menu, item);
  check(key.size() == 5 && key[0] == '*', "a topic key is not five characters starting with '*'");
  const bool wholeFile = key == toolkit::kWholeHelpFileKey;

  // The text lines the topic must show, as the file holds them.
  const std::vector<std::string_view> lines = toolkit::splitTextLines(bytes);
  std::vector<std::string> expected;
  std::vector<std::string> titles;
  std::size_t i = 0;
  if (!wholeFile) {
    while (i < lines.size() && lines[i].substr(0, 5) != key) ++i;
    if (i < lines.size()) ++i;
  }
  for (; i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    if (isTopicLine(l)) {
      if (!wholeFile) break;
      continue;
    }
    if (isTitleLine(l)) {
      titles.emplace_back(l.substr(1));
      continue;
    }
    expected.emplace_back(l);
  }

  const std::vector<toolkit::HelpPage> pages = toolkit::helpPages(bytes, key);
  std::vector<std::string> shown;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const toolkit::HelpPage& page = pages[p];
    check(!page.lines.empty() &&
              page.lines.size() <= static_cast<std::size_t>(toolkit::kHelpPageLines),
          "a help page holds no line or more than 11");
    if (!wholeFile && p + 1 < pages.size())
      check(page.lines.size() == static_cast<std::size_t>(toolkit::kHelpPageLines),
            "a page before the last of a topic is short");
    for (const std::string& l : page.lines) {
      check(!isTopicLine(l) && !isTitleLine(l), "a topic or title line is shown as text");
      check(l.find_first_of("\r\n") == std::string::npos, "a help line holds a line end");
      shown.push_back(l);
    }
    bool known = page.title.empty();
    for (const std::string& t : titles) known = known || t == page.title;
    check(known, "a page's title is no title line of the file");
  }
  check(shown == expected, "the pages do not hold the topic's text lines in order");

  // The viewer on a screen of known cells.
  platform::FakePlatform platform;
  toolkit::TestBackend backend{&platform};
  toolkit::Console console{backend, platform};
  toolkit::Screen& screen = console.screen();
  for (int row = 1; row <= toolkit::kRows; ++row)
    for (int col = 1; col <= toolkit::kColumns; ++col)
      screen.put(col, row,
                 toolkit::Cell{static_cast<std::uint8_t>('A' + (col + row) % 26),
                               static_cast<std::uint8_t>((col * row) & 0x7F)});
  const toolkit::Screen before = screen;
  for (std::uint8_t b : script) {
    switch (b % 4) {
      case 0:
      case 3:
        backend.key(keys::kPgDn);
        break;
      case 1:
        backend.key(keys::kPgUp);
        break;
      default:
        backend.key(keys::kDown);
        break;
    }
  }
  backend.key(keys::kEscape);
  backend.key(keys::kEscape);
  const std::string path = fuzz::scratchPath("PLATTERO.HLP");
  fuzz::writeFile(path, file);
  try {
    toolkit::showHelp(console, path, key, toolkit::HelpStyle{});
  } catch (const toolkit::ScriptExhausted&) {
    fuzz::fail("the help viewer did not end at Escape");
  }
  for (int row = 1; row <= toolkit::kRows; ++row)
    for (int col = 1; col <= toolkit::kColumns; ++col)
      if (!(screen.at(col, row) == before.at(col, row)))
        fuzz::fail("the help viewer left the screen changed at " + std::to_string(col) + "," +
                   std::to_string(row));
  return 0;
}
