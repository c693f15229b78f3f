// Recovery of a card file that was not closed: the start-up step between
// taking the card file's lock and opening it.
//
// While a card file is open, its lock file <base>.LCK says so; a clean close
// removes it. A start that finds it left by a process that has ended (a
// kill, a crash, a power cut) knows that the card index and the mark file
// may lag behind the data file, whose records reach the disk at once. This
// step tells the user, keeps copies of the three files (<base>.DA~, .MU~,
// .TA~), rebuilds the card index and the mark file from the data file with
// the restore program's own code, shows its progress on the foot line and
// the number of cards found. Nothing is written before the user has
// answered the message and the free space is known to suffice.
#pragma once

#include <string>

namespace plattero::shell {

struct AppContext;

// What the start found of a restore that was interrupted.
enum class RestoreLeftover {
  None,     // nothing: the start goes on as it would
  Rebuild,  // plattero-restore was stopped with the data file whole: told;
            // the card file is rebuilt from it (as after a kill)
  Refused,  // an earlier version of it left a short data file: told, naming
            // <base>.BAK, which holds the cards; the card file stays closed
};

// The start-up check for an interrupted run of plattero-restore, between
// taking the card file's lock and opening it: looks for its marker, and,
// when `staleLock`, for a data file it left short (see
// restore/interrupted_restore.h), and tells the user what was found.
// Writes nothing.
RestoreLeftover checkInterruptedRestore(AppContext& ctx, const std::string& base, bool staleLock);

// After a rebuild of card file `base` from its whole data file: the marker
// of an interrupted restore goes (the .BAK stays).
void forgetInterruptedRestore(const std::string& base);

// Runs the recovery of card file `base` (a path without extension). Returns
// true when the card file was rebuilt and can be opened; false, after a
// message that tells the user to run plattero-restore, when the rebuild
// could not run (too little space, a copy or the rebuild failed): the card
// file is then as it was and must not be opened.
// Requires: the card file is not open; its lock is held by this program.
bool recoverUnclosedCardFile(AppContext& ctx, const std::string& base);

}  // namespace plattero::shell
