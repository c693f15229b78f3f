// registerCommands: fills the command registry of a new AppContext with the
// commands of every layer linked into the program.
//
// This is the one place where the shell names the later layers; everything
// else reaches them through ctx.commands. Commands that no layer provides
// yet keep their no-op defaults.
#pragma once

namespace plattero::shell {

struct AppContext;

// Registers the commands of the card, editor, print and profile layers.
void registerCommands(AppContext& ctx);

}  // namespace plattero::shell
