// Before a card file is opened: what interrupted runs left in the current
// folder is settled, and the work card file is looked for under its name in
// any letter case.
//
// A kill or a power cut can stop a rename half-way (the intent file of
// platform/card_file_rename.h tells) and leave temporary files behind
// (platform/leftovers.h); a card file an older version named in small
// letters is found under its capital name (platform/card_file_names.h).
// OpenWorkCardFile runs these steps, in this order, before it takes the
// card file's lock.
#pragma once

namespace plattero::shell {

struct AppContext;

// Finishes or undoes every rename of the current folder that a killed run
// left half-done and tells the user what became of each. When
// ctx.state.WorkFileName is the old name of a rename now finished, it
// becomes the new name.
void finishInterruptedRenames(AppContext& ctx);

// Removes what interrupted runs of the programs left in the current folder
// (temporary files, lock files of card files that are gone), silently; a
// new card file whose building had ended just before its index got its
// name is completed, and the user is told.
void removeLeftovers(AppContext& ctx);

// When no file of ctx.state.WorkFileName's trio exists, the card file an
// older version left under that name in other letter case becomes the work
// card file. Several such card files are refused with a message (false):
// a new, empty card file would hide them all; so are files of the card file
// whose extensions are not in capitals ("platten.dat"), which cannot be
// opened under their names.
bool findWorkCardFile(AppContext& ctx);

}  // namespace plattero::shell
