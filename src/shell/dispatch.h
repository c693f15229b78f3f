// The CommandHook and dispatchPick: how keys and menu picks reach the
// commands.
//
// The hook runs inside runMenu for every key before the menu interprets it;
// shortcut keys run their command at once (F3 and Alt-X end the menu run).
// dispatchPick runs the command of a chosen item with the rules that guard
// it (closing the menu first, requiring marks, asking the printer, showing
// the card afterwards). Both reach the commands through ctx.commands.
#pragma once

#include <iosfwd>

#include "toolkit/key.h"
#include "toolkit/mouse.h"

namespace plattero::shell {

struct AppContext;

// Builds ctx.menuDefinition and ctx.menu (bar in row 1 from column 1, one
// blank between titles, Escape on the idle bar keeps running, shadow and
// colours from the settings, key hook = commandHook); `errors` receives a
// "PullDown-Error " line for a broken definition and must outlive the menu.
void configureMenu(AppContext& ctx, std::ostream& errors);
// Gives the menu the pull-down colours and the shadow switch of the settings.
void applyMenuSettings(AppContext& ctx);

// The CommandHook: one key, the current menu and item (0: none pulled down).
void commandHook(AppContext& ctx, toolkit::Key key, int menu, int item);
// The menu's click hook, for clicks off the menu: a click on "F1:Hilfe",
// "F2:Editieren", "F4:Neu", "F8:Löschen" or "F10:Liste" of the foot line
// does what the key does; with no menu pulled down, a double click on a
// field of the card form starts editing the card there. True when the
// click acted.
bool clickHook(AppContext& ctx, const toolkit::MouseEvent& event, int menu, int item);

// Runs the command of a chosen item.
void dispatchPick(AppContext& ctx, int menu, int item);

}  // namespace plattero::shell
