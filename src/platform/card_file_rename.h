// Renaming a card file so that no kill can leave it split over two names.
//
// A rename moves up to three files (.DAT, .TAG, .MUS). Before the first one
// moves, the renaming program writes the intent file <old>.REN beside them,
// naming the old and the new name; it removes it after the last move. A
// later start that finds an intent file finishes that rename (or, when it
// cannot, puts the files back under the old name), so the card file is
// whole under one name again before anything opens it.
//
// While it renames, the renaming program holds the card file locks
// (files.h) of both names; the recovery takes both as well, so a rename
// that is still running is never touched. All names are paths without
// extension in one folder; only the name part is written into the intent
// file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plattero::platform {

// The intent file of a rename of card file `from`: from + ".REN".
std::string renameIntentName(const std::string& from);

// Writes the intent file of the rename `from` -> `to` (created afresh,
// never through a link, synced with its folder). Returns 0 or the program's
// error number; an intent file already there gives kErrorTargetExists.
// Requires: the locks of both names are held by the caller.
int writeRenameIntent(const std::string& from, const std::string& to);

// Removes the intent file of a rename of `from` once its files have moved
// (or moved back) and the locks are released.
void removeRenameIntent(const std::string& from);

// Renames the trio `from` to `to` without replacing any file: the data
// file, the mark file when there is one, the card index last (a card file
// exists once its index does). A rename that fails undoes the ones done, so
// the trio is never split. Returns 0 or the error number of the failed
// rename; `undoFailed` tells that the undo failed as well.
int moveCardFileTrio(const std::string& from, const std::string& to, bool& undoFailed);

// A rename an intent file names: the old and the new name, as paths.
struct RenameIntent {
  std::string from;
  std::string to;
};

// The rename, begun and not finished (its intent file is there), of which
// the card file `base` (a path without extension) is the old or the new
// name, in any letter case; nullopt when there is none. Its files may be
// split over both names: a program that cannot finish the rename itself
// must not take the card file as missing, incomplete or new.
std::optional<RenameIntent> pendingRename(const std::string& base);

// What became of a rename that an interrupted run left unfinished.
struct InterruptedRename {
  enum class Outcome {
    Finished,  // every file of the card file is under the new name now
    Undone,    // every file is under the old name (again)
    Clash,     // a file exists under both names: nothing was moved
    Failed,    // a move failed and could not be undone: the files are split
    Busy,      // a running program holds one of the names: left to it
  };
  std::string from;  // the old name, a path like the folder given
  std::string to;    // the new name
  Outcome outcome = Outcome::Busy;
  int error = 0;     // the error number of a failed move
};

// Finds the intent files in `folder` ("" for the current one) and settles
// each rename as far as it can: finished when some files had moved, undone
// when none had, left as it is when files of both names would clash or a
// program holds one of the names. The intent file goes once the trio is
// whole under one name; lock files the interrupted run left go with it. An
// intent file this program did not write (its text is not the one it
// writes) is left alone and not reported.
std::vector<InterruptedRename> finishInterruptedRenames(const std::string& folder);

}  // namespace plattero::platform
