// Interrupted restores: what a run of the restore program that did not come
// to its end leaves of a card file, and how either program finds it.
//
// While the restore program changes a card file it keeps a marker file
// <base>.RST beside it (with the card file's lock held): it is made, synced,
// before the first change and removed after the last. The restore program
// builds the new files under temporary names and renames them into place
// only when they are complete, so a run of this version that was stopped
// leaves a complete data file; the marker tells the next start that the
// card index and the mark file may not belong to it, and that <base>.BAK is
// to be kept.
//
// An earlier version renamed the data file to <base>.BAK first and then
// wrote the new one in its place: killed, it left a short data file and
// its lock file, but no marker. Such a data file is told apart by what it
// holds: its records are exactly the first usable records of <base>.BAK,
// fewer than all, and the card index has not been written since the
// backup got its name (that version replaced it only after the last
// record).
#pragma once

#include <cstdint>
#include <string>

namespace plattero::restore {

// The name of the marker of a running restore: base + ".RST".
std::string restoreMarkerName(const std::string& base);

// Makes the marker of card file `base` (never through a link) and syncs it
// with its folder. Returns 0 or the program's error number.
int markRestoreRunning(const std::string& base);

// Removes the marker of card file `base` (nothing when there is none) and
// a second name of the data file the run made for its backup and had not
// yet renamed (see backupLinkName).
void clearRestoreMarker(const std::string& base);

// The name under which the restore program makes the second name of the
// data file that then replaces the backup `bak` in one rename: bak + ".new".
std::string backupLinkName(const std::string& bak);

// What an interrupted restore left of a card file.
struct InterruptedRestore {
  enum class Kind {
    None,           // nothing: no marker, no short data file
    Marked,         // the marker: this version's run stopped; the data file is whole
    ShortDataFile,  // an earlier version's run stopped: the data file holds only
                    // the first `dataCards` of the `backupCards` cards of <base>.BAK
  };
  Kind kind = Kind::None;
  std::int64_t dataCards = 0;
  std::int64_t backupCards = 0;
};

// Looks for what an interrupted restore left of card file `base` (a path
// without extension). The data file is compared with <base>.BAK only when
// `staleLock` (the lock file of a run that did not end was there), as only
// then can it be such a leftover; a missing data file beside a backup with
// cards counts as holding none of them. Reads, never writes.
InterruptedRestore findInterruptedRestore(const std::string& base, bool staleLock);

}  // namespace plattero::restore
