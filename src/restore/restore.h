// The restore program: rebuilds a card file whose data file is damaged.
//
// It keeps every record of <base>.DAT that still looks like a card, writes
// them into a new, compact data file (the old one stays as <base>.BAK) and
// builds <base>.MUS and <base>.TAG anew; the new files replace the old ones
// only when all three are complete. The program's main() owns the
// Engine (with its fatal presenter registered) and the Platform and hands
// them here together with its console streams; tests drive a whole run
// in-process with string streams and a fake platform.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/terminal_charset.h"
#include "restore/line_screen.h"

namespace plattero::platform {
class Platform;
}
namespace plattero::storage {
class Engine;
}

namespace plattero::restore {

// The card file a typed name selects: cut to 79 characters, then its
// extension removed (scanning from the end, a full stop met before a "\" or
// "/" ends the name there). "PLATTERO.DAT", "PLATTERO." and "PLATTERO" all
// give "PLATTERO".
std::string cardFileBase(std::string_view typedName);

// The card file to rebuild for a base name: the base itself when its data
// file exists, else the base with its name (not its folder) in capitals
// when that one exists (the main program takes card file names in
// capitals), else the only card file whose name differs from it in letter
// case only (an older version's name), else the base unchanged.
std::string existingCardFileBase(const std::string& base);

// How the run talks to its console.
struct Console {
  std::istream& in;    // the line with the name is read from here
  std::ostream& out;   // every message goes here, in `charset`
  bool terminal;       // out is a terminal: colours and cursor moves as escape sequences
  bool echo = false;   // the typed line, with its line end, already shows on out
  std::function<void()> onNameRead = {};  // called once the name has been read
  LineScreen* shown = nullptr;  // when set, records what the output shows on the terminal
  // The character set of the output and of the typed name (the locale's).
  platform::TerminalCharset charset = platform::TerminalCharset::Utf8;
  // Asked between the records of the long passes: true when a signal asked
  // the run to stop (it then stops while the card file is as it was).
  std::function<bool()> stopRequested = {};
};

// The exit statuses of the restore program.
inline constexpr int kRestored = 0;     // the card file is rebuilt
inline constexpr int kNotRestored = 1;  // nothing was restored: an error message, end of
                                        // input or a signal, the engine's error window

// Runs the restore program once: banner and warnings, the name, the checks,
// the rebuild and the final notes. End of input at the name prompt ends the
// run before anything changed. An engine failure ends the run through the
// engine's fatal path; the ProgramExit is caught here. Every way out before
// the new files are complete leaves the card file as it was (see
// interrupted_restore.h for a run that is killed). Returns the exit status:
// kRestored, or kNotRestored.
int runRestore(storage::Engine& engine, platform::Platform& platform, Console& console);

}  // namespace plattero::restore
