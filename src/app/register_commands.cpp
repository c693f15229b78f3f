#include "app/register_commands.h"

#include "cards/cards_module.h"
#include "editor/calendar.h"
#include "print/print_module.h"
#include "shell/app_context.h"
#include "shell/setup_menu.h"

namespace plattero::app {

void registerCommands(shell::AppContext& ctx) {
  // Each layer fills its slots; the commands keep what they share alive.
  // Layers not linked yet keep their no-ops.
  shell::registerShellCommands(ctx);
  ctx.commands.calendar = [](shell::AppContext& app) { editor::ShowCalendar(app); };
  cards::registerCardCommands(ctx);
  print::registerPrintCommands(ctx);
}

}  // namespace plattero::app
