// Helpers of the card layer for the shell's pull-down menu, which may be
// absent (tests that run commands without a menu).
#pragma once

#include <functional>

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

// Runs fn with a pulled-down menu hidden; the menu is pulled down again
// afterwards if it was. Without a menu, just runs fn.
void withMenuHidden(shell::AppContext& ctx, const std::function<void()>& fn);

// Closes a pulled-down menu and leaves it closed; nothing without a menu.
void closePulledMenu(shell::AppContext& ctx);

}  // namespace plattero::cards
