#include "app/register_commands.h"

#include "cards/cards_module.h"
#include "print/print_module.h"
#include "shell/app_context.h"

namespace plattero::app {

void registerCommands(shell::AppContext& ctx) {
  // Each layer fills its slots; the commands keep what they share alive.
  // Layers not linked yet keep their no-ops.
  cards::registerCardCommands(ctx);
  print::registerPrintCommands(ctx);
}

}  // namespace plattero::app
