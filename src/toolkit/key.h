// Key: one key as the program sees it.
//
// A key is a plain character (code page 437, 0 to 255) or an extended key,
// whose code is 128 plus its keyboard scan code (F1 = 187, Alt-X = 173).
// The two ranges overlap from 128 to 255, so a Key carries its kind and
// comparisons are made on the right kind. In the relative mouse mode the
// mouse arrives as keys too; otherwise as mouse events beside the keys
// (toolkit/mouse.h, Console::readEvent).
#pragma once

#include <cstdint>

namespace plattero::toolkit {

struct Key {
  bool extended = false;  // true: code is 128 + scan code
  std::uint8_t code = 0;  // the character, or 128 + scan code

  static constexpr Key ch(std::uint8_t c) { return Key{false, c}; }
  static constexpr Key ext(std::uint8_t c) { return Key{true, c}; }
  // True for the plain character c.
  constexpr bool is(std::uint8_t c) const { return !extended && code == c; }
  constexpr bool operator==(const Key&) const = default;
};

// The Alt + letter key for 'A'..'Z' or 'a'..'z' (scan code of the letter key
// on the standard keyboard layout); Key{} for anything else.
constexpr Key altLetter(char letter) {
  constexpr std::uint8_t kScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return Key{};
  return Key::ext(static_cast<std::uint8_t>(128 + kScan[letter - 'A']));
}

// The letter 'A'..'Z' of an Alt + letter key, or 0.
constexpr char letterOfAlt(Key key) {
  if (!key.extended) return 0;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (altLetter(c) == key) return c;
  return 0;
}

namespace keys {
// Plain characters and control characters.
inline constexpr Key kCtrlA = Key::ch(1);
inline constexpr Key kBackspace = Key::ch(8);
inline constexpr Key kTab = Key::ch(9);
inline constexpr Key kCtrlEnter = Key::ch(10);  // also Ctrl-J
inline constexpr Key kEnter = Key::ch(13);
inline constexpr Key kCtrlX = Key::ch(24);
inline constexpr Key kEscape = Key::ch(27);

// Extended keys (128 + scan code).
inline constexpr Key kShiftTab = Key::ext(128 + 15);
inline constexpr Key kF1 = Key::ext(187);
inline constexpr Key kF2 = Key::ext(188);
inline constexpr Key kF3 = Key::ext(189);
inline constexpr Key kF4 = Key::ext(190);
inline constexpr Key kF5 = Key::ext(191);
inline constexpr Key kF6 = Key::ext(192);
inline constexpr Key kF7 = Key::ext(193);
inline constexpr Key kF8 = Key::ext(194);
inline constexpr Key kF9 = Key::ext(195);
inline constexpr Key kF10 = Key::ext(196);
inline constexpr Key kHome = Key::ext(199);
inline constexpr Key kUp = Key::ext(200);
inline constexpr Key kPgUp = Key::ext(201);
inline constexpr Key kLeft = Key::ext(203);
inline constexpr Key kRight = Key::ext(205);
inline constexpr Key kEnd = Key::ext(207);
inline constexpr Key kDown = Key::ext(208);
inline constexpr Key kPgDn = Key::ext(209);
inline constexpr Key kIns = Key::ext(210);
inline constexpr Key kDel = Key::ext(211);
inline constexpr Key kShiftF10 = Key::ext(221);
inline constexpr Key kCtrlF6 = Key::ext(227);
inline constexpr Key kCtrlLeft = Key::ext(243);
inline constexpr Key kCtrlRight = Key::ext(244);
inline constexpr Key kCtrlEnd = Key::ext(245);
inline constexpr Key kCtrlPgDn = Key::ext(246);
inline constexpr Key kCtrlHome = Key::ext(247);
inline constexpr Key kAltX = altLetter('X');
}  // namespace keys

}  // namespace plattero::toolkit
