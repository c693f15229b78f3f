/*
 * Passes calls on to the pull-down menu when the context has one; without it fn still runs, called
 * directly.
 */
#include "cards/menu_access.h"

#include "shell/app_context.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::cards {

void withMenuHidden(shell::AppContext& ctx, const std::function<void()>& fn) {
  if (ctx.menu) {
    ctx.menu->hideAround(fn);
  } else {
    fn();
  }
}

void closePulledMenu(shell::AppContext& ctx) {
  if (ctx.menu) ctx.menu->closePulledMenu();
}

}  // namespace plattero::cards
