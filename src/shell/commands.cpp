/*
 * Fills a new command registry so that the shell can call any member before a layer has assigned
 * its own function. The constructor matters because calling an empty std::function throws
 * std::bad_function_call.
 */
#include "shell/commands.h"

#include "shell/app_context.h"

namespace plattero::shell {

Commands::Commands() {
  const auto none = [](AppContext&) {};
  const auto noneSet = [](AppContext&, CardSet) {};
  // A Command member added to the struct must also be listed here, or it stays empty and throws
  // when called.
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
  // False tells clickHook that the click was not used, so it neither flushes nor refreshes the
  // status.
  editCardAt = [](AppContext&, const toolkit::MouseEvent&) { return false; };
  // True lets dispatchPrint go on to the print command, which is then itself a no-op until
  // assigned.
  printerReady = [](AppContext&) { return true; };
  loadPrinterDriver = [](AppContext&, const std::string&) { return true; };
  // Until a printing layer is linked, the driver named by the profile stays
  // the one in force.
  printerDriverName = [](AppContext& ctx) { return ctx.settings.printerDriverName; };
  editPrinterDriver = [](AppContext&, const std::string&) {};
  setupCommand = [](AppContext&, int) {};
  showHelp = [](AppContext&, int, int) {};
}

}  // namespace plattero::shell
