#include "cards/cards_module.h"

#include "cards/card_commands.h"
#include "cards/marks.h"
#include "shell/app_context.h"

namespace plattero::cards {

CardsModule::CardsModule(shell::AppContext& ctx)
    : input(ctx.console, ctx.insertMode), editor(ctx.console, ctx.insertMode), form(input, editor) {}

std::shared_ptr<CardsModule> registerCardCommands(shell::AppContext& ctx) {
  auto module = std::make_shared<CardsModule>(ctx);
  shell::Commands& c = ctx.commands;
  const auto withForm = [module](void (*fn)(shell::AppContext&, CardForm&)) {
    return [module, fn](shell::AppContext& app) { fn(app, module->form); };
  };
  c.drawCardForm = [module](shell::AppContext& app) {
    module->form.initCardForm(app);
    module->form.drawCardForm(app, app.state.CurrentCard);
  };
  c.closeCardForm = [module](shell::AppContext& app) { module->form.closeCardForm(app); };
  c.showCurrentCard = [module](shell::AppContext& app) { module->form.showCurrentCard(app); };
  c.showMarkField = [module](shell::AppContext& app) { module->form.showMarkField(app); };
  c.firstCardPrompt = withForm(&firstCardPrompt);
  c.editCard = withForm(&editCard);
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
  return module;
}

}  // namespace plattero::cards
