// F1 in the menu: the help topic of the highlighted menu or item.
#pragma once

namespace plattero::shell {

struct AppContext;

// The name of the help file the program ships.
inline constexpr const char* kHelpFileName = "PLATTERO.HLP";

// Shows the help topic of menu `menu` and item `item` (0: the menu title)
// from PLATTERO.HLP, found in the current directory first, then beside the
// program (or in its installed data folder), in the help colours (a black
// background on a display without colours) with the shadow switch.
void showHelp(AppContext& ctx, int menu, int item);

}  // namespace plattero::shell
