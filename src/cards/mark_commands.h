// The commands of the menu "Markieren" that work on the marked set: remove
// all marks, go to the next or previous marked card, delete all marked
// cards. (Marking and unmarking the current card are in marks.h; marking
// by word is searchCards in mark mode, search.h.)
//
// They work on CurrentCard and on the work card file and mark file of the
// AppContext, and leave CurrentCard holding a stored card with the card
// index on it. Mark keys whose card is missing are dropped on the way
// (marked_cards.h).
#pragma once

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

class CardForm;

// Asks "Diese Funktion entfernt alle Markierungen! Fortfahren?"; on "Ja"
// unmarks every marked card (mark field " ", mark file empty, MarkedCount
// 0). The current card stays current and is shown again.
void unmarkAll(shell::AppContext& ctx, CardForm& form);

// The marked card with the smallest key greater than CurrentCard's becomes
// current (not shown). With none: a beep, CurrentCard stays, false.
bool nextMarkedCard(shell::AppContext& ctx);
// The marked card with the greatest key less than CurrentCard's.
bool previousMarkedCard(shell::AppContext& ctx);

// Asks "<MarkedCount> Karten löschen ?"; on "Ja" deletes every marked card
// as deleteCurrentCard does (so the last one deleted can be restored). An
// unmarked current card stays current; otherwise the first card of the
// file becomes current. An emptied card file asks for a first card.
void deleteMarkedCards(shell::AppContext& ctx, CardForm& form);

}  // namespace plattero::cards
