/*
 * Turns a menu position into a help topic and opens the viewer on it in the current settings.
 */
#include "shell/help.h"

#include "platform/files.h"
#include "shell/app_context.h"
#include "toolkit/help_viewer.h"

namespace plattero::shell {

void showHelp(AppContext& ctx, int menu, int item) {
  toolkit::HelpStyle style;
  const ColourPair& help = ctx.settings.help;
  style.attr = toolkit::makeAttr(help.fg, ctx.monochrome() ? 0 : help.bg);
  style.shadow = ctx.settings.shadow;
  // When no file is found, the viewer is still called, with an empty name.
  const std::string file = platform::findDataFile(kHelpFileName).value_or(std::string());
  toolkit::showHelp(ctx.console, file, toolkit::helpTopicKey(menu, item), style);
}

}  // namespace plattero::shell
