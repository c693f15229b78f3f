// NewTrio: the three new files of a card file while they are written.
//
// A rebuild writes the new data file, card index and mark file under
// temporary names beside the card file (base + ".DAT.new", ".MUS.new",
// ".TAG.new"), so that until all three are complete the card file stays as
// it was. install() then gives each the permission bits of the file it
// replaces, commits it to the disk and renames it over that file, the data
// file first, and syncs the folder. The caller creates and writes the files
// (through the storage engine) and closes them before install(). An object
// that goes out of scope without a complete install removes the temporary
// files (a failure, a stop on a signal, the engine's fatal path). Not
// copyable.
#pragma once

#include <optional>
#include <string>

namespace plattero::restore {

class NewTrio {
 public:
  // The temporary names of card file `base` (a path without extension).
  explicit NewTrio(const std::string& base);
  ~NewTrio();
  NewTrio(const NewTrio&) = delete;
  NewTrio& operator=(const NewTrio&) = delete;

  const std::string& dataFile() const { return newNames_[0]; }   // base + ".DAT.new"
  const std::string& indexFile() const { return newNames_[1]; }  // base + ".MUS.new"
  const std::string& markFile() const { return newNames_[2]; }   // base + ".TAG.new"

  // Removes whatever has the temporary names (files an earlier run left,
  // or links someone put there), so that they are created afresh.
  void removeFiles();

  // The new data file gets the permission bits of `file`, the file its
  // records come from, instead of those of the data file it replaces.
  void takeDataModeFrom(const std::string& file) { dataModeFrom_ = file; }

  // Removes what has the temporary names and creates the three files empty
  // (never through a link) with the permission bits they will keep (see
  // commit), so that a private card file is never readable by others, not
  // even while it is written. The storage engine's create then takes these
  // files. Returns 0 or the program's error number.
  int create();

  // Gives each new file the permission bits of the file it will replace
  // (the data file's for an index or mark file that is not there; when
  // there is none, the bits it was created with) and commits it to the
  // disk. Returns 0 or the program's error number of the first failure;
  // nothing is replaced then.
  int commit();

  // Renames the three over the card file's files, the data file first (from
  // then on it holds every card, whatever the index files on disk are), and
  // syncs the folder. Returns 0, or the error number of the first rename
  // that failed (the renames before it stay done; the files not renamed are
  // removed). Requires: commit() returned 0.
  int install();

 private:
  // The permission bits of the new file i (see commit); nullopt when no
  // file tells them.
  std::optional<unsigned> modeOf(int i) const;

  std::string names_[3];      // the card file's .DAT, .MUS, .TAG
  std::string newNames_[3];   // their temporary names
  std::string dataModeFrom_;  // the file whose bits the new data file gets
  bool installed_ = false;
};

}  // namespace plattero::restore
