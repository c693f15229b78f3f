// The help viewer: topics of a plain help file in a framed window, shown in
// pages of 11 lines.
//
// The help file is code page 437 text. A line that begins with "*" is a
// topic line: its first five characters are the topic key ("*", the menu
// number and the item number, each right-aligned in two characters). A line
// that begins with "." is a title line: the rest of it becomes the window
// title for this and the following pages. Every other line is a text line.
// A topic's text runs from the line after its topic line to the next topic
// line. The key "* 0 0" stands for the whole file: there a topic line ends
// only the page, and paging goes on into the next topic.
//
// helpPages() is pure (bytes in, pages out), so tests and fuzz targets call
// it without a screen; showHelp() reads the file and runs the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/screen.h"

namespace plattero::toolkit {

class Console;

inline constexpr int kHelpPageLines = 11;  // text lines per page
inline constexpr int kHelpWidth = 50;      // characters per line (longer ones are cut)
inline constexpr std::string_view kWholeHelpFileKey = "* 0 0";

// The topic key of a menu and an item (item 0: the menu title), such as
// "* 3 0" or "* 1 12". Numbers are taken 0 to 99.
std::string helpTopicKey(int menu, int item);

// One page of a topic: up to 11 text lines and the title in force for it.
struct HelpPage {
  std::string title;               // empty: no title in the border
  std::vector<std::string> lines;  // 1 to 11 lines, as in the file
  bool operator==(const HelpPage&) const = default;
};

// The pages of topic `key` in the help file's bytes, in order. Empty when
// the topic is missing, its topic line is the last line of the file, or it
// holds no text line before the next topic. A page is only made when a text
// line is there to fill it, so no page of a topic is empty. For the whole
// file, a topic line ends a page that has text lines and is skipped
// otherwise.
std::vector<HelpPage> helpPages(std::string_view fileBytes, std::string_view key);

// The page-position mark of page `index` (from 0) of `count` pages, nine
// characters for the bottom border: "PgUp/PgDn", "─────PgDn", "─────PgUp"
// or nine border characters.
std::string helpPageMark(int index, int count);

// Colours and shadow of the help window and of its messages.
struct HelpStyle {
  std::uint8_t attr = makeAttr(15, 3);
  bool shadow = true;
};

// Shows topic `key` of the help file `fileName` until Enter, Escape, F10
// or a click: PgDn shows the next page, PgUp the page before (both beep
// where there is none); the wheel and a click on "PgUp" or "PgDn" of the
// page mark page too (quietly at either end). A file that cannot
// be opened shows "Hilfedatei kann nicht gefunden werden", a missing or
// empty topic "Kein Hilfetext definiert", each in a message window with
// " OK ". A read error inside the file counts as its end. The window is 50
// characters wide and 11 lines high inside, centred, single-framed, with
// the page mark ending two characters before the bottom right corner; the
// screen beneath is restored when it closes.
void showHelp(Console& console, const std::string& fileName, std::string_view key,
              const HelpStyle& style);

}  // namespace plattero::toolkit
