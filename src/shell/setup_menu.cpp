#include "shell/setup_menu.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/app_context.h"
#include "shell/dispatch.h"
#include "shell/help.h"
#include "shell/profile.h"
#include "shell/shell_services.h"
#include "toolkit/console.h"
#include "toolkit/pulldown_menu.h"
#include "toolkit/strings.h"

namespace plattero::shell {
namespace {

constexpr int kMinCardSize = 20;
constexpr int kMaxCardSize = 255;  // the byte the profile keeps it in
constexpr std::size_t kDriverNameLength = 8;

void closeMenu(AppContext& ctx) {
  if (ctx.menu && ctx.menu->isPulled()) ctx.menu->closePulledMenu();
}

// The bar in the pull-down colours of the settings, while a picker is open
// above the pulled-down menu.
void redrawBarColours(AppContext& ctx) {
  applyMenuSettings(ctx);
  if (ctx.menu) ctx.menu->redrawTitles();
}

// The foot line in its colours, with the text it shows.
void redrawFootLine(AppContext& ctx) {
  // show() paints with the attribute MessageLine holds, so the new colours must be handed over
  // before the text is shown again.
  ctx.dialogs.applyColours(ctx.settings, ctx.monochrome());
  ctx.dialogs.messageLine.show(ctx.dialogs.messageLine.text());
}

void pickPullDown(AppContext& ctx) {
  ProfileSettings& s = ctx.settings;
  // The picker writes each step straight into the settings and then calls the lambda, so the bar
  // follows every change.
  ctx.dialogs.colourPicker.pick("Pulldownmen\x81", s.pulldown.fg, s.pulldown.bg,
                                [&ctx] { redrawBarColours(ctx); });
  applyMenuSettings(ctx);
  closeMenu(ctx);
  if (ctx.menu) ctx.menu->redrawBar();
}

void pickBackground(AppContext& ctx) {
  ProfileSettings& s = ctx.settings;
  // No callback is passed here: until the picker closes, a new desktop colour shows only in its
  // sample text.
  ctx.dialogs.colourPicker.pick("Hintergrund", s.background.fg, s.background.bg);
  // The card form lies on the desktop: it is closed, the desktop painted
  // and the form opened again, so no window is left under another.
  closeMenu(ctx);
  ctx.commands.closeCardForm(ctx);
  paintBackground(ctx);
  ctx.commands.drawCardForm(ctx);
}

void pickFootLine(AppContext& ctx) {
  ProfileSettings& s = ctx.settings;
  ctx.dialogs.colourPicker.pick("Fu\xE1zeile", s.footLine.fg, s.footLine.bg,
                                [&ctx] { redrawFootLine(ctx); });
  redrawFootLine(ctx);
}

void pickHelp(AppContext& ctx) {
  ProfileSettings& s = ctx.settings;
  ctx.dialogs.colourPicker.pick("Online-Hilfe", s.help.fg, s.help.bg);
}

void pickMessages(AppContext& ctx) {
  ProfileSettings& s = ctx.settings;
  ctx.dialogs.colourPicker.pick("Nachrichten", s.messages.fg, s.messages.bg);
  // The dialogs, the picker among them, take the new colours only now. On a monochrome display
  // this call sets the messages colours back to 0 on 7, whatever was picked.
  ctx.dialogs.applyColours(s, ctx.monochrome());
}

void toggleShadow(AppContext& ctx) {
  ctx.settings.shadow = !ctx.settings.shadow;
  ctx.dialogs.applyShadow(ctx.settings.shadow);
  applyMenuSettings(ctx);
  closeMenu(ctx);
}

// Flipping the setting is enough, because the autoScreenSaver hook reads it each time it is asked.
void toggleScreenSaver(AppContext& ctx) { ctx.settings.screenSaver = !ctx.settings.screenSaver; }

void takeDriverName(AppContext& ctx) {
  ctx.settings.printerDriverName = ctx.commands.printerDriverName(ctx).substr(0, kDriverNameLength);
}

void askCardSize(AppContext& ctx) {
  // Two digits, or three for a card size the profile set above 99, so that
  // the size in force is shown whole (and taking the preset keeps it).
  const std::string preset = std::to_string(ctx.settings.cardSize);
  const std::string mask(std::max<std::size_t>(2, preset.size()), '9');
  const std::string answer = ctx.dialogs.inputBox.ask("Neue Kartengr\x94\xE1" "e?", mask, preset);
  const std::optional<std::int64_t> number = toolkit::textToNumber(answer);
  const std::int64_t size = std::min<std::int64_t>(number.value_or(0), kMaxCardSize);
  ctx.settings.cardSize = static_cast<std::uint8_t>(size < kMinCardSize ? kMinCardSize : size);
}

}  // namespace

void setupCommand(AppContext& ctx, int item) {
  ProfileSettings& s = ctx.settings;
  switch (item) {
    case 1: pickPullDown(ctx); break;
    case 2: pickBackground(ctx); break;
    case 3: pickFootLine(ctx); break;
    case 4: pickHelp(ctx); break;
    case 5: pickMessages(ctx); break;
    case 6: toggleShadow(ctx); break;
    case 7:
      s.clock = !s.clock;
      // Two flags change together: refreshStatus looks at settings.clock, the key reader's tick at
      // state.clockInstalled, which setClock sets.
      setClock(ctx, s.clock);
      break;
    case 8: toggleScreenSaver(ctx); break;
    // setKeyClick stores the switch itself, as it may refuse to turn it on.
    case 9: setKeyClick(ctx, !s.keyClick); break;
    // The menu entry shows the opposite of this flag: its check mark stands while flush is off.
    case 10: s.flush = !s.flush; break;
    case 11:
      ctx.commands.selectPrinterDriver(ctx);
      takeDriverName(ctx);
      break;
    case 12:
      ctx.commands.editPrinterDriver(ctx, s.printerDriverName);
      takeDriverName(ctx);
      closeMenu(ctx);
      break;
    case 13: askCardSize(ctx); break;
    case 14:
      showAboutBox(ctx);
      showInformationBox(ctx);
      break;
    default: break;
  }
}

void registerShellCommands(AppContext& ctx) {
  Commands& c = ctx.commands;
  c.readProfile = [](AppContext& app) { readProfile(app); };
  c.writeProfile = [](AppContext& app) { writeProfile(app); };
  c.setupCommand = [](AppContext& app, int item) { setupCommand(app, item); };
  c.showHelp = [](AppContext& app, int menu, int item) { showHelp(app, menu, item); };
}

}  // namespace plattero::shell
