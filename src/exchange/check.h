// The consistency check of a card file, straight from the bytes of its
// three files and without changing anything.
//
// It makes the checks the file debugger makes (keys whose record is missing,
// free or holds another card; records that no key reaches) and those the
// storage engine makes when it opens and reads a file (record and page
// lengths, file sizes, free lists, the shape of the index trees), and it
// checks the mark file against the card index and the cards' mark fields.
// Damage is a finding, never a stop: the files are read with plain reads,
// opened read-only, and every number taken from them is checked before it
// is used.
#pragma once

#include <string>
#include <vector>

namespace plattero::exchange {

struct CheckReport {
  bool readable = true;               // false: the card file cannot be read at all
  std::string unreadable;             // why, when not readable (code page 437)
  std::vector<std::string> findings;  // one line each (code page 437), in file order
  int cards = 0;                      // keys of the card index
  int marked = 0;                     // keys of the mark file
};

// Checks the card file `base` (a path without extension: base.DAT, .MUS,
// .TAG). Opens nothing for writing.
CheckReport checkCardFile(const std::string& base);

}  // namespace plattero::exchange
