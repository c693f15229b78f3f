/*
 * Lets the user choose a file from a framed list and walk through directories on the way. pick()
 * reads the current directory with listDirectory(), then repeats one cycle: bring the selection
 * into range, scroll it into view, draw, wait for an event. click() turns mouse events into
 * changes of the same selected and top values, or into Enter, so keys and mouse share one path.
 * Entering a directory changes the working directory of the whole process, and the list is then
 * read again from ".".
 */
#include "toolkit/file_picker.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "toolkit/console.h"

namespace plattero::toolkit {
namespace {

constexpr Rect kListWindow{23, 4, 58, 21};  // the framed list
// Rows between the two frame lines: 21 - 4 - 1 = 16.
constexpr int kVisibleRows = kListWindow.row2 - kListWindow.row1 - 1;
// 58 - 23 - 3 = 32 characters for the name; with both margins this fills the 34 columns inside the
// frame.
constexpr int kNameWidth = kListWindow.col2 - kListWindow.col1 - 3;  // a blank margin each side
constexpr int kWheelRows = 3;  // rows one turn of the wheel scrolls
// The literal is split because a hex escape takes every hex digit that follows, and the "c" of
// "cken" would be read as part of it.
const char* const kNoFiles = "Keine Dateien - Taste dr\x81" "cken!";

// Folds A to Z only; bytes above 127, umlauts among them, compare as they are.
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool lessIgnoringCase(const std::string& a, const std::string& b) {
  const auto key = [](const std::string& s) {
    std::string k;
    for (unsigned char c : s) k.push_back(static_cast<char>(lower(c)));
    return k;
  };
  const std::string ka = key(a), kb = key(b);
  // Names that differ only in case fall back to the exact comparison, so their order is fixed.
  return ka != kb ? ka < kb : a < b;
}

bool globMatch(std::string_view name, std::string_view pattern) {
  // Iterative matching with back-tracking to the last "*".
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(static_cast<unsigned char>(pattern[p])) ==
                                                        lower(static_cast<unsigned char>(name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last "*" takes one more character and matching resumes behind it. For
      // "abab" under "*ab", the first "ab" uses up the pattern too early; the star then grows to
      // "ab" and the second "ab" matches to the end.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool matchesWildcard(std::string_view name, std::string_view pattern) {
  // "README" fails "*.*" here for want of a dot, then passes below, where the pattern is cut to
  // "*".
  if (globMatch(name, pattern)) return true;
  // "NAME.*" takes a name without an extension too, as "*.*" takes all.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return globMatch(name, pattern.substr(0, pattern.size() - 2));
  return false;
}

std::vector<PickEntry> listDirectory(const std::filesystem::path& dir, std::string_view pattern) {
  namespace fs = std::filesystem;
  std::vector<std::string> dirs, files;
  std::error_code ec;
  // An error when opening or advancing ends the loop without an exception, and the names gathered
  // so far are kept.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Names starting with a dot are left out, directories included.
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeEc;
    // The pattern applies to files only, so every directory stays reachable. An entry whose type
    // cannot be read counts as neither and is left out.
    if (it->is_directory(typeEc)) dirs.push_back(name);
    else if (it->is_regular_file(typeEc) && matchesWildcard(name, pattern)) files.push_back(name);
  }
  std::sort(dirs.begin(), dirs.end(), lessIgnoringCase);
  std::sort(files.begin(), files.end(), lessIgnoringCase);
  std::vector<PickEntry> entries;
  std::error_code absEc;
  const fs::path absolute = fs::absolute(dir, absEc);
  if (!absEc && absolute.has_relative_path()) entries.push_back(PickEntry{"..", true});
  // Directories come before files, each group sorted by itself.
  for (std::string& d : dirs) entries.push_back(PickEntry{std::move(d), true});
  for (std::string& f : files) entries.push_back(PickEntry{std::move(f), false});
  return entries;
}

void FilePicker::draw(const std::vector<PickEntry>& entries, int selected, int top) {
  console_.fillAbs(Rect{kListWindow.col1 + 1, kListWindow.row1 + 1, kListWindow.col2 - 1, kListWindow.row2 - 1},
                   Cell{' ', style_.attr});
  for (int i = 0; i < kVisibleRows && top + i < static_cast<int>(entries.size()); ++i) {
    const PickEntry& e = entries[static_cast<std::size_t>(top + i)];
    std::string shown = e.directory ? "[" + e.name + "]" : e.name;
    // A long name is cut to 32 characters, which can drop the closing bracket of a directory.
    shown = " " + shown.substr(0, static_cast<std::size_t>(kNameWidth));
    // Padded to the full inner width so that the highlight bar reaches from frame to frame.
    shown.resize(static_cast<std::size_t>(kNameWidth + 2), ' ');
    console_.writeAbs(kListWindow.col1 + 1, kListWindow.row1 + 1 + i, shown,
                      top + i == selected ? style_.highlightAttr : style_.attr);
  }
  // The directory in the bottom frame line, its end when it is long.
  std::error_code ec;
  std::string where = std::filesystem::current_path(ec).string();
  const std::size_t room = static_cast<std::size_t>(kListWindow.width() - 6);
  // At most 30 characters: a path of 40 becomes "..." and its last 27.
  if (where.size() > room) where = "..." + where.substr(where.size() - room + 3);
  const int frameInner = kListWindow.width() - 2;
  const std::uint8_t line = style_.frame == Frame::Double ? 205 : style_.frame == Frame::Single ? 196 : ' ';
  // Redraws the whole line first, so that a shorter path leaves no rest of a longer one.
  console_.fillAbs(Rect{kListWindow.col1 + 1, kListWindow.row2, kListWindow.col2 - 1, kListWindow.row2},
                   Cell{line, style_.attr});
  const std::string label = " " + where + " ";
  console_.writeAbs(kListWindow.col1 + 1 + (frameInner - static_cast<int>(label.size())) / 2, kListWindow.row2, label,
                    style_.attr);
}

std::optional<Key> FilePicker::click(const MouseEvent& m, int count, int& selected,
                                     int& top) const {
  if (!m.press || !m.within(kListWindow.col1 + 1, kListWindow.row1 + 1, kListWindow.col2 - 1,
                            kListWindow.row2 - 1))
    return std::nullopt;
  if (m.isWheel()) {
    // The view moves; the bar stays on its entry while the entry is in view.
    const int step = m.button == MouseButton::WheelUp ? -kWheelRows : kWheelRows;
    // The view stops at the last full page: with 20 entries top goes no higher than 4, and with 16
    // or fewer it stays 0.
    top = std::clamp(top + step, 0, std::max(count - kVisibleRows, 0));
    // Without this, pick() would scroll back to a bar that had left the view, undoing the wheel.
    selected = std::clamp(selected, top, std::max(top, top + kVisibleRows - 1));
    return std::nullopt;
  }
  if (!m.isLeftPress()) return std::nullopt;
  const int i = top + m.row - (kListWindow.row1 + 1);
  // The click fell on an empty row below the last entry.
  if (i >= count) return std::nullopt;
  // The first press of a double click has already selected the entry, so the second one acts as
  // Enter on it.
  if (i == selected && m.isDoubleClick()) return keys::kEnter;
  selected = i;
  return std::nullopt;
}

std::string FilePicker::pick(std::string_view patternView) {
  const std::string pattern(patternView);
  std::vector<PickEntry> entries = listDirectory(".", pattern);
  // A list with only ".." counts as empty, while subdirectories alone are enough to open it. This
  // is tested only at the start; a directory entered later may show just "..".
  const bool anyChoice = std::any_of(entries.begin(), entries.end(), [](const PickEntry& e) { return e.name != ".."; });
  if (!anyChoice) {
    MessageWindow message(console_);
    message.style() = style_;
    message.show(kNoFiles);
    console_.waitAnyKeyOrClick();
    message.close();
    return kPickCancelled;
  }

  WindowSpec layout;
  layout.outer = kListWindow;
  layout.frame = style_.frame;
  layout.attr = style_.attr;
  layout.shadow = style_.shadow;
  layout.title = " " + pattern + " ";
  console_.openWindow(layout);
  // Hidden only after openWindow() has saved the cursor state, so closeWindow() brings the earlier
  // state back.
  console_.showCursor(false);
  int selected = 0, top = 0;
  std::string result = kPickCancelled;
  for (bool done = false; !done;) {
    const int count = static_cast<int>(entries.size());
    // The keys below move selected without checking its range; it is corrected here before use.
    // With 20 entries, PgDn from 10 gives 26, cut to 19, and top becomes 19 - 16 + 1 = 4.
    selected = std::clamp(selected, 0, std::max(count - 1, 0));
    if (selected < top) top = selected;
    if (selected >= top + kVisibleRows) top = selected - kVisibleRows + 1;
    draw(entries, selected, top);
    const UserEvent input = console_.readEvent();
    std::optional<Key> typed = input.key;
    // An event that already carries a key skips click(), so a right press works as Escape
    // anywhere.
    if (!typed && input.mouse) typed = click(*input.mouse, count, selected, top);
    if (!typed) continue;
    const Key key = *typed;
    if (key == keys::kEscape) {
      done = true;
    } else if (key == keys::kUp) {
      --selected;
    } else if (key == keys::kDown) {
      ++selected;
    } else if (key == keys::kPgUp) {
      selected -= kVisibleRows;
    } else if (key == keys::kPgDn) {
      selected += kVisibleRows;
    } else if (key == keys::kHome) {
      selected = 0;
    } else if (key == keys::kEnd) {
      selected = count - 1;
    } else if (key == keys::kEnter && count > 0) {
      const PickEntry& e = entries[static_cast<std::size_t>(selected)];
      if (!e.directory) {
        // A bare name, to be resolved against the working directory as it stands now, which may
        // differ from the one at the call.
        result = e.name;
        done = true;
      } else {
        std::error_code ec;
        std::filesystem::current_path(e.name, ec);
        if (ec) {
          // The old list and selection stay, since the directory did not change.
          console_.beep();
        } else {
          // Replaces the vector that e refers into, so e must not be used after this.
          entries = listDirectory(".", pattern);
          selected = top = 0;
        }
      }
    } else if (!key.extended && key.code > ' ' && count > 0) {
      // A letter jumps to the next entry starting with it.
      for (int step = 1; step <= count; ++step) {
        // Starts behind the selection and wraps round to it last: with 5 entries and 3 selected it
        // tries 4, 0, 1, 2, 3. Repeating a letter thus cycles through its entries.
        const int i = (selected + step) % count;
        const std::string& name = entries[static_cast<std::size_t>(i)].name;
        if (lower(static_cast<unsigned char>(name[0])) == lower(key.code)) {
          selected = i;
          break;
        }
      }
    }
  }
  console_.closeWindow();
  return result;
}

}  // namespace plattero::toolkit
