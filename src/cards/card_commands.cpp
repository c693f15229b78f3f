#include "cards/card_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "cards/card_fields.h"
#include "cards/card_form.h"
#include "cards/marks.h"
#include "cards/menu_access.h"
#include "shell/app_context.h"
#include "shell/shell_services.h"
#include "shell/work_card_file.h"
#include "toolkit/console.h"

namespace plattero::cards {

namespace {

using storage::CardRecord;
using toolkit::FieldExit;

constexpr std::uint32_t kNewCardKilobytes = 10;
constexpr std::size_t kCopyPrefixLength = 51;

// Texts of the commands, code page 437.
constexpr const char* kNeedMatchCode = "Sie m\x81ssen einen MatchCode angeben!";
constexpr const char* kExistsEditable = "MatchCode bereits vorhanden, Karte kann editiert werden!";
constexpr const char* kInvalidMatchCode = "Ung\x81ltiger MatchCode";
constexpr const char* kNothingToRestore = "Keine Karte zum Wiederherstellen vorhanden";
constexpr const char* kRestored = "Karte wurde wieder in die Datei eingef\x81gt";
constexpr const char* kCannotRestore = "Karte kann nicht wiederhergestellt werden";
constexpr const char* kKeyTaken = "(Schl\x81ssel schon vergeben)";
constexpr const char* kCopyPrompt = "Bitte geben Sie den neuen Kartentitel f\x81r die Kopie an";
constexpr const char* kCannotDuplicate = "Karte konnte nicht dupliziert werden!";
constexpr const char* kNewKeyLine = "Neuer MatchCode angeben";
constexpr const char* kNewKeyPrompt = "Neuer MatchCode";
constexpr const char* kKeyExists = "MatchCode bereits vorhanden";
constexpr const char* kFirstCardLine = "Bitte geben Sie die erste Karteikarte ein!";
constexpr const char* kRetryFirstCard = "Erste Karteikarte erneut erfassen ?";
constexpr const char* kEndWithoutCard = "Ohne Karteikarte kann nicht weitergearbeitet werden. Programmende.";

// The text without its trailing blanks.
std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool blankKey(const CardRecord& card) { return trimRight(card.matchCode.str()).empty(); }

void message(shell::AppContext& ctx, const char* text) { ctx.dialogs.messageBox.showWithOk(text); }

// Stores the card under its own key (record and key); false when the key
// is in use.
bool addCard(shell::AppContext& ctx, const CardRecord& card) {
  std::string key = card.matchCode.str();
  return ctx.engine.AddCard(ctx.WorkCardFile, card, key);
}

// Finds the card with this key exactly into `card`.
bool findExact(shell::AppContext& ctx, CardRecord& card, std::string key) {
  return ctx.engine.FindCard(ctx.WorkCardFile, card, key, true);
}

}  // namespace

void rereadCurrentCard(shell::AppContext& ctx) {
  CardRecord& current = ctx.state.CurrentCard;
  findExact(ctx, current, current.matchCode.str());
}

namespace {

void editStoredCard(shell::AppContext& ctx, CardForm& form,
                    std::optional<toolkit::MouseEvent> start) {
  withMenuHidden(ctx, [&] {
    CardRecord& current = ctx.state.CurrentCard;
    ctx.console.setOutputWindow(kCardArea);
    form.editFields(ctx, current, EditList, start);
    std::string key = current.matchCode.str();
    ctx.engine.UpdateCard(ctx.WorkCardFile, current, key);
    form.showCurrentCard(ctx);
  });
}

}  // namespace

void editCard(shell::AppContext& ctx, CardForm& form) { editStoredCard(ctx, form, std::nullopt); }

bool editCardAt(shell::AppContext& ctx, CardForm& form, const toolkit::MouseEvent& click) {
  if (!fieldIndexAt(EditList, click.col, click.row)) return false;
  editStoredCard(ctx, form, click);
  return true;
}

void newCard(shell::AppContext& ctx, CardForm& form, bool firstCard) {
  if (!shell::checkDiskSpace(ctx, kNewCardKilobytes)) return;
  if (!shell::checkIndexRoom(ctx, false)) return;
  withMenuHidden(ctx, [&] {
    CardRecord& current = ctx.state.CurrentCard;
    const CardRecord before = current;
    storage::clearCard(current);
    form.showCurrentCard(ctx);
    for (;;) {
      ctx.console.setOutputWindow(kCardArea);
      const FieldExit exit = form.editFields(ctx, current, MatchCodeList);
      const bool escaped = exit == FieldExit::Escape;
      if (blankKey(current) && !escaped) {
        message(ctx, kNeedMatchCode);
        continue;
      }
      if (blankKey(current) && firstCard) {
        // Escape on an empty first key stores nothing: the prompt asks
        // whether to try again or to end the program.
        storage::clearCard(current);
        return;
      }
      if (escaped && !firstCard) {
        current = before;
        form.showCurrentCard(ctx);
        // The card shown before is current again; put the index back on it.
        rereadCurrentCard(ctx);
        return;
      }
      const std::string typed = current.matchCode.str();
      if (findExact(ctx, current, typed)) {
        if (!firstCard) {
          form.showCurrentCard(ctx);
          message(ctx, kExistsEditable);
          editCard(ctx, form);
          return;
        }
        message(ctx, kInvalidMatchCode);
        storage::clearCard(current);
        current.matchCode.assign(typed);
        continue;
      }
      ctx.console.setOutputWindow(kCardArea);
      form.editFields(ctx, current, EditList);
      form.showCurrentCard(ctx);
      addCard(ctx, current);
      rereadCurrentCard(ctx);
      return;
    }
  });
}

void firstCardPrompt(shell::AppContext& ctx, CardForm& form) {
  // The foot line shows the empty card file while the box waits (after
  // the last card was deleted it still showed the count from before).
  ctx.dialogs.messageLine.show(shell::statusLineText(ctx));
  shell::MessageBox& box = ctx.dialogs.messageBox;
  box.setLine(0, "A C H T U N G !");
  box.setLine(1, " ");
  box.setLine(2, "In der Kartei \"" + ctx.state.WorkFileName + "\" ist keine Karte");
  box.setLine(3, "enthalten. Sie m\x81ssen jetzt eine Karteikarte");
  box.setLine(4, "erfassen, um weiterarbeiten zu k\x94nnen.");
  box.showWithOk();
  ctx.dialogs.messageLine.show(kFirstCardLine);

  // No placeholder card is stored for the prompt: closing the terminal
  // here leaves the card file as it was.
  CardRecord& current = ctx.state.CurrentCard;
  for (;;) {
    storage::clearCard(current);
    newCard(ctx, form, true);
    if (shell::cardCount(ctx) > 0) break;
    // No card: Escape on the empty key, or the disk-space guard refused (its
    // warning was shown). Without a card the program cannot go on, and
    // nothing typed may go into the void; "Nein" ends the program normally
    // and leaves the empty card file as it is.
    if (ctx.dialogs.yesNoPrompt.ask(kRetryFirstCard) != 1) {
      storage::clearCard(current);
      ctx.dialogs.messageBox.showWithOk(kEndWithoutCard);
      ctx.state.QuitRequested = true;
      return;
    }
  }
  rereadCurrentCard(ctx);
}

void deleteCurrentCard(shell::AppContext& ctx, CardForm& form) {
  withMenuHidden(ctx, [&] {
    shell::ShellState& st = ctx.state;
    CardRecord& current = st.CurrentCard;

    // The card after it in key order, read from the index positioned on it.
    CardRecord work = current;
    std::string key = current.matchCode.str();
    ctx.engine.FindCard(ctx.WorkCardFile, work, key, true);
    key = current.matchCode.str();
    ctx.engine.NextCard(ctx.WorkCardFile, work, key);

    // The card goes first and its mark after it, so that no moment leaves
    // the card on disk without its mark; the spare card is unmarked.
    std::string deleted = current.matchCode.str();
    if (ctx.engine.DeleteCard(ctx.WorkCardFile, deleted)) forgetMarkOfDeletedCard(ctx, current);
    current.mark.assign(" ");
    st.SpareCard = current;

    current = work;
    if (!findExact(ctx, current, current.matchCode.str())) {
      current.matchCode.clear();
      std::string first;
      if (!ctx.engine.FindCard(ctx.WorkCardFile, current, first, false))
        firstCardPrompt(ctx, form);
    }
    form.showCurrentCard(ctx);
  });
}

void restoreCard(shell::AppContext& ctx, CardForm& form) {
  shell::ShellState& st = ctx.state;
  CardRecord& current = st.CurrentCard;
  const CardRecord before = current;
  if (st.SpareCard.matchCode.empty()) {
    message(ctx, kNothingToRestore);
    return;
  }
  if (!shell::checkIndexRoom(ctx, false)) return;  // the card stays ready to restore
  current = st.SpareCard;
  if (addCard(ctx, current)) {
    form.showCurrentCard(ctx);
    message(ctx, kRestored);
  } else {
    shell::MessageBox& box = ctx.dialogs.messageBox;
    box.setLine(0, kCannotRestore);
    box.setLine(1, kKeyTaken);
    box.showWithOk();
    current = before;
  }
  storage::clearCard(st.SpareCard);
  // Adding moved the index cursor; put it back on the current card.
  rereadCurrentCard(ctx);
}

void duplicateCard(shell::AppContext& ctx, CardForm& form) {
  if (!shell::checkDiskSpace(ctx, kNewCardKilobytes)) return;
  if (!shell::checkIndexRoom(ctx, false)) return;
  closePulledMenu(ctx);
  CardRecord& current = ctx.state.CurrentCard;
  const CardRecord before = current;
  const std::string key = current.matchCode.str();
  current.matchCode.assign(key.substr(0, std::min(key.size(), kCopyPrefixLength)) + "(Kopie)");
  form.showCurrentCard(ctx);
  ctx.dialogs.messageLine.show(kCopyPrompt);
  ctx.console.setOutputWindow(kCardArea);
  const FieldExit exit = form.editFields(ctx, current, MatchCodeList);
  const bool escaped = exit == FieldExit::Escape;

  bool success = false;
  if (!blankKey(current) && !escaped) {
    storage::RecordNumber number = 0;
    std::string copyKey = current.matchCode.str();
    if (!ctx.engine.FindExactKey(ctx.WorkCardFile.index, number, copyKey)) {
      current.mark.assign(" ");
      success = addCard(ctx, current);
    }
  }
  if (!success) {
    current = before;
    if (!escaped) message(ctx, kCannotDuplicate);
  }
  form.showCurrentCard(ctx);
  rereadCurrentCard(ctx);
}

void changeMatchCode(shell::AppContext& ctx, CardForm& form) {
  shell::ShellState& st = ctx.state;
  CardRecord& current = st.CurrentCard;
  const std::string oldKey = current.matchCode.str();
  // The new key goes in before the old one goes out (its mark too).
  if (!shell::checkIndexRoom(ctx, false)) return;
  if (IsMarked(ctx, current) && !shell::checkIndexRoom(ctx, true)) return;

  // The new key is asked for and checked while the card is still stored
  // under its old one: closing the terminal at the prompt changes nothing.
  ctx.console.showCursor(true);
  ctx.dialogs.messageLine.show(kNewKeyLine);
  std::string newKey = oldKey;
  bool escaped = false;
  for (;;) {
    const std::string typed = ctx.dialogs.inputBox.ask(kNewKeyPrompt, std::string(58, 'X'), newKey);
    escaped = ctx.dialogs.inputBox.escaped();
    // The same clean-up as a new card's key, so that "ABBA." cannot stand
    // beside "ABBA".
    newKey = cleanFieldValue(typed.substr(0, static_cast<std::size_t>(storage::kCardKeyLength)));
    if (escaped) break;
    if (newKey.empty()) {
      message(ctx, kNeedMatchCode);
      continue;
    }
    ctx.console.setOutputWindow(kCardArea);
    CardRecord scratch{};
    // The card's own key is free for it.
    if (newKey != oldKey && findExact(ctx, scratch, newKey)) {
      message(ctx, kKeyExists);
      continue;
    }
    break;
  }
  ctx.console.showCursor(false);
  ctx.console.setOutputWindow(kCardArea);

  if (!escaped && newKey != oldKey) {
    // The card under the new key first, the old one removed after it: at
    // every moment the card is stored under one of its keys at least.
    const bool wasMarked = IsMarked(ctx, current);
    CardRecord moved = current;
    moved.matchCode.assign(newKey);
    moved.mark.assign(" ");
    addCard(ctx, moved);
    if (wasMarked) {
      // The card had its mark before; giving it back must not depend on
      // the free disk space.
      remarkCard(ctx, moved);
      UnmarkCard(ctx, current);
    }
    std::string deleted = oldKey;
    ctx.engine.DeleteCard(ctx.WorkCardFile, deleted);
    current = moved;
  } else {
    current.matchCode.assign(oldKey);
  }
  rereadCurrentCard(ctx);
  form.showCurrentCard(ctx);
}

namespace {

// Steps from the current card with NextCard or PrevCard and shows the card
// reached; at the end a beep, and the current card stays current.
void stepAndShow(shell::AppContext& ctx, CardForm& form,
                 bool (storage::Engine::*step)(storage::CardFile&, CardRecord&, std::string&)) {
  CardRecord& current = ctx.state.CurrentCard;
  const CardRecord before = current;
  std::string key = current.matchCode.str();
  if ((ctx.engine.*step)(ctx.WorkCardFile, current, key)) {
    form.showCurrentCard(ctx);
    return;
  }
  ctx.console.beep();
  current = before;
  rereadCurrentCard(ctx);
}

}  // namespace

void showNextCard(shell::AppContext& ctx, CardForm& form) {
  stepAndShow(ctx, form, &storage::Engine::NextCard);
}

void showPreviousCard(shell::AppContext& ctx, CardForm& form) {
  stepAndShow(ctx, form, &storage::Engine::PrevCard);
}

void showFirstCard(shell::AppContext& ctx) {
  CardRecord& current = ctx.state.CurrentCard;
  const CardRecord before = current;
  ctx.engine.RewindCards(ctx.WorkCardFile);
  current.matchCode.clear();
  std::string key;
  if (!ctx.engine.NextCard(ctx.WorkCardFile, current, key)) {
    current = before;
    rereadCurrentCard(ctx);
  }
}

void showLastCard(shell::AppContext& ctx) {
  CardRecord& current = ctx.state.CurrentCard;
  ctx.engine.RewindCards(ctx.WorkCardFile);
  std::string key;
  if (!ctx.engine.PrevCard(ctx.WorkCardFile, current, key)) rereadCurrentCard(ctx);
}

}  // namespace plattero::cards
