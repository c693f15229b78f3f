// CardForm: the one screen form in which a card is shown and edited.
//
// The form is a framed window (column 3, row 3 to column 78, row 23) with
// fixed labels; the values of a card are drawn at fixed positions in black
// on light grey. Showing and editing take a card and a list of field
// numbers (see card_fields.h); the form keeps no card of its own, the card
// shown to the user is the shell's CurrentCard. Line fields are edited with
// the toolkit's field input, blocks with the block editor. One CardForm
// lives for the run in the card layer's module (cards_module.h); the field
// input, the editor and the context must outlive it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "cards/card_fields.h"
#include "storage/card_record.h"
#include "toolkit/console.h"
#include "toolkit/field_input.h"

namespace plattero::shell {
struct AppContext;
}
namespace plattero::editor {
class BlockEditor;
}

namespace plattero::cards {

// The card area: the contents of the form, where the commands redraw.
inline constexpr toolkit::Rect kCardArea{4, 4, 77, 23};
// The form window including its frame.
inline constexpr toolkit::Rect kCardWindow{3, 3, 78, 23};
// Colours of the field values: black on light grey.
inline constexpr std::uint8_t kFieldAttr = toolkit::makeAttr(0, 7);

class CardForm {
 public:
  CardForm(toolkit::FieldInput& input, editor::BlockEditor& editor);
  CardForm(const CardForm&) = delete;
  CardForm& operator=(const CardForm&) = delete;

  // Start-up: the window colours, 7 on 1 on a colour display (the card form
  // colours of the settings), 7 on 0 on a monochrome one.
  void initCardForm(shell::AppContext& ctx);
  // Opens the form window (the cursor hidden), writes the labels and shows
  // every field of the card. A form this object opened before and that is
  // still the newest window is closed first, so redrawing after a colour
  // change does not stack windows.
  void drawCardForm(shell::AppContext& ctx, const storage::CardRecord& card);
  // Closes the form window when it is the newest window (shut-down).
  void closeCardForm(shell::AppContext& ctx);

  // Shows the listed fields in list order. Requires: the output window is
  // the card area.
  void showFields(shell::AppContext& ctx, const storage::CardRecord& card,
                  std::span<const FieldNumber> list);
  // Edits the listed fields in list order: Enter or Down goes on, Up goes
  // back (not before the first), Escape ends; numbers that are no field
  // keep the previous outcome. A click on another field of the list goes
  // there, the cursor where the click points; `start`, a click on a field
  // of the list, starts the editing there. Changes the card in memory
  // only. Returns the outcome of the last input.
  toolkit::FieldExit editFields(shell::AppContext& ctx, storage::CardRecord& card,
                                std::span<const FieldNumber> list,
                                std::optional<toolkit::MouseEvent> start = std::nullopt);

  // Shows CurrentCard in full in the card area (a pulled-down menu hidden
  // around it).
  void showCurrentCard(shell::AppContext& ctx);
  // Shows the mark field of CurrentCard in the card area.
  void showMarkField(shell::AppContext& ctx);

  // Colours of the form window.
  std::uint8_t windowAttr() const { return windowAttr_; }

 private:
  void showField(shell::AppContext& ctx, const storage::CardRecord& card, FieldNumber number);
  void writeLabels(shell::AppContext& ctx);

  toolkit::FieldInput& input_;
  editor::BlockEditor& editor_;
  std::uint8_t windowAttr_ = toolkit::makeAttr(7, 1);
  int openDepth_ = 0;  // console window depth with the form open; 0 = not open
};

}  // namespace plattero::cards
