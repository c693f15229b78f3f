#include "shell/register_commands.h"

#include "cards/cards_module.h"
#include "shell/app_context.h"

namespace plattero::shell {

void registerCommands(AppContext& ctx) {
  // The layers that exist register here; the others keep their no-ops.
  cards::registerCardCommands(ctx);
}

}  // namespace plattero::shell
