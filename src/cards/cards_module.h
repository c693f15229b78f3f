// CardsModule: the card layer's objects for one program run, and the
// registration of its commands with the shell.
//
// The module owns the field input, the block editor and the card form (and
// so the editor's block file name and the form's colours). The shell's
// start-up calls registerCardCommands once; it builds the module and fills
// the card slots of ctx.commands with functions that share it, so the
// module lives as long as the AppContext's command registry.
#pragma once

#include <memory>

#include "cards/card_form.h"
#include "cards/card_list.h"
#include "cards/search.h"
#include "editor/block_editor.h"
#include "toolkit/field_input.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

struct CardsModule {
  // `ctx` must outlive the module; its insert mode is shared with it.
  explicit CardsModule(shell::AppContext& ctx);
  CardsModule(const CardsModule&) = delete;
  CardsModule& operator=(const CardsModule&) = delete;

  toolkit::FieldInput input;
  editor::BlockEditor editor;
  CardForm form;
  CardLists lists;    // listTopKey and listBar of both card lists
  SearchWords words;  // the words last searched for, per kind
};

// Builds the card layer's module and fills the card slots of ctx.commands:
// drawCardForm (with initCardForm), closeCardForm, showCurrentCard,
// showMarkField, firstCardPrompt, editCard, newCard, deleteCurrentCard,
// restoreCard, duplicateCard, changeMatchCode, showNextCard,
// showPreviousCard, showFirstCard, showLastCard, markCurrent,
// unmarkCurrent, cardList, findExactMatchCode, searchCards, unmarkAll,
// nextMarkedCard, previousMarkedCard and deleteMarkedCards, and the card
// file management slots with the file debugger (registerCardFileCommands).
// Returns the module (tests use it directly).
std::shared_ptr<CardsModule> registerCardCommands(shell::AppContext& ctx);

}  // namespace plattero::cards
