// ShellState: the run-time state of the main program's shell.
//
// One instance lives in the AppContext for the whole run; the other layers
// read and write its fields, none keeps a copy. The field names are those
// the whole program uses for them.
#pragma once

#include <cstdint>
#include <string>

#include "storage/card_record.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {

struct ShellState {
  bool QuitRequested = false;      // set by Exit and Alt-X; ends the main loop
  // The exit status of the end that QuitRequested leads to: 0, or
  // platform::kExitUnusableCardFile when the run ends because no card file
  // could be opened any more.
  int endStatus = 0;
  // The MenuPick: currentMenu 1 to 8 (initially 1) and currentItem 0 to 17
  // (initially 0 = no menu pulled down); kept between loop turns.
  toolkit::MenuPick menuPick{};
  std::uint8_t screenRows = 25;    // text rows of the screen at start
  bool wasTall = false;            // the screen had more than 25 rows at start
  std::string WorkFileName = "PLATTERO";  // base name of the open card file, at most 8
  storage::CardRecord CurrentCard{};      // the card shown in the card form
  storage::CardRecord SpareCard{};        // the card deleted last (restoreCard)
  std::uint32_t MarkedCount = 0;   // marked cards of the open card file (32 bits: more than 65,535 may be marked)
  std::string LastCardKey;         // MatchCode to show first, at most 58
  bool calendarActive = false;     // the calendar is on screen
  bool clockInstalled = false;     // the ClockDisplay runs in the key reader
  bool ctrlBreakCheck = false;     // Ctrl-Break never interrupts the program
  // The date or time last written into columns 73-80 of row 1; the key
  // reader puts it back whenever the menu bar has painted over it.
  std::string cornerText;
};

}  // namespace plattero::shell
