// CommandLog: fake commands that record their calls, for dispatch tests.
//
// install() replaces every command of the registry by one that appends its
// name (and its arguments) to `calls`; F1 (showHelp) records the menu and
// item it was called with, "help 2,4", which makes it a probe of the menu
// position. Single commands can be replaced afterwards.
#pragma once

#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/commands.h"

namespace plattero::shell::testing {

struct CommandLog {
  std::vector<std::string> calls;

  void install(Commands& c) {
    auto rec = [this](const char* name) {
      return [this, name](AppContext&) { calls.emplace_back(name); };
    };
    c.drawCardForm = rec("drawCardForm");
    c.closeCardForm = rec("closeCardForm");
    c.showCurrentCard = rec("showCurrentCard");
    c.showMarkField = rec("showMarkField");
    c.firstCardPrompt = rec("firstCardPrompt");
    c.editCard = rec("editCard");
    c.newCard = rec("newCard");
    c.deleteCurrentCard = rec("deleteCurrentCard");
    c.restoreCard = rec("restoreCard");
    c.duplicateCard = rec("duplicateCard");
    c.changeMatchCode = rec("changeMatchCode");
    c.showNextCard = rec("showNextCard");
    c.showPreviousCard = rec("showPreviousCard");
    c.showFirstCard = rec("showFirstCard");
    c.showLastCard = rec("showLastCard");
    c.findExactMatchCode = rec("findExactMatchCode");
    c.markCurrent = rec("markCurrent");
    c.unmarkCurrent = rec("unmarkCurrent");
    c.unmarkAll = rec("unmarkAll");
    c.nextMarkedCard = rec("nextMarkedCard");
    c.previousMarkedCard = rec("previousMarkedCard");
    c.deleteMarkedCards = rec("deleteMarkedCards");
    c.selectCardFile = rec("selectCardFile");
    c.newCardFile = rec("newCardFile");
    c.showDirectory = rec("showDirectory");
    c.deleteCardFile = rec("deleteCardFile");
    c.renameCardFile = rec("renameCardFile");
    c.mergeCardFile = rec("mergeCardFile");
    c.writeCardToFile = rec("writeCardToFile");
    c.writeMarkedToFile = rec("writeMarkedToFile");
    c.printCurrentCard = rec("printCurrentCard");
    c.readProfile = rec("readProfile");
    c.writeProfile = rec("writeProfile");
    c.calendar = rec("calendar");
    c.cardList = [this](AppContext&, CardSet s) {
      calls.emplace_back(s == CardSet::All ? "cardList all" : "cardList marked");
    };
    c.printCardList = [this](AppContext&, CardSet s) {
      calls.emplace_back(s == CardSet::All ? "printCardList all" : "printCardList marked");
    };
    c.printCards = [this](AppContext&, CardSet s) {
      calls.emplace_back(s == CardSet::All ? "printCards all" : "printCards marked");
    };
    c.searchCards = [this](AppContext&, SearchTarget t, SearchMode m) {
      static const char* kTargets[] = {"matchCode", "titleArtist", "titleDirectory"};
      calls.emplace_back(std::string(m == SearchMode::Search ? "search " : "mark ") +
                         kTargets[static_cast<int>(t)]);
    };
    c.printerReady = [this](AppContext&) {
      calls.emplace_back("printerReady");
      return true;
    };
    c.setupCommand = [this](AppContext&, int item) { calls.push_back("setup " + std::to_string(item)); };
    c.showHelp = [this](AppContext&, int menu, int item) {
      calls.push_back("help " + std::to_string(menu) + "," + std::to_string(item));
    };
  }

  // The calls from the first one named `from` on (all when absent).
  std::vector<std::string> after(const std::string& from) const {
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == from) return std::vector<std::string>(calls.begin() + static_cast<long>(i), calls.end());
    return calls;
  }
  // True when the call was made.
  bool has(const std::string& call) const {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }
};

}  // namespace plattero::shell::testing
