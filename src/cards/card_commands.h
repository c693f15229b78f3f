// The card commands of the menu "Karte" and the paging commands: edit the
// current card, enter a new one, delete, restore, duplicate, change its
// MatchCode, the first-card prompt of an empty card file, and stepping to
// the next, previous, first and last card.
//
// All of them work on the shell's CurrentCard and SpareCard and on the
// open work card file of the AppContext, through the storage engine's card
// operations, and show their results in the CardForm. Every command leaves
// CurrentCard holding a stored card with the card index positioned on it.
#pragma once

#include "toolkit/mouse.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

class CardForm;

// Edits the fields of CurrentCard and stores it, whatever key ended the
// editing (Escape only stops at the field reached).
void editCard(shell::AppContext& ctx, CardForm& form);
// A double click on the form: editCard, starting at the field under the
// click with the cursor where it points. False (nothing done) when no
// field of the edited ones is there.
bool editCardAt(shell::AppContext& ctx, CardForm& form, const toolkit::MouseEvent& click);
// Enters a new card: the MatchCode first (it must be new), then the other
// fields; the card is stored. `firstCard`: the prompt of an empty card file,
// where Escape on an empty key returns without a card (the prompt asks what
// next) and a key already in use is refused.
void newCard(shell::AppContext& ctx, CardForm& form, bool firstCard = false);
// Deletes CurrentCard (its mark goes right after it) and keeps it,
// unmarked, in SpareCard; the next card in key order (or the first) becomes
// current; an emptied card file asks for a first card.
void deleteCurrentCard(shell::AppContext& ctx, CardForm& form);
// Adds SpareCard to the card file again, unless its key is in use again.
void restoreCard(shell::AppContext& ctx, CardForm& form);
// Stores a copy of CurrentCard under a new key the user confirms.
void duplicateCard(shell::AppContext& ctx, CardForm& form);
// Stores CurrentCard under a new key, keeping its mark.
void changeMatchCode(shell::AppContext& ctx, CardForm& form);
// Tells the user that the card file holds no card and makes them enter one;
// the card file holds it when the prompt ends. Escape on the empty key (or
// a disk too full for a card) asks "Erste Karteikarte erneut erfassen ?";
// "Nein" stores nothing and sets QuitRequested, so the program ends normally.
void firstCardPrompt(shell::AppContext& ctx, CardForm& form);
// Reads CurrentCard again by its key and positions the card index on it.
void rereadCurrentCard(shell::AppContext& ctx);

// The card after CurrentCard in key order becomes current and is shown; at
// the last card a beep and nothing else.
void showNextCard(shell::AppContext& ctx, CardForm& form);
// The card before it; at the first card a beep.
void showPreviousCard(shell::AppContext& ctx, CardForm& form);
// The first card becomes current (the caller shows it).
void showFirstCard(shell::AppContext& ctx);
// The last card becomes current (the caller shows it).
void showLastCard(shell::AppContext& ctx);

}  // namespace plattero::cards
