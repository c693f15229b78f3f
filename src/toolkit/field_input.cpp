/*
 * Edits one line of text directly in the caller's string. edit() loops: it draws the value, waits
 * in Console::readEvent() for one key or click, and applies it to the value or to the cursor
 * position until something ends the loop. Typed characters pass pictureAccepts(), which judges
 * each one by the picture character at its position. The insert mode is shared with the caller,
 * and the way out and the click that caused it stay in the object after the return.
 */
#include "toolkit/field_input.h"

#include <algorithm>

#include "toolkit/console.h"

namespace plattero::toolkit {
namespace {

constexpr std::uint8_t kUmlauts[] = {129, 132, 142, 148, 153, 154, 225};  // ü ä Ä ö Ö Ü ß

bool isAsciiLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isUmlaut(std::uint8_t c) { return std::find(std::begin(kUmlauts), std::end(kUmlauts), c) != std::end(kUmlauts); }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool pictureAccepts(char pic, std::uint8_t c) {
  switch (pic) {
    case 'N':
      return isAsciiLetter(c) || isDigit(c);
    case '9':
      return isDigit(c);
    case 'A':
      return isAsciiLetter(c) || isUmlaut(c) || c == ' ';
    default:  // 'X' and anything else
      return (c >= 32 && c <= 126) || isUmlaut(c);
  }
}

FieldInput::FieldInput(Console& console, InsertMode& mode) : console_(console), mode_(mode) {}

FieldExit FieldInput::edit(std::string& value, int col, int row, std::string_view picture,
                           std::uint8_t attr, Coords coords, const FieldOptions& options) {
  const int cap = static_cast<int>(picture.size());
  if (value.size() > picture.size()) value.resize(picture.size());
  // Converted once, because writeAbs(), setCursor() and the click test below all need absolute
  // positions. With an output window starting at column 10, column 3 becomes 12.
  if (coords == Coords::Relative) {
    col = console_.outputWindow().col1 + col - 1;
    row = console_.outputWindow().row1 + row - 1;
  }
  const bool cursorWasVisible = console_.screen().cursorVisible();
  const CursorShape shapeBefore = console_.screen().cursorShape();
  // Its destructor resets the flag even when readEvent() throws ProgramExit.
  InputFieldScope inField(console_);
  int pos = 0;  // cursor position in the value, 0 to cap - 1, at most its length

  const auto draw = [&] {
    std::string shown = value;
    // Only the copy is padded, so deleted characters vanish from the screen while the value keeps
    // its real length.
    shown.resize(picture.size(), ' ');
    console_.writeAbs(col, row, shown, attr);
    console_.screen().setCursor(col + pos, row);
    console_.setCursorShape(mode_.insert ? CursorShape::Underline : CursorShape::Block);
    console_.showCursor(true);
  };
  // Directly behind the text, but never outside the field: with cap 5, a length of 3 gives 3 and a
  // length of 5 gives 4.
  const auto lastPos = [&] { return std::min(static_cast<int>(value.size()), cap - 1); };
  if (options.startPos > 0) pos = std::min(options.startPos, lastPos());
  // Puts c at the cursor; false when the picture or the room refuses it.
  const auto typeChar = [&](std::uint8_t c) {
    const auto p = static_cast<std::size_t>(pos);
    if (!pictureAccepts(picture[p], c)) return false;
    // pos never exceeds the value's length or cap - 1, so appending leaves no gap and cannot
    // overflow the field.
    if (!mode_.insert || p >= value.size()) {
      if (p < value.size()) value[p] = static_cast<char>(c);
      else value.push_back(static_cast<char>(c));
    } else {
      std::string next = value;
      next.insert(p, 1, static_cast<char>(c));
      if (static_cast<int>(next.size()) > cap) {
        // With cap 4, inserting X at position 1 turns "AB  " into "AXB ", giving up a trailing
        // blank; "ABCD" is refused.
        if (next.back() != ' ') return false;  // a full field loses nothing
        next.pop_back();
      }
      // Inserting shifts the rest onto other picture characters, so each must fit its new place.
      // Under "A99", putting B before "A1" would move A onto a 9 and is refused; value is
      // untouched because next is a copy.
      for (std::size_t i = p + 1; i < next.size(); ++i)
        if (!pictureAccepts(picture[i], static_cast<std::uint8_t>(next[i]))) return false;
      value = std::move(next);
    }
    pos = std::min(pos + 1, cap - 1);
    return true;
  };

  FieldExit exit = FieldExit::Next;
  for (bool done = false; !done;) {
    draw();
    const UserEvent input = console_.readEvent();
    if (input.mouse && input.mouse->isLeftPress()) {
      const MouseEvent& click = *input.mouse;
      if (click.within(col, row, col + cap - 1, row)) {
        // In a field at column 10 holding "abc", a click on column 16 gives offset 6, cut to 3.
        pos = std::min(click.col - col, lastPos());
      } else if (options.clickLeaves && options.clickLeaves(click)) {
        lastClick_ = click;
        exit = FieldExit::Click;
        done = true;
      }
      continue;
    }
    if (!input.key) continue;
    const Key key = *input.key;
    if (key == keys::kEnter || key == keys::kDown) {
      exit = FieldExit::Next;
      done = true;
    } else if (key == keys::kUp) {
      exit = FieldExit::Previous;
      done = true;
    } else if (key == keys::kEscape) {
      // Edits made so far stay in value, since nothing keeps the old text.
      exit = FieldExit::Escape;
      done = true;
    } else if (key == keys::kLeft) {
      pos = std::max(pos - 1, 0);
    } else if (key == keys::kRight) {
      pos = std::min(pos + 1, lastPos());
    } else if (key == keys::kHome) {
      pos = 0;
    } else if (key == keys::kEnd) {
      pos = lastPos();
    } else if (key == keys::kBackspace) {
      if (pos > 0) {
        --pos;
        value.erase(static_cast<std::size_t>(pos), 1);
      }
    } else if (key == keys::kDel) {
      if (pos < static_cast<int>(value.size())) value.erase(static_cast<std::size_t>(pos), 1);
    } else if (key == keys::kIns) {
      mode_.insert = !mode_.insert;
    } else if (!key.extended) {
      // Control codes without a branch above also end here; they are below 32, so every picture
      // refuses them.
      if (!typeChar(key.code)) console_.beep();
    }
    // Other extended keys have no meaning in a line field.
  }
  draw();
  // Must follow the last draw(), which shows the cursor and sets its shape itself.
  console_.showCursor(cursorWasVisible);
  console_.setCursorShape(shapeBefore);
  lastExit_ = exit;
  return exit;
}

}  // namespace plattero::toolkit
