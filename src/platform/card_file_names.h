// Card file names on disk: the letter case of the names, and how a card
// file is found under the name the programs give it.
//
// Every name the programs give a card file is in capitals. Older versions
// kept a name as it was typed, so a folder may hold a card file under a
// name in small letters ("platten.DAT", ".MUS", ".TAG"); it is found under
// its capital name as long as no file of that capital name exists, so that
// no program ever creates a new, empty card file in front of it.
//
// The functions work on paths without extension ("folder/NAME" or "NAME");
// only the name part is compared or changed, never the folder.
#pragma once

#include <string>
#include <vector>

namespace plattero::platform {

// `base` with the letters a-z of its name part turned into capitals.
std::string upperCaseName(const std::string& base);

// The card files in the folder of `base` whose names differ from its name
// in letter case only (a .DAT or a .MUS under that name exists), as paths
// like `base`, in name order. `base` itself is never among them.
std::vector<std::string> cardFilesDifferingInCase(const std::string& base);

// Where card file `base` is found.
struct FoundCardFile {
  std::string base;  // the path to open: `base`, or the one other-case card file
  // Several card files differ from `base` in letter case only and none of
  // `base`'s own files exists: none of them is chosen (`base` stays), the
  // caller must refuse, since a new card file would hide them all.
  std::vector<std::string> ambiguous;
};

// `base` when any file of its trio (.DAT, .MUS, .TAG) exists; otherwise the
// only card file whose name differs from it in letter case only; otherwise
// `base`.
FoundCardFile findCardFile(const std::string& base);

}  // namespace plattero::platform
