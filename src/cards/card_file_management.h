// Card file management: the commands that work on whole card files — choose
// another card file, create one, look at the folder, delete and rename card
// files, load the cards of another card file into the open one, and write
// the marked cards or the current card into a new card file.
//
// All of them work on the AppContext: its open work card file, the shell
// state and the standard dialogs with the directory pick list. No step can
// lose a card: another card file is opened only after it has been found
// usable, names are never reused or replaced, a new card file appears under
// its name only when it is complete, and a merge first copies the open card
// file to its backup names. The pick list may change the current folder;
// every command but the selection of a card file puts the folder back.
#pragma once

#include <string>

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

// F3, "Auswählen": picks a card file ("*.MUS") and opens it in place of the
// open one. Escape closes and reopens the open card file.
void selectCardFile(shell::AppContext& ctx);
// "Neue Datei anlegen": asks for a name (in capitals) and opens the new,
// empty card file, which asks for its first card.
void newCardFile(shell::AppContext& ctx);
// "Directory": the pick list of every file, for looking only.
void showDirectory(shell::AppContext& ctx);
// "Löschen": picks a card file and deletes its three files after a yes and
// the Tab key; never the open card file.
void deleteCardFile(shell::AppContext& ctx);
// "Umbenennen": renames the open card file's three files to a new, unused
// name and opens it under that name.
void renameCardFile(shell::AppContext& ctx);
// "Hinzuladen": adds every card of a picked card file whose MatchCode is new
// here, marking those marked there; the other card file is only read, and
// its lock is held as a reader's the whole time.
void mergeCardFile(shell::AppContext& ctx);
// "markierte -> Datei": writes copies of the marked cards, unmarked, into a
// new card file.
void writeMarkedToFile(shell::AppContext& ctx);
// "als kartei Schreiben": writes a copy of the current card into a new card
// file.
void writeCardToFile(shell::AppContext& ctx);

// How the backup copy of the open card file went.
enum class BackupOutcome {
  Made,     // the copies hold the card file as it is now
  Skipped,  // too little free space: the user was told, older copies stay
  Failed,   // a copy could not be written: the user was told
};

// Before a change to many cards: writes the open card file's buffered
// changes to disk and copies its three files to <base>.DA~, <base>.MU~ and
// <base>.TA~ beside it, replacing older copies. Skipped with a message when
// the free space is less than the copies need plus 10 kilobytes.
BackupOutcome backupWorkCardFile(shell::AppContext& ctx);

// The base name of a card file chosen in the pick list (`chosen`, a name
// with its extension in the current directory): the name before the last
// full stop, as the file system has it. False, with a message, when it
// cannot name a card file: longer than 8 characters, control characters,
// or `base` + ".MUS" is not the chosen file.
bool pickedCardFileBase(shell::AppContext& ctx, const std::string& chosen, std::string& base);

// Fills the card file management slots of ctx.commands.
void registerCardFileCommands(shell::AppContext& ctx);

}  // namespace plattero::cards
