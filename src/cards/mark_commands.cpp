#include "cards/mark_commands.h"

#include <string>

#include "cards/card_commands.h"
#include "cards/card_form.h"
#include "cards/marked_cards.h"
#include "cards/marks.h"
#include "cards/menu_access.h"
#include "shell/app_context.h"
#include "toolkit/console.h"

namespace plattero::cards {

namespace {

using storage::CardRecord;
using storage::RecordNumber;

constexpr const char* kUnmarkAllQuestion = "Diese Funktion entfernt alle Markierungen! Fortfahren?";
constexpr const char* kPleaseWait = "Bitte warten...";
constexpr const char* kDeleteQuestionTail = " Karten l\x94schen ?";
constexpr const char* kDeleting = "L\x94schen der markierten Karteikarten...Bitte warten";

// After looking for a marked card in vain: a beep, the card current before
// back in CurrentCard, the mark file and the card index positioned on it.
bool stayOn(shell::AppContext& ctx, const CardRecord& before) {
  ctx.console.beep();
  CardRecord& current = ctx.state.CurrentCard;
  current = before;
  RecordNumber n = 0;
  std::string key = current.matchCode.str();
  ctx.engine.FindExactKey(ctx.MarkFile, n, key);
  rereadCurrentCard(ctx);
  return false;
}

}  // namespace

void unmarkAll(shell::AppContext& ctx, CardForm& form) {
  if (ctx.dialogs.yesNoPrompt.ask(kUnmarkAllQuestion) != 1) return;
  shell::ShellState& st = ctx.state;
  const CardRecord before = st.CurrentCard;
  ctx.dialogs.messageLine.show(kPleaseWait);
  ctx.console.flush();
  // Every removal resets the mark file's cursor, so the first marked card
  // is always the next one to unmark. A key without its card is removed by
  // firstMarkedCard itself.
  CardRecord card{};
  while (firstMarkedCard(ctx, card)) {
    if (!UnmarkCard(ctx, card)) break;  // cannot happen for a stored marked card
    ctx.console.flushIfDue();
  }
  st.CurrentCard = before;
  rereadCurrentCard(ctx);
  form.showCurrentCard(ctx);
}

bool nextMarkedCard(shell::AppContext& ctx) {
  CardRecord& current = ctx.state.CurrentCard;
  const CardRecord before = current;
  CardRecord found{};
  // Reading the card found put the card index on it.
  if (markedCardAfter(ctx, before.matchCode.str(), found)) {
    current = found;
    return true;
  }
  return stayOn(ctx, before);
}

bool previousMarkedCard(shell::AppContext& ctx) {
  CardRecord& current = ctx.state.CurrentCard;
  const CardRecord before = current;
  CardRecord found{};
  if (markedCardBefore(ctx, before.matchCode.str(), found)) {
    current = found;
    return true;
  }
  return stayOn(ctx, before);
}

void deleteMarkedCards(shell::AppContext& ctx, CardForm& form) {
  shell::ShellState& st = ctx.state;
  const CardRecord before = st.CurrentCard;
  const bool currentWasMarked = IsMarked(ctx, before);
  const std::string question = std::to_string(st.MarkedCount) + kDeleteQuestionTail;
  if (ctx.dialogs.yesNoPrompt.ask(question) != 1) return;

  withMenuHidden(ctx, [&] {
    ctx.console.setOutputWindow(kCardArea);
    ctx.dialogs.messageLine.show(kDeleting);
    ctx.console.flush();
    // Always the first marked card: deleting unmarks it, so the next round
    // finds the one after it. A mark key without its card is removed and
    // counted by firstMarkedCard, and the deleting goes on.
    std::string lastKey;
    bool any = false;
    while (firstMarkedCard(ctx, st.CurrentCard)) {
      const std::string key = st.CurrentCard.matchCode.str();
      if (any && key == lastKey) break;  // the card kept its mark: never loop on it
      any = true;
      lastKey = key;
      deleteCurrentCard(ctx, form);
      ctx.console.flushIfDue();
    }
    CardRecord& current = st.CurrentCard;
    if (currentWasMarked) {
      current.matchCode.clear();
    } else {
      current = before;
    }
    std::string key = current.matchCode.str();
    ctx.engine.FindCard(ctx.WorkCardFile, current, key, false);
    form.showCurrentCard(ctx);
  });
}

}  // namespace plattero::cards
