/*
 * Builds the card layer's shared objects and plugs them into the shell's command table. Each slot
 * assigned here is a small function that receives the context at call time and passes it on, with
 * the module's form, lists or search words where the command needs them. State that must survive
 * between commands therefore sits in the module or in the context, not in the slots.
 */
#include "cards/cards_module.h"

#include "cards/card_commands.h"
#include "cards/card_file_management.h"
#include "cards/mark_commands.h"
#include "cards/marks.h"
#include "shell/app_context.h"

namespace plattero::cards {

// Members are built in the order the struct declares them, so input and editor must stay declared
// before form, which is handed references to both.
CardsModule::CardsModule(shell::AppContext& ctx)
    : input(ctx.console, ctx.insertMode),
      editor(ctx.console, ctx.insertMode),
      form(input, editor) {}

std::shared_ptr<CardsModule> registerCardCommands(shell::AppContext& ctx) {
  auto module = std::make_shared<CardsModule>(ctx);
  shell::Commands& c = ctx.commands;
  // Adapts a command that takes context and form to a slot that takes the context alone. The
  // module is captured by value: a reference to the local pointer would dangle once registration
  // returns.
  const auto withForm = [module](void (*fn)(shell::AppContext&, CardForm&)) {
    return [module, fn](shell::AppContext& app) { fn(app, module->form); };
  };
  c.drawCardForm = [module](shell::AppContext& app) {
    // Colours are set before the window opens, so calling this slot again redraws the form in the
    // current settings.
    module->form.initCardForm(app);
    module->form.drawCardForm(app, app.state.CurrentCard);
  };
  c.closeCardForm = [module](shell::AppContext& app) { module->form.closeCardForm(app); };
  c.showCurrentCard = [module](shell::AppContext& app) { module->form.showCurrentCard(app); };
  c.showMarkField = [module](shell::AppContext& app) { module->form.showMarkField(app); };
  c.firstCardPrompt = withForm(&firstCardPrompt);
  c.editCard = withForm(&editCard);
  c.editCardAt = [module](shell::AppContext& app, const toolkit::MouseEvent& click) {
    return editCardAt(app, module->form, click);
  };
  c.newCard = [module](shell::AppContext& app) { newCard(app, module->form, false); };
  c.deleteCurrentCard = withForm(&deleteCurrentCard);
  c.restoreCard = withForm(&restoreCard);
  c.duplicateCard = withForm(&duplicateCard);
  c.changeMatchCode = withForm(&changeMatchCode);
  c.showNextCard = withForm(&showNextCard);
  c.showPreviousCard = withForm(&showPreviousCard);
  c.showFirstCard = [](shell::AppContext& app) { showFirstCard(app); };
  c.showLastCard = [](shell::AppContext& app) { showLastCard(app); };
  c.markCurrent = [](shell::AppContext& app) { MarkCard(app, app.state.CurrentCard); };
  c.unmarkCurrent = [](shell::AppContext& app) { UnmarkCard(app, app.state.CurrentCard); };
  c.cardList = [module](shell::AppContext& app, shell::CardSet set) {
    CardList(app, module->form, module->lists, set);
  };
  c.findExactMatchCode = withForm(&findExactMatchCode);
  c.searchCards = [module](shell::AppContext& app, shell::SearchTarget target,
                           shell::SearchMode mode) {
    searchCards(app, module->form, module->words, target, mode);
  };
  c.unmarkAll = withForm(&unmarkAll);
  c.nextMarkedCard = [module](shell::AppContext& app) {
    // The form is redrawn only when a marked card was found; otherwise the screen stays as it is.
    if (nextMarkedCard(app)) module->form.showCurrentCard(app);
  };
  c.previousMarkedCard = [module](shell::AppContext& app) {
    if (previousMarkedCard(app)) module->form.showCurrentCard(app);
  };
  c.deleteMarkedCards = withForm(&deleteMarkedCards);
  registerCardFileCommands(ctx);
  return module;
}

}  // namespace plattero::cards
