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

// The entries of the folder of `base` that are files of its trio in any
// letter case but with an extension not in capitals ("platten.dat",
// "PLATTEN.Mus", as a copy from another system may name them), as paths
// like `base`, in name order. The programs open only the extensions in
// capitals, so such a card file cannot be opened under these names; it
// must not be hidden behind a new one either.
std::vector<std::string> trioFilesWithOtherExtensions(const std::string& base);

// Where card file `base` is found.
struct FoundCardFile {
  std::string base;  // the path to open: `base`, or the one other-case card file
  // Several card files differ from `base` in letter case only and none of
  // `base`'s own files exists: none of them is chosen (`base` stays), the
  // caller must refuse, since a new card file would hide them all.
  std::vector<std::string> ambiguous;
  // No card file of the name is there in any letter case, but files of it
  // whose extensions are not in capitals are (trioFilesWithOtherExtensions):
  // the caller must refuse and name them, since a new card file would hide
  // the cards they hold.
  std::vector<std::string> otherExtensions;
};

// `base` when any file of its trio (.DAT, .MUS, .TAG) exists; otherwise the
// only card file whose name differs from it in letter case only; otherwise
// `base` (with `otherExtensions` filled where such files are there).
FoundCardFile findCardFile(const std::string& base);

}  // namespace plattero::platform
