// registerCommands: fills the command registry of a new AppContext with the
// commands of every layer linked into the program.
//
// This is the one place that names every module; everything
// else reaches them through ctx.commands. Commands that no layer provides
// yet keep their no-op defaults.
#pragma once

namespace plattero::shell {
struct AppContext;
}

namespace plattero::app {

// Registers the commands of the card, editor, print and profile layers.
void registerCommands(shell::AppContext& ctx);

}  // namespace plattero::app
