// Marking the current card: the mark operations of the main program on the
// work card file and its mark file.
//
// They wrap the storage engine's mark operations with what the program adds
// to them: the disk-space guard before marking and the count of marked
// cards (ShellState::MarkedCount). All work on the AppContext's
// WorkCardFile and MarkFile.
#pragma once

#include "storage/card_record.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

// True when the card's MatchCode is a key of the mark file.
bool IsMarked(shell::AppContext& ctx, const storage::CardRecord& card);

// Marks the card (normally CurrentCard): refused with the disk-space
// warning when less than 10 kilobytes are free; nothing when it is marked
// already. Otherwise its mark becomes "*", the stored card is updated, its
// key enters the mark file and MarkedCount grows by one. Returns true when
// the card was marked by this call.
bool MarkCard(shell::AppContext& ctx, storage::CardRecord& card);

// Unmarks the card: nothing when it is not marked; otherwise its mark
// becomes " ", the stored card is updated, its key leaves the mark file
// and MarkedCount drops by one. Returns true when it was unmarked.
bool UnmarkCard(shell::AppContext& ctx, storage::CardRecord& card);

// The mark of a card deleted from the card file a moment ago: its key
// leaves the mark file and MarkedCount drops by one (its record is gone,
// so nothing is written to the data file). Returns true when it was
// marked. Deleting the card first and its mark after it means a kill in
// between leaves either the marked card or no card, never the card
// without its mark.
bool forgetMarkOfDeletedCard(shell::AppContext& ctx, const storage::CardRecord& card);

// Marks the card again after it was unmarked for a moment (changing its
// key): as MarkCard, but without the disk-space guard, so that a mark the
// card already had is never lost.
bool remarkCard(shell::AppContext& ctx, storage::CardRecord& card);

}  // namespace plattero::cards
