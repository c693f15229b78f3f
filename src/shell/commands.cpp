#include "shell/commands.h"

#include "shell/app_context.h"
#include "shell/shell_services.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {

Commands::Commands() {
  const auto none = [](AppContext&) {};
  const auto noneSet = [](AppContext&, CardSet) {};
  for (Command* c : {&drawCardForm, &closeCardForm, &showCurrentCard, &showMarkField,
                     &firstCardPrompt, &editCard, &newCard, &deleteCurrentCard, &restoreCard,
                     &duplicateCard, &changeMatchCode, &showNextCard, &showPreviousCard,
                     &showFirstCard, &showLastCard, &findExactMatchCode, &markCurrent,
                     &unmarkCurrent, &unmarkAll, &nextMarkedCard, &previousMarkedCard,
                     &deleteMarkedCards, &selectCardFile, &newCardFile, &showDirectory,
                     &deleteCardFile, &renameCardFile, &mergeCardFile, &writeCardToFile,
                     &writeMarkedToFile, &fileDebugger, &printCurrentCard, &clearPrintCancel, &readProfile,
                     &writeProfile, &calendar, &selectPrinterDriver})
    *c = none;
  cardList = noneSet;
  printCardList = noneSet;
  printCards = noneSet;
  searchCards = [](AppContext&, SearchTarget, SearchMode) {};
  printerReady = [](AppContext&) { return true; };
  loadPrinterDriver = [](AppContext&, const std::string&) { return true; };
  // Until a printing layer is linked, the driver named by the profile stays
  // the one in force.
  printerDriverName = [](AppContext& ctx) { return ctx.settings.printerDriverName; };
  editPrinterDriver = [](AppContext&, const std::string&) {};
  // Until the Setup menu is built, its "Drucker", "Steuercodes" and "Info"
  // items work already; the driver's name is kept for the profile.
  setupCommand = [](AppContext& ctx, int item) {
    if (item == 11 || item == 12) {
      if (item == 11) ctx.commands.selectPrinterDriver(ctx);
      else ctx.commands.editPrinterDriver(ctx, ctx.settings.printerDriverName);
      ctx.settings.printerDriverName = ctx.commands.printerDriverName(ctx).substr(0, 8);
      if (item == 12 && ctx.menu && ctx.menu->isPulled()) ctx.menu->closePulledMenu();
    } else if (item == 14) {
      showAboutBox(ctx);
      showInformationBox(ctx);
    }
  };
  showHelp = [](AppContext&, int, int) {};
}

}  // namespace plattero::shell
