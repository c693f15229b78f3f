// NewCardFile: a card file that does not exist yet, built whole under
// temporary names and given its own names only when it is complete and on
// disk, so that a card file under the user's name is always whole.
//
// Its data file, card index and (empty) mark file are built as
// platform::buildingName() of <base>.DAT, <base>.MUS and <base>.TAG (the
// names the leftover sweep of platform/leftovers.h knows), and renamed to
// <base>.DAT, <base>.TAG and <base>.MUS in that order: a card file exists
// once its index does, and a kill between two renames leaves its data file
// under its name beside the rest, which the leftover sweep completes. Until
// commit() has given it its names, the destructor removes what was built,
// so a command that ends half-way leaves nothing behind.
//
// The caller holds the card file lock of <base> (platform/files.h) for the
// object's lifetime and has made sure that no file of the trio exists. Not
// copyable; the engine must outlive the object.
#pragma once

#include <memory>
#include <string>

#include "storage/card_file.h"
#include "storage/engine.h"

namespace plattero::storage {

class NewCardFile {
 public:
  // `base` is the card file's name, a path without extension.
  NewCardFile(Engine& engine, std::string base);
  ~NewCardFile();
  NewCardFile(const NewCardFile&) = delete;
  NewCardFile& operator=(const NewCardFile&) = delete;

  // Creates the three files under their temporary names (a leftover of an
  // earlier run under them is removed first, never written through); false
  // when the data file cannot be made. A failure to make the card index or
  // the mark file is the engine's fatal path.
  bool create();
  // The data file and card index, and the mark file, to be filled.
  // Requires: create() returned true.
  CardFile& cards() { return *cards_; }
  KeyIndex& marks() { return *marks_; }

  // Commits the three files to disk, closes them and gives them their
  // names, the data file first and the card index last. Returns 0, or the
  // program's error number of a rename that failed (a name taken
  // meanwhile); the renames done are then undone, nothing bears the names,
  // and the destructor removes the files.
  int commit();

 private:
  std::string building(const char* ext) const;
  void removeBuilding() const;

  Engine& engine_;
  std::string base_;
  std::unique_ptr<CardFile> cards_;
  std::unique_ptr<KeyIndex> marks_;
  bool committed_ = false;  // the files have their names
};

}  // namespace plattero::storage
