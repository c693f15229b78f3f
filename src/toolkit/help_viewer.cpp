/*
 * Cuts the bytes of a help file into pages of text and runs the window that shows them. showHelp()
 * reads the file, has helpPages() build the whole page list, then loops over events with one page
 * index as its state. drawPage() and clickKey() place the page mark from the same constants, so a
 * click is tested where the mark was drawn. The window opens only once there is a page to show;
 * problems before that go to a message box.
 */
#include "toolkit/help_viewer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/files.h"
#include "toolkit/console.h"
#include "toolkit/key.h"
#include "toolkit/message_window.h"
#include "toolkit/strings.h"

namespace plattero::toolkit {
namespace {

// A help file is some tens of kilobytes; a larger one is read up to here.
constexpr std::size_t kReadLimit = 16u << 20;

constexpr std::uint8_t kBorder = 196;  // the single frame's horizontal line
constexpr int kMarkLength = 9;
constexpr int kMarkGap = 2;  // the mark ends this many columns left of the corner

// With 80 columns and 25 rows this is columns 15 to 66 and rows 7 to 19: the 50 by 11 text area
// plus one frame cell on each side.
constexpr Rect kWindow{(kColumns - (kHelpWidth + 2)) / 2 + 1,
                       (kRows - (kHelpPageLines + 2)) / 2 + 1,
                       (kColumns - (kHelpWidth + 2)) / 2 + kHelpWidth + 2,
                       (kRows - (kHelpPageLines + 2)) / 2 + kHelpPageLines + 2};

bool isTopicLine(std::string_view line) { return !line.empty() && line[0] == '*'; }
bool isTitleLine(std::string_view line) { return !line.empty() && line[0] == '.'; }

void message(Console& console, const HelpStyle& style, std::string_view text) {
  MessageWindow window(console);
  window.style().attr = style.attr;
  window.style().highlightAttr = makeAttr(style.attr >> 4, style.attr & 15);
  window.style().shadow = style.shadow;
  window.showWithOk(text);
}

// The top border with the page's title, the text lines and the bottom
// border with the page mark.
void drawPage(Console& console, const HelpPage& page, int index, int count, std::uint8_t attr) {
  const Rect& w = kWindow;
  // The border is redrawn first, or a longer title of the page before would show on both sides of
  // a shorter one.
  console.fillAbs(Rect{w.col1 + 1, w.row1, w.col2 - 1, w.row1}, Cell{kBorder, attr});
  if (!page.title.empty()) {
    const std::string title = " " + page.title.substr(0, kHelpWidth - 2) + " ";
    console.writeAbs(w.col1 + 1 + (kHelpWidth - static_cast<int>(title.size())) / 2, w.row1, title,
                     attr);
  }
  console.fillAbs(Rect{w.col1 + 1, w.row1 + 1, w.col2 - 1, w.row2 - 1}, Cell{' ', attr});
  for (std::size_t i = 0; i < page.lines.size(); ++i)
    console.writeAbs(w.col1 + 1, w.row1 + 1 + static_cast<int>(i),
                     page.lines[i].substr(0, kHelpWidth), attr);
  // The mark needs no clearing first, since helpPageMark() gives nine characters in each case.
  console.writeAbs(w.col2 - kMarkGap - kMarkLength + 1, w.row2, helpPageMark(index, count), attr);
}

// The key a mouse event stands for in the viewer: the wheel and a click on
// "PgUp" or "PgDn" of the page mark page, any other click closes.
std::optional<Key> clickKey(const MouseEvent& m, const std::string& mark) {
  if (!m.press) return std::nullopt;
  if (m.isWheel()) return m.button == MouseButton::WheelUp ? keys::kPgUp : keys::kPgDn;
  if (!m.isLeftPress()) return std::nullopt;
  const int markCol = kWindow.col2 - kMarkGap - kMarkLength + 1;
  if (m.row == kWindow.row2 && m.col >= markCol && m.col < markCol + kMarkLength) {
    const std::size_t at = static_cast<std::size_t>(m.col - markCol);
    for (const std::string_view word : {std::string_view("PgUp"), std::string_view("PgDn")}) {
      // A word absent from the mark is not found, so on the first page at most PgDn can be hit. In
      // "PgUp/PgDn" offsets 0 to 3 page up and 5 to 8 page down; the slash at 4 falls through to
      // Enter.
      const std::size_t p = mark.find(word);
      if (p != std::string::npos && at >= p && at < p + word.size())
        return word == "PgUp" ? keys::kPgUp : keys::kPgDn;
    }
  }
  return keys::kEnter;
}

}  // namespace

std::string helpTopicKey(int menu, int item) {
  char key[8];
  // Clamping keeps the key at five characters, which fits the buffer with its closing zero; menu 1
  // and item 12 give "* 112".
  std::snprintf(key, sizeof key, "*%2d%2d", std::clamp(menu, 0, 99), std::clamp(item, 0, 99));
  return key;
}

std::vector<HelpPage> helpPages(std::string_view fileBytes, std::string_view key) {
  const std::vector<std::string_view> lines = splitTextLines(fileBytes);
  const bool wholeFile = key == kWholeHelpFileKey;
  std::size_t next = 0;
  if (!wholeFile) {
    while (next < lines.size() && lines[next].substr(0, 5) != key) ++next;
    if (next == lines.size()) return {};
    ++next;  // the page begins after the topic line
  }
  std::vector<HelpPage> pages;
  std::string title;
  // Ends the outer loop too once the next topic line is met; the page begun by then is still added
  // if it has text.
  bool topicEnded = false;
  while (next < lines.size() && !topicEnded) {
    HelpPage page;
    while (next < lines.size()) {
      const std::string_view line = lines[next];
      if (isTopicLine(line)) {
        if (!wholeFile) {
          topicEnded = true;
          break;
        }
        ++next;
        // A topic line straight after another, or after a full page, finds no text yet and must
        // not make an empty page.
        if (!page.lines.empty()) break;
        continue;
      }
      ++next;
      if (isTitleLine(line)) {
        // Kept outside the page so that it carries over to later pages. A page takes the title
        // when it ends, so a title line between its text lines names the whole page.
        title = std::string(line.substr(1));
        continue;
      }
      page.lines.emplace_back(line);
      if (static_cast<int>(page.lines.size()) == kHelpPageLines) break;
    }
    // Happens when only title lines or a topic line were left, for example after exactly 22 text
    // lines, which give two full pages and no third.
    if (page.lines.empty()) break;
    page.title = title;
    pages.push_back(std::move(page));
  }
  return pages;
}

std::string helpPageMark(int index, int count) {
  const bool before = index > 0;
  const bool after = index + 1 < count;
  if (before && after) return "PgUp/PgDn";
  const std::string border(5, static_cast<char>(kBorder));
  if (after) return border + "PgDn";
  if (before) return border + "PgUp";
  return std::string(kMarkLength, static_cast<char>(kBorder));
}

void showHelp(Console& console, const std::string& fileName, std::string_view key,
              const HelpStyle& style) {
  const platform::FileRead file =
      fileName.empty() ? platform::FileRead{} : platform::readFile(fileName, kReadLimit);
  if (!file.opened) {
    message(console, style, "Hilfedatei kann nicht gefunden werden");
    return;
  }
  const std::vector<HelpPage> pages = helpPages(file.bytes, key);
  if (pages.empty()) {
    message(console, style, "Kein Hilfetext definiert");
    return;
  }
  WindowSpec layout;
  layout.outer = kWindow;
  layout.frame = Frame::Single;
  layout.attr = style.attr;
  layout.shadow = style.shadow;
  console.openWindow(layout);
  console.showCursor(false);
  const int count = static_cast<int>(pages.size());
  int index = 0;
  drawPage(console, pages[0], index, count, style.attr);
  for (;;) {
    const UserEvent input = console.readEvent();
    bool quiet = false;  // the wheel past the first or last page: no beep
    std::optional<Key> typed = input.key;
    if (!typed && input.mouse) {
      // The mark is built anew from the current index, so the click is tested against the mark now
      // on screen.
      typed = clickKey(*input.mouse, helpPageMark(index, count));
      quiet = true;
    }
    if (!typed) continue;
    const Key k = *typed;
    if (k == keys::kEnter || k == keys::kEscape || k == keys::kF10) break;
    if (k == keys::kPgDn || k == keys::kPgUp) {
      const int to = k == keys::kPgDn ? index + 1 : index - 1;
      if (to < 0 || to >= count) {
        if (!quiet) console.beep();
        continue;
      }
      index = to;
      drawPage(console, pages[static_cast<std::size_t>(index)], index, count, style.attr);
    }
  }
  console.closeWindow();
}

}  // namespace plattero::toolkit
