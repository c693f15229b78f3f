// The work card file of the main program: open, flush and close the trio
// <WorkFileName>.DAT / .MUS / .TAG held by the AppContext.
//
// These are the only operations that open and close ctx.WorkCardFile and
// ctx.MarkFile; the start-up, the shut-down, the fatal paths and the card
// file management all go through them.
#pragma once

#include <string>

namespace plattero::shell {

struct AppContext;

// Settles first what interrupted runs left in the current folder (a rename
// a kill split, temporary files; interrupted_runs.h), and takes a card file
// an older version named in small letters for its capital name. Then opens
// the work card file named by ctx.state.WorkFileName, creating the
// data file with the card index when the data file does not exist and the
// mark file when it does not exist; positions CurrentCard on the card of
// LastCardKey or on the first card (an empty card file shows "Plattero 1.00"
// in row 1 and runs the first-card prompt), shows it and counts the marks.
// Returns false, with a message shown and nothing open or changed, when an
// existing data file, card index or mark file cannot be opened or the card
// file cannot be created; the caller must then end the program.
bool OpenWorkCardFile(AppContext& ctx);

// Checks, without creating or changing any file, that the card file `base`
// of the current directory could be opened as the work card file: its
// existing files open for reading and writing without damage the storage
// engine would stop at, no other running program holds it, and its files
// can be created when it has none. Shows why not and answers false.
bool CanOpenWorkCardFile(AppContext& ctx, const std::string& base);

// Makes the card file `base` of the current directory the work card file in
// place of the open one (selecting or creating a card file). The open card
// file is closed only when CanOpenWorkCardFile accepts `base`; when it
// refuses, the open card file stays open and nothing changes. Should the
// open of `base` fail after all, WorkFileName gets its old value and the
// card file that was open is opened again from `previousFolder`, which
// becomes the current directory. Returns true when `base` is open.
// Requires: previousFolder is the folder the open card file was opened in.
bool SwitchWorkCardFile(AppContext& ctx, const std::string& base, const std::string& previousFolder);

// Shows "Die Datenbank wird geschlossen..." on the foot line and closes the
// card file and the mark file (headers and cached pages reach the disk).
// Does nothing when they are not open.
void CloseWorkCardFile(AppContext& ctx);

// Writes the buffered changes of the data file, the card index and the
// mark file to disk (headers, cached pages, fsync), so that the three agree
// on disk; nothing for a file that is not open.
void FlushWorkCardFile(AppContext& ctx);

// With the flush setting on, flushes the work card file when anything was
// written or changed in the cache since its last flush: the shell calls it
// after every command, shortcut keys included, so later commands get it
// without doing anything.
void flushIfChanged(AppContext& ctx);

// Counts the keys of the mark file into ctx.state.MarkedCount, showing
// "Analysiere Markierungen..." on the foot line.
void CountMarks(AppContext& ctx);

// The number of cards in the open card file (0 when none is open).
int cardCount(AppContext& ctx);

// The message shown when the card file cannot be used (for tests).
std::string unusableCardFileText(const std::string& baseName);

}  // namespace plattero::shell
