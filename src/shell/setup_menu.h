// The Setup menu (menu 6): colours, switches, printer driver, card size and
// the information boxes, and the registration of the shell's own commands.
//
// Every item takes effect at once; the settings reach the profile only at
// the normal end of the program. The state markers and the texts of the
// entries are rewritten by refreshStatus before the menu is shown again.
#pragma once

namespace plattero::shell {

struct AppContext;

// Runs item 1 to 14 of the Setup menu; other numbers do nothing.
//  1-5  colour pickers: pull-down menu, desktop, foot line, help, messages
//  6-10 switches: shadow, clock, screen saver, key click, data cache
//  11   "Drucker": choose the printer driver; 12 "Steuercodes": edit it
//  13   card size (20 to 99); 14 the about box, then the information box
void setupCommand(AppContext& ctx, int item);

// Fills the command slots of the shell's own commands: reading and writing
// the profile, the Setup menu and the help viewer.
void registerShellCommands(AppContext& ctx);

}  // namespace plattero::shell
