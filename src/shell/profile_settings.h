// ProfileSettings: the user's settings — colours, switches, printer driver,
// card size, work file and last card — with their built-in defaults.
//
// One instance lives in the AppContext for the whole run. It starts with the
// defaults below, is replaced field by field by the profile reader, then
// overridden by the colour switches of the command line and changed by the
// Setup menu. Only the normal end of the program writes it back.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/screen.h"

namespace plattero::shell {

// A foreground/background pair of text-attribute colours (0 to 15 each).
struct ColourPair {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  constexpr std::uint8_t attr() const { return toolkit::makeAttr(fg, bg); }
  constexpr bool operator==(const ColourPair&) const = default;
};

struct ProfileSettings {
  std::string workFileName = "PLATTERO";  // ".WORKFILE:", at most 8 characters
  std::string printerDriverName;          // ".DRUCKER :", empty: no driver (LPT1)
  std::string lastCardKey;                // ".CARDKEY :", at most 58 characters
  std::uint8_t backgroundChar = 176;      // desktop fill character
  ColourPair background{15, 7};           // desktop
  ColourPair pulldown{0, 7};              // menu bar and pulled-down menus
  ColourPair footLine{0, 7};              // MessageLine and SearchChoiceBar
  ColourPair help{15, 3};                 // help viewer
  ColourPair messages{15, 3};             // message boxes and dialogs
  std::uint8_t cardSize = 24;             // printer lines per card, minus one
  bool clock = false;                     // ClockDisplay instead of the date
  bool shadow = true;                     // windows cast a shadow
  bool screenSaver = true;                // saver starts after 60 s idle
  bool keyClick = false;                  // KeyClick on
  bool flush = false;                     // flush after every menu return
  // ".MAUS:", 1: the mouse acts where the pointer is; 0: as the DOS program
  // (movement as arrow keys, the buttons Enter and Escape). A profile
  // without the key (every older one) reads as 1.
  bool mousePointer = true;

  // Part of the colour scheme but never stored in the profile.
  std::uint8_t highlight = 4;             // hot-key letters, selected entries
  ColourPair inputField{0, 7};            // input fields
  ColourPair cardForm{7, 1};              // card form window (7 on 0 with /MONO)
};

// The built-in scheme of /COLOR.
void applyColourScheme(ProfileSettings& settings);
// The monochrome scheme of /MONO.
void applyMonoScheme(ProfileSettings& settings);

}  // namespace plattero::shell
