// The menu tree of the main program: every menu and item as stored.
//
// The texts are code page 437, blanks included; the hot key of each entry is
// its first capital letter. The Setup entries 6 to 11 and 13 are rewritten
// by refreshStatus while the program runs.
#pragma once

#include "toolkit/pulldown_menu.h"

namespace plattero::shell {

// Menu numbers of the bar, from the left.
inline constexpr int kMenuFile = 1;       // "Datei"
inline constexpr int kMenuCard = 2;       // "Karte"
inline constexpr int kMenuSearch = 3;     // "suchFunktionen"
inline constexpr int kMenuMark = 4;       // "Markieren"
inline constexpr int kMenuPrint = 5;      // "Ausdrucken"
inline constexpr int kMenuSetup = 6;      // "Setup"

// The whole definition, ended by "\\".
toolkit::MenuDefinition buildMenuDefinition();

}  // namespace plattero::shell
