// Leftovers of interrupted runs: the temporary files the programs make
// under fixed names, which a kill or a power cut leaves behind.
//
// The names, and what keeps a running program's files from being taken:
// - <NAME>.DAT.tmp, <NAME>.MUS.tmp and <NAME>.TAG.tmp (buildingName()): a
//   new card file of "markierte -> Datei", "als kartei Schreiben" or an
//   import while it is built (the card file lock of NAME is held
//   meanwhile); one whose data file has its name already is completed;
// - <NAME>.DA~.tmp, <NAME>.MU~.tmp, <NAME>.TA~.tmp: the backup copies of a
//   card file while they are written (its card file lock is held);
// - PLATTERO.PRO.tmp and <name>.PRN.tmp: the profile and a printer driver
//   while they are replaced (replaceFile holds the temporary file with
//   flock while it writes it);
// - <NAME>.LCK: the lock file of a card file of which no file is left (an
//   import or a new card file that ended before its first file existed).
// Nothing else is ever removed: only regular files of exactly these names,
// never through a link, and only when no running program holds them.
#pragma once

#include <string>
#include <vector>

namespace plattero::platform {

// What the sweep of a folder did.
struct LeftoverSweep {
  std::vector<std::string> removed;  // the files removed, as paths like the folder given
  // New card files whose building had ended after its data file got its
  // name: the mark file and the card index got theirs as well, so the card
  // file is whole.
  std::vector<std::string> completed;
};

// The name a file of a new card file has while it is built: `fileName`
// (NAME.DAT, NAME.MUS, NAME.TAG) + ".tmp".
std::string buildingName(const std::string& fileName);

// Removes the leftovers of interrupted runs from `folder` ("" for the
// current one); see above.
LeftoverSweep removeLeftovers(const std::string& folder);

// Removes the regular file `path` (not a link) when no process holds it
// with flock; true when it was removed.
bool removeUnheldFile(const std::string& path);

}  // namespace plattero::platform
