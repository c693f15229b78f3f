// FilePicker: the directory pick list.
//
// Lists the files of the current directory that match a wildcard ("*" and
// "?", letter case ignored; "NAME.*" also matches a name without a dot),
// together with the directories to change into (shown as "[NAME]", "[..]"
// to go up), in a framed scrolling list. Enter on a directory makes it the
// process's current directory and lists it; Enter on a file returns its name
// with its extension; Escape returns the single character 27. When the first
// listing finds neither a matching file nor a directory below, the picker
// shows "Keine Dateien - Taste drücken!", waits for a key (or a click) and
// returns 27. The mouse works as in the card lists: a click on an entry
// puts the bar there, a second click on it within the double-click time is
// Enter, the wheel scrolls by three entries.
// Names are shown and returned byte for byte as the file system holds them;
// hidden entries (starting with ".") are not listed. The shell owns one
// FilePicker for the run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/key.h"
#include "toolkit/message_window.h"
#include "toolkit/mouse.h"

namespace plattero::toolkit {

class Console;

// The answer of a cancelled pick list.
inline const std::string kPickCancelled(1, '\x1b');

// True when `name` matches `pattern` ("*" any run, "?" one character,
// letter case ignored).
bool matchesWildcard(std::string_view name, std::string_view pattern);

// One line of the list.
struct PickEntry {
  std::string name;        // as the file system holds it; ".." to go up
  bool directory = false;
};

// The entries of `dir`: "..", unless `dir` is the root, then the
// directories, then the files matching `pattern`, each group sorted by name
// with letter case ignored. An unreadable directory lists no entries.
std::vector<PickEntry> listDirectory(const std::filesystem::path& dir, std::string_view pattern);

class FilePicker {
 public:
  explicit FilePicker(Console& console) : console_(console) {}

  // Frame, shadow and colours (the message colours in the program).
  DialogStyle& style() { return style_; }

  // Runs the pick list for `pattern` in the current directory; returns the
  // chosen file name or kPickCancelled. The current directory stays where
  // the user changed to.
  std::string pick(std::string_view pattern);

 private:
  void draw(const std::vector<PickEntry>& entries, int selected, int top);
  // A mouse event on the list of `count` entries: moves the bar or the
  // view, or returns the key it stands for (Enter for a double click).
  std::optional<Key> click(const MouseEvent& event, int count, int& selected, int& top) const;

  Console& console_;
  DialogStyle style_;
};

}  // namespace plattero::toolkit
