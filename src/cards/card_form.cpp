/*
 * Draws the card form in a console window of its own and runs the editing of its fields one after
 * another. fieldInfo gives the place and kind of a field number; the kind decides whether its
 * value goes through the one-line input or the block editor, and values are read from and written
 * back to the CardRecord passed in. initCardForm has to run before the form is drawn, since labels
 * and window use the colour it stores. Drawing and closing share openDepth_, the window depth at
 * which the form was opened.
 */
#include "cards/card_form.h"

#include <string>

#include "cards/menu_access.h"
#include "editor/block_editor.h"
#include "shell/app_context.h"
#include "toolkit/text_editor.h"

namespace plattero::cards {

namespace {

using storage::CardRecord;
using toolkit::FieldExit;

// Columns and rows are absolute screen positions. A text that goes on with a hex digit after an
// escape needs a split literal, as in "\x81" "ckung": otherwise the c would be read as part of the
// escape.
struct Label {
  int col;
  int row;
  const char* text;
};

// The fixed texts of the form, code page 437.
constexpr Label kLabels[] = {
    {8, 4, "MatchCode:"},
    {4, 6, "Interpret...:"},
    {4, 7, "Titel.......:"},
    {4, 8, "Firma/Quelle:"},
    {4, 9, "Tontr\x84ger...:           Spielzeit:          min."},
    {4, 10, "Jahr........:           Kaufdatum:                     ( ) Master"},
    {28, 11, "Kaufpreis:                     ( ) HiFi Stereo"},
    {4, 12, "( ) Rauschunterdr\x81" "ckung..:                             ( ) Dolby Surround"},
    {4, 13, "( ) Digitale Aufzeichnung:      kHz                    ( ) Mono"},
};

constexpr int kRuleRow = 5;
constexpr int kRuleLength = 74;
constexpr int kDividerCol = 41;
constexpr int kDividerFirstRow = 14;
// The last row is included, so the divider covers nine rows, 14 to 22.
constexpr int kDividerLastRow = 22;

editor::BlockField blockField(const FieldInfo& info) {
  return editor::BlockField{info.col, info.row, info.width, info.lines, kFieldAttr};
}

// Restores the console's text colour when it goes out of scope.
class TextAttrScope {
 public:
  // The old colour is saved in the initialiser list, before the body replaces it.
  TextAttrScope(toolkit::Console& console, std::uint8_t attr)
      : console_(console), saved_(console.textAttr()) {
    console_.setTextAttr(attr);
  }
  ~TextAttrScope() { console_.setTextAttr(saved_); }
  // A copy would restore the colour a second time, perhaps after someone else has set a new one.
  TextAttrScope(const TextAttrScope&) = delete;
  TextAttrScope& operator=(const TextAttrScope&) = delete;

 private:
  toolkit::Console& console_;
  std::uint8_t saved_;
};

}  // namespace

CardForm::CardForm(toolkit::FieldInput& input, editor::BlockEditor& editor)
    : input_(input), editor_(editor) {}

void CardForm::initCardForm(shell::AppContext& ctx) {
  windowAttr_ = ctx.monochrome() ? toolkit::makeAttr(7, 0) : ctx.settings.cardForm.attr();
}

void CardForm::writeLabels(shell::AppContext& ctx) {
  toolkit::Console& console = ctx.console;
  for (const Label& label : kLabels) console.writeAbs(label.col, label.row, label.text, windowAttr_);
  console.writeAbs(kCardArea.col1, kRuleRow, std::string(kRuleLength, '\xC4'), windowAttr_);
  for (int row = kDividerFirstRow; row <= kDividerLastRow; ++row)
    console.writeAbs(kDividerCol, row, "\xB3", windowAttr_);
}

void CardForm::drawCardForm(shell::AppContext& ctx, const CardRecord& card) {
  toolkit::Console& console = ctx.console;
  // A redraw replaces the form's window instead of stacking another. The depth must still be the
  // recorded one, because closeWindow acts on the top window and would otherwise take one opened
  // later.
  if (openDepth_ > 0 && console.windowDepth() == openDepth_) console.closeWindow();
  toolkit::WindowSpec layout;
  layout.outer = kCardWindow;
  layout.frame = toolkit::Frame::Single;
  layout.attr = windowAttr_;
  layout.shadow = ctx.settings.shadow;
  console.openWindow(layout);
  openDepth_ = console.windowDepth();
  console.showCursor(false);
  writeLabels(ctx);
  console.setOutputWindow(kCardArea);
  static constexpr FieldNumber kByNumber[] = {1, 2, 3, 6, 7, 8, 9, 10, 11,
                                              12, 13, 14, 15, 16, 17, 18, 27, 36};
  showFields(ctx, card, kByNumber);
}

void CardForm::closeCardForm(shell::AppContext& ctx) {
  if (openDepth_ > 0 && ctx.console.windowDepth() == openDepth_) ctx.console.closeWindow();
  // Zero stands for no open form, so a second call does nothing.
  openDepth_ = 0;
}

void CardForm::showField(shell::AppContext& ctx, const CardRecord& card, FieldNumber number) {
  const FieldInfo info = fieldInfo(number);
  switch (info.kind) {
    case FieldKind::Line:
      // Blanks over the full width go first: a value of 4 characters in a field of 10 would
      // otherwise leave the end of a longer, older one visible.
      ctx.console.writeAbs(info.col, info.row, std::string(static_cast<std::size_t>(info.width), ' '),
                           kFieldAttr);
      ctx.console.writeAbs(info.col, info.row, lineValue(card, number), kFieldAttr);
      break;
    case FieldKind::Block:
      editor_.showBlock(ctx.console, blockField(info), blockValue(card, number));
      break;
    case FieldKind::None:
      break;
  }
}

void CardForm::showFields(shell::AppContext& ctx, const CardRecord& card,
                          std::span<const FieldNumber> list) {
  TextAttrScope colours(ctx.console, kFieldAttr);
  for (FieldNumber number : list) showField(ctx, card, number);
}

// Walks the list by index until it passes the last field or Escape is pressed, and returns the
// last exit; an empty list gives Next. A number that has no field leaves the exit unchanged, so
// the walk goes on in the same direction: Previous from index 2 over such a number at index 1
// arrives at index 0.
FieldExit CardForm::editFields(shell::AppContext& ctx, CardRecord& card,
                               std::span<const FieldNumber> list,
                               std::optional<toolkit::MouseEvent> start) {
  TextAttrScope colours(ctx.console, kFieldAttr);
  FieldExit outcome = FieldExit::Next;
  std::size_t p = 0;
  // The click the next field starts at: its cursor goes where it points.
  std::optional<toolkit::MouseEvent> click;
  if (start) {
    // A starting click that hits no field of the list is dropped, and editing begins at the first
    // entry.
    if (const auto at = fieldIndexAt(list, start->col, start->row)) {
      p = *at;
      click = start;
    }
  }
  // A click on another field of the list leaves the one being edited.
  const auto clickLeaves = [list](const toolkit::MouseEvent& e) {
    return fieldIndexAt(list, e.col, e.row).has_value();
  };
  while (p < list.size()) {
    const FieldNumber number = list[p];
    const FieldInfo info = fieldInfo(number);
    if (info.kind == FieldKind::Line) {
      std::string value = lineValue(card, number);
      const std::string picture(static_cast<std::size_t>(info.width), 'X');
      toolkit::FieldOptions options;
      options.clickLeaves = clickLeaves;
      // The offset counts from zero: a click in column 20 on a field starting at column 18 gives
      // 2.
      if (click) options.startPos = click->col - info.col;
      outcome = input_.edit(value, info.col, info.row, picture, kFieldAttr,
                            toolkit::Coords::Absolute, options);
      // Stored before the exit is examined, so Escape also writes back what the input left in
      // value. The redraw then shows the cleaned text.
      setLineValue(card, number, cleanFieldValue(value));
      showField(ctx, card, number);
      // A click positions the cursor in one field only; it is cleared before a new one may be
      // taken over.
      click.reset();
      if (outcome == FieldExit::Click) click = input_.lastClick();
    } else if (info.kind == FieldKind::Block) {
      std::vector<std::string> lines = blockValue(card, number);
      toolkit::EditorOptions options;
      options.clickLeaves = clickLeaves;
      options.startClick = click;
      outcome = editor_.EditTextField(ctx, blockField(info), lines, options);
      setBlockValue(card, number, lines);
      showField(ctx, card, number);
      click.reset();
      if (outcome == FieldExit::Click) click = editor_.lastClick();
    } else if (p == 0 && outcome == FieldExit::Previous) {
      // Going back onto a list that starts with numbers of no field would
      // stay on them for ever: Up stays in the first real field instead.
      outcome = FieldExit::Next;
    }
    if (outcome == FieldExit::Escape) break;
    if (outcome == FieldExit::Click) {
      // The click becomes the next field's starting point; if it matches no entry, the index
      // stays.
      p = fieldIndexAt(list, click->col, click->row).value_or(p);
    } else if (outcome == FieldExit::Previous) {
      // Previous in the first field edits that field again.
      if (p > 0) --p;
    } else {
      ++p;
    }
  }
  return outcome;
}

void CardForm::showCurrentCard(shell::AppContext& ctx) {
  withMenuHidden(ctx, [&] {
    ctx.console.setOutputWindow(kCardArea);
    showFields(ctx, ctx.state.CurrentCard, DisplayList);
  });
}

// Redraws just the MarkList fields and, unlike showCurrentCard, does not hide the menu.
void CardForm::showMarkField(shell::AppContext& ctx) {
  ctx.console.setOutputWindow(kCardArea);
  showFields(ctx, ctx.state.CurrentCard, MarkList);
}

}  // namespace plattero::cards
