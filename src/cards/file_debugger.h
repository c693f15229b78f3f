// The file debugger: checks the open card file's card index against its
// data file and lets the user repair what it finds, from inside the program.
//
// It is on no menu: a card list left with "~" starts it, and it then wants
// the debug access sequence (three keys, read one at a time) before it shows
// anything. A key pass offers to remove each key whose record is missing,
// free or holds another card; a record pass offers, for each card no key
// reaches, to free it, to enter its key, to keep it as it is, or to enter
// this and every later one. The detection itself is in card_file_check.h.
// Before the first change the card file is copied to its backup names
// (card_file_management.h); keys removed and records freed lose their marks.
#pragma once

#include <array>

#include "toolkit/key.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

// The access sequence when PLATTERO_DEBUGKEYS does not set another.
inline constexpr char kDefaultDebugKeys[] = "DBG";

// The access sequence for a setting (the value of PLATTERO_DEBUGKEYS, or
// nullptr when it is not set): its three characters when it holds exactly
// three printable ones (32 to 126), else the default. Letter case counts.
std::array<toolkit::Key, 3> debugAccessSequence(const char* setting);

// Runs the debugger on the open work card file: the access sequence (a key
// that differs returns at once, without a trace and without reading the
// rest), the confirmation, the key pass, the record pass and the end
// message; CurrentCard is the card it was before, read again, or the first
// card when that one is gone. The passes never read the keyboard.
void RunFileDebugger(shell::AppContext& ctx);

}  // namespace plattero::cards
