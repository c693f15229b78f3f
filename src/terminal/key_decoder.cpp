#include "terminal/key_decoder.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

namespace plattero::terminal {
namespace {

using toolkit::Key;
namespace keys = toolkit::keys;
using platform::Utf8Step;
using platform::decodeUtf8;
using platform::unicodeToCp437;

constexpr char kEsc = 0x1B;
// A sequence that has not ended after this many bytes is garbage.
constexpr std::size_t kMaxSequence = 64;

// Modifier bits as the terminals count them (parameter m = 1 + bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// Modifier bits from the parameter m (missing: -1 or 0 means none); Meta,
// Super and the lock bits are ignored.
int modsFrom(int m) { return m > 1 ? (m - 1) & (kShift | kAlt | kCtrl) : 0; }

// The keys that carry modifiers in their own codes.
enum class Base { F, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

// The key for a function or editing key with modifiers. Where the keyboard
// has no separate code for a combination (Alt-Up, Shift-Home ...), the plain
// key is given. F keys: Alt before Ctrl before Shift.
Key baseKey(Base base, int mods, int fn = 0) {
  const bool ctrl = mods & kCtrl;
  switch (base) {
    case Base::F:
      if (mods & kAlt) return Key::ext(static_cast<std::uint8_t>(231 + fn));
      if (ctrl) return Key::ext(static_cast<std::uint8_t>(221 + fn));
      if (mods & kShift) return Key::ext(static_cast<std::uint8_t>(211 + fn));
      return Key::ext(static_cast<std::uint8_t>(186 + fn));
    case Base::Up: return keys::kUp;
    case Base::Down: return keys::kDown;
    case Base::Left: return ctrl ? keys::kCtrlLeft : keys::kLeft;
    case Base::Right: return ctrl ? keys::kCtrlRight : keys::kRight;
    case Base::Home: return ctrl ? keys::kCtrlHome : keys::kHome;
    case Base::End: return ctrl ? keys::kCtrlEnd : keys::kEnd;
    case Base::PgUp: return keys::kPgUp;  // Ctrl-PgUp has no code that fits a byte
    case Base::PgDn: return ctrl ? keys::kCtrlPgDn : keys::kPgDn;
    case Base::Ins: return keys::kIns;
    case Base::Del: return keys::kDel;
  }
  return Key{};
}

// The cursor and editing keys whose xterm form ends in a letter.
std::optional<Key> letterKey(char final, int mods) {
  switch (final) {
    case 'A': return baseKey(Base::Up, mods);
    case 'B': return baseKey(Base::Down, mods);
    case 'C': return baseKey(Base::Right, mods);
    case 'D': return baseKey(Base::Left, mods);
    case 'H': return baseKey(Base::Home, mods);
    case 'F': return baseKey(Base::End, mods);
    case 'P': case 'Q': case 'R': case 'S': return baseKey(Base::F, mods, final - 'P' + 1);
    default: return std::nullopt;
  }
}

// Numbers of the CSI n ~ keys of all families (rxvt and the Linux console
// number Shift-F1..F10 as F11..F20: 23 24 25 26 28 29 31 32 33 34).
std::optional<Key> tildeKey(int n, int mods, bool f11IsShiftF1) {
  switch (n) {
    case 1: case 7: return baseKey(Base::Home, mods);
    case 2: return baseKey(Base::Ins, mods);
    case 3: return baseKey(Base::Del, mods);
    case 4: case 8: return baseKey(Base::End, mods);
    case 5: return baseKey(Base::PgUp, mods);
    case 6: return baseKey(Base::PgDn, mods);
    case 11: case 12: case 13: case 14: case 15: return baseKey(Base::F, mods, n - 10);
    case 17: case 18: case 19: case 20: case 21: return baseKey(Base::F, mods, n - 11);
    case 23: case 24:
      if (!f11IsShiftF1) return std::nullopt;
      return baseKey(Base::F, mods | kShift, n - 22);
    case 25: case 26: return baseKey(Base::F, mods | kShift, n - 22);
    case 28: case 29: return baseKey(Base::F, mods | kShift, n - 23);
    case 31: case 32: case 33: case 34: return baseKey(Base::F, mods | kShift, n - 24);
    default: return std::nullopt;
  }
}

// The private key numbers of the kitty keypad, as ordinary keys.
std::optional<Key> kittyKeypad(int code) {
  if (code >= 57399 && code <= 57408) return Key::ch(static_cast<std::uint8_t>('0' + code - 57399));
  switch (code) {
    case 57409: return Key::ch('.');
    case 57410: return Key::ch('/');
    case 57411: return Key::ch('*');
    case 57412: return Key::ch('-');
    case 57413: return Key::ch('+');
    case 57414: return keys::kEnter;
    case 57415: return Key::ch('=');
    case 57417: return keys::kLeft;
    case 57418: return keys::kRight;
    case 57419: return keys::kUp;
    case 57420: return keys::kDown;
    case 57421: return keys::kPgUp;
    case 57422: return keys::kPgDn;
    case 57423: return keys::kHome;
    case 57424: return keys::kEnd;
    case 57425: return keys::kIns;
    case 57426: return keys::kDel;
    default: return std::nullopt;
  }
}

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Parameters of a CSI sequence: decimal numbers split at ';' (a ':' starts
// sub-fields, which are ignored); -1 stands for an empty parameter.
std::vector<int> splitParams(std::string_view p) {
  std::vector<int> out;
  int value = -1;
  bool sub = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 1'000'000) value = 1'000'000;
    }
  }
  out.push_back(value);
  return out;
}

int param(const std::vector<int>& p, std::size_t i) { return i < p.size() ? p[i] : -1; }

// The cursor and editing keys: Shift held with them is not in their code.
bool isCursorKey(Key key) {
  for (Key k : {keys::kUp, keys::kDown, keys::kLeft, keys::kRight, keys::kHome, keys::kEnd,
                keys::kPgUp, keys::kPgDn, keys::kIns, keys::kDel, keys::kCtrlLeft,
                keys::kCtrlRight, keys::kCtrlHome, keys::kCtrlEnd, keys::kCtrlPgDn})
    if (key == k) return true;
  return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  buffer_.append(bytes);
  run(false);
}

std::optional<Key> KeyDecoder::next() {
  while (std::optional<DecodedInput> d = nextInput())
    if (!d->mouse) return d->key;
  return std::nullopt;
}

std::optional<DecodedInput> KeyDecoder::nextInput() {
  if (keys_.empty()) return std::nullopt;
  const DecodedInput d = keys_.front();
  keys_.pop_front();
  lastWasMotion_ = d.motion;
  lastWasShifted_ = d.shifted;
  return d;
}

void KeyDecoder::resolvePending() { run(true); }

int KeyDecoder::takeRefused() {
  const int n = refused_;
  refused_ = 0;
  return n;
}

std::vector<Key> KeyDecoder::decodeAll(std::string_view bytes) {
  feed(bytes);
  resolvePending();
  std::vector<Key> out;
  for (const DecodedInput& d : keys_)
    if (!d.mouse) out.push_back(d.key);
  keys_.clear();
  return out;
}

std::vector<DecodedInput> KeyDecoder::decodeAllInput(std::string_view bytes) {
  feed(bytes);
  resolvePending();
  std::vector<DecodedInput> out(keys_.begin(), keys_.end());
  keys_.clear();
  return out;
}

void KeyDecoder::run(bool atEnd) {
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    std::size_t used = 0;
    const std::string_view rest = std::string_view(buffer_).substr(pos);
    if (decodeOne(rest, used, atEnd) == Step::NeedMore) break;
    pos += used > 0 ? used : 1;
  }
  buffer_.erase(0, pos);
}

KeyDecoder::Step KeyDecoder::decodeOne(std::string_view s, std::size_t& used, bool atEnd) {
  if (inPaste_) return decodePaste(s, used, atEnd);
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == kEsc) return decodeEscape(s, used, atEnd, false);
  used = 1;
  if (b >= 0x80) {
    if (options_.charset == platform::TerminalCharset::Utf8) return decodeUtf8Char(s, used, atEnd);
    decodeEightBit(b);
    return Step::Done;
  }
  switch (b) {
    case 0x00: break;  // Ctrl-Space: no key of the program
    case 0x7F: case 0x08: push(keys::kBackspace); break;
    default: push(Key::ch(b)); break;  // Enter 13, Ctrl-J 10, Tab, Ctrl-A .. code 31, text
  }
  return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeUtf8Char(std::string_view s, std::size_t& used, bool atEnd) {
  const Utf8Step step = decodeUtf8(s);
  used = 1;
  switch (step.status) {
    case Utf8Step::Status::Incomplete:
      if (!atEnd) return Step::NeedMore;
      ++refused_;
      used = s.size();
      return Step::Done;
    case Utf8Step::Status::Invalid:
      return Step::Done;  // a stray byte: dropped
    case Utf8Step::Status::Ok:
      break;
  }
  used = step.length;
  pushChar(static_cast<int>(step.codePoint), 0);
  return Step::Done;
}

// A byte from 0x80 on from a terminal in an 8-bit set: the character of
// that set, refused like any other where code page 437 lacks it (and where
// it is no character of the set at all).
void KeyDecoder::decodeEightBit(unsigned char byte) {
  if (const auto ch = platform::eightBitCharacter(options_.charset, byte)) {
    pushChar(static_cast<int>(*ch), 0);
    return;
  }
  ++refused_;
}

// A character key, possibly with modifiers (plain text, CSI-u, CSI 27;m;c~).
void KeyDecoder::pushChar(int code, int mods) {
  const bool ctrl = mods & kCtrl;
  const bool alt = mods & kAlt;
  const bool shift = mods & kShift;
  switch (code) {
    case 13: push(ctrl ? keys::kCtrlEnter : keys::kEnter); return;
    case 10: push(keys::kCtrlEnter); return;
    case 9: push(shift ? keys::kShiftTab : keys::kTab); return;
    case 27: push(keys::kEscape); return;
    case 8: case 127: push(keys::kBackspace); return;
    default: break;
  }
  if (code >= 57344 && code <= 63743) {  // kitty's private-use function keys
    if (auto k = kittyKeypad(code)) push(*k);
    return;
  }
  if (code < 0) return;
  if (ctrl) {
    if (isLetter(code)) {
      push(Key::ch(static_cast<std::uint8_t>(code & 0x1F)));
      return;
    }
    switch (code) {
      case '[': case '3': push(keys::kEscape); return;
      case '\\': case '4': push(Key::ch(28)); return;
      case ']': case '5': push(Key::ch(29)); return;
      case '^': case '6': case '~': push(Key::ch(30)); return;
      case '_': case '-': case '/': case '7': push(Key::ch(31)); return;
      case '@': case ' ': case '2': return;  // NUL: no key of the program
      default: break;  // Ctrl has no meaning for this key: the character
    }
  }
  if (alt && isLetter(code)) {
    push(toolkit::altLetter(static_cast<char>(code)));
    return;
  }
  if (code < 0x80) {
    if (shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code == 0) return;
    push(Key::ch(static_cast<std::uint8_t>(code)));
    return;
  }
  // Typed non-ASCII text: only what code page 437 has in its upper half
  // (its glyphs for 1 to 31 and 127 must not turn into control keys).
  const auto byte = unicodeToCp437(static_cast<char32_t>(code));
  if (byte && *byte >= 0x80) push(Key::ch(*byte));
  else ++refused_;
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::string_view s, std::size_t& used, bool atEnd,
                                          bool alt) {
  const int altBit = alt ? kAlt : 0;
  if (s.size() < 2) {
    if (!atEnd) return Step::NeedMore;
    push(keys::kEscape);  // a lone Escape key
    used = 1;
    return Step::Done;
  }
  const char c = s[1];
  if (c == '[') {
    if (s.size() < 3) {
      if (!atEnd) return Step::NeedMore;
      used = 2;  // Alt-[ or a cut-off sequence: no key of the program
      return Step::Done;
    }
    if (s[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
      if (s.size() < 4) {
        if (!atEnd) return Step::NeedMore;
        used = 3;
        return Step::Done;
      }
      used = 4;
      if (s[3] >= 'A' && s[3] <= 'E') push(baseKey(Base::F, altBit, s[3] - 'A' + 1));
      return Step::Done;
    }
    if (decodeCsi(s, used, alt) == Step::Done) return Step::Done;
    if (!atEnd) return Step::NeedMore;
    used = s.size();  // unfinished sequence: dropped whole
    return Step::Done;
  }
  if (c == 'O') {
    if (s.size() < 3) {
      if (!atEnd) return Step::NeedMore;
      push(toolkit::altLetter('O'));
      used = 2;
      return Step::Done;
    }
    if (s[2] >= '1' && s[2] <= '9') {  // konsole: SS3 m P..S
      if (s.size() < 4) {
        if (!atEnd) return Step::NeedMore;
        used = 3;
        return Step::Done;
      }
      used = 4;
      decodeSs3(s[3], modsFrom(s[2] - '0') | altBit);
      return Step::Done;
    }
    used = 3;
    decodeSs3(s[2], altBit);
    return Step::Done;
  }
  if (c == kEsc && !alt) {
    // ESC ESC: Alt + the sequence that follows, or two Escape keys.
    if (s.size() < 3) {
      if (!atEnd) return Step::NeedMore;
      push(keys::kEscape);
      push(keys::kEscape);
      used = 2;
      return Step::Done;
    }
    if (s[2] == '[' && s.size() < 4 && !atEnd) return Step::NeedMore;
    if (s[2] == '[' && s.size() >= 4 && (s[3] == '<' || s[3] == 'M')) {
      // A mouse report right after an Escape is no Alt chord: the Escape
      // stands alone.
      push(keys::kEscape);
      used = 1;
      return Step::Done;
    }
    if (s[2] == '[' || s[2] == 'O') {
      std::size_t inner = 0;
      if (decodeEscape(s.substr(1), inner, atEnd, true) == Step::NeedMore) return Step::NeedMore;
      used = 1 + inner;
      return Step::Done;
    }
  }
  if (c == 'P') {  // the terminal's answer to a status question, or Alt-P
    const Step step = decodeStatusReport(s, used, atEnd);
    if (step == Step::NeedMore || used > 0) return step;
  }
  if (c == '\t') {  // Linux console Shift-Tab
    push(keys::kShiftTab);
    used = 2;
    return Step::Done;
  }
  if (isLetter(static_cast<unsigned char>(c))) {
    push(toolkit::altLetter(c));
    used = 2;
    return Step::Done;
  }
  // ESC and a key Alt does not change: Escape, then that key on its own.
  push(keys::kEscape);
  used = 1;
  return Step::Done;
}

void KeyDecoder::decodeSs3(char final, int mods) {
  if (auto k = letterKey(final, mods)) {
    pushKey(*k, mods);
    return;
  }
  switch (final) {
    case 'M': push(keys::kEnter); return;           // keypad Enter
    case 'a': push(keys::kUp); return;              // rxvt Ctrl-Up
    case 'b': push(keys::kDown); return;            // rxvt Ctrl-Down
    case 'c': push(keys::kCtrlRight); return;       // rxvt Ctrl-Right
    case 'd': push(keys::kCtrlLeft); return;        // rxvt Ctrl-Left
    case 'X': push(Key::ch('=')); return;           // keypad =
    default: break;
  }
  if (final >= 'j' && final <= 'y') {  // keypad in application mode
    static constexpr char kKeypad[] = "*+,-./0123456789";
    push(Key::ch(static_cast<std::uint8_t>(kKeypad[final - 'j'])));
  }
}

KeyDecoder::Step KeyDecoder::decodeCsi(std::string_view s, std::size_t& used, bool alt) {
  // A sequence without its final byte within kMaxSequence bytes is garbage,
  // whether its bytes arrived in one read or in many.
  const std::size_t end = std::min(s.size(), kMaxSequence + 1);
  std::size_t i = 2;
  while (i < end && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  const std::string_view params = s.substr(2, i - 2);
  bool rxvtFinal = false;
  const std::size_t interStart = i;
  while (i < end && s[i] >= 0x20 && s[i] <= 0x2F) {
    if (s[i] == '$' && i == interStart && !params.empty() &&
        params.find_first_not_of("0123456789") == std::string_view::npos) {
      rxvtFinal = true;  // rxvt Shift form: CSI n $
      break;
    }
    ++i;
  }
  if (i >= end) {
    if (s.size() > kMaxSequence) {
      used = end;
      return Step::Done;
    }
    return Step::NeedMore;
  }
  const char final = s[i];
  if (!rxvtFinal && (final < 0x40 || final > 0x7E)) {
    used = i;  // broken sequence: dropped up to the byte that broke it
    return Step::Done;
  }
  used = i + 1;
  const bool hasInter = i > interStart && !rxvtFinal;

  if (final == 'M' && params.empty() && !hasInter) {  // legacy mouse: CSI M b x y
    if (s.size() < i + 4) return Step::NeedMore;
    const int b = static_cast<unsigned char>(s[i + 1]) - 32;
    mouseReport(b, static_cast<unsigned char>(s[i + 2]) - 32,
                static_cast<unsigned char>(s[i + 3]) - 32, (b & 3) != 3, true);
    used = i + 4;
    return Step::Done;
  }

  char marker = 0;
  std::string_view body = params;
  if (!body.empty() && body[0] >= 0x3C) {
    marker = body[0];
    body.remove_prefix(1);
  }
  const std::vector<int> p = splitParams(body);
  if (marker == '<' && (final == 'M' || final == 'm') && !hasInter) {
    mouseReport(param(p, 0), param(p, 1), param(p, 2), final == 'M');
    return Step::Done;
  }
  if (marker != 0 || hasInter) return Step::Done;  // replies and modes: no key

  const int altBit = alt ? kAlt : 0;
  const int n = param(p, 0);
  const int mods = modsFrom(param(p, 1)) | altBit;
  int keyMods = mods;  // the modifiers the key was sent with
  std::optional<Key> key;
  switch (final) {
    case '~':
      if (n == 27) {  // modifyOtherKeys: CSI 27 ; m ; code ~
        pushChar(param(p, 2), mods);
        return Step::Done;
      }
      if (n == 200) {
        inPaste_ = true;
        pasteCr_ = false;
        return Step::Done;
      }
      key = tildeKey(n, mods, options_.f11IsShiftF1);
      break;
    case '$': keyMods = kShift | altBit; key = tildeKey(n, keyMods, options_.f11IsShiftF1); break;
    case '^': keyMods = kCtrl | altBit; key = tildeKey(n, keyMods, options_.f11IsShiftF1); break;
    case '@':
      keyMods = kCtrl | kShift | altBit;
      key = tildeKey(n, keyMods, options_.f11IsShiftF1);
      break;
    case 'u': pushChar(n, mods); return Step::Done;
    case 'Z': key = keys::kShiftTab; break;
    case 'P': case 'Q': case 'R': case 'S':
      // CSI 1;m P..S; with another first number it is a report (CSI r;c R).
      if (n == -1 || n == 1) key = letterKey(final, mods);
      break;
    case 'a': keyMods = kShift; key = keys::kUp; break;  // rxvt Shift-arrows
    case 'b': keyMods = kShift; key = keys::kDown; break;
    case 'c': keyMods = kShift; key = keys::kRight; break;
    case 'd': keyMods = kShift; key = keys::kLeft; break;
    case 'M':  // urxvt mouse: CSI b ; x ; y M with b offset by 32
      if (p.size() == 3) {
        const int b = n - 32;
        mouseReport(b, param(p, 1), param(p, 2), (b & 3) != 3);
      }
      return Step::Done;
    default: key = letterKey(final, mods); break;
  }
  if (key) pushKey(*key, keyMods);
  return Step::Done;
}

void KeyDecoder::pushKey(Key key, int mods) {
  if ((mods & kShift) && isCursorKey(key)) pushShifted(key);
  else push(key);
}

// ESC P <digits> $ r <text> ESC \: the terminal's status report, the answer
// to a DECRQSS question (the cursor shape, asked at start; a late answer
// lands here). Dropped whole; never keys. With `used` left 0 the bytes are
// no report (ESC P is then Alt-P).
KeyDecoder::Step KeyDecoder::decodeStatusReport(std::string_view s, std::size_t& used,
                                                bool atEnd) {
  used = 0;
  std::size_t i = 2;
  while (i < s.size() && i < 6 && isDigit(s[i])) ++i;
  for (char expected : {'$', 'r'}) {
    if (i >= s.size()) return atEnd ? Step::Done : Step::NeedMore;
    if (s[i] != expected) return Step::Done;
    ++i;
  }
  const std::size_t end = std::min(s.size(), kMaxSequence + 1);
  for (; i < end; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == kEsc) {
      if (i + 1 >= s.size()) {
        if (!atEnd) return Step::NeedMore;
        used = s.size();
        return Step::Done;
      }
      used = s[i + 1] == '\\' ? i + 2 : i;  // a broken report ends at the ESC
      return Step::Done;
    }
    if (b < 0x20 || b > 0x7E) {
      used = i;  // broken: dropped up to the byte that broke it
      return Step::Done;
    }
  }
  if (s.size() > kMaxSequence || atEnd) {
    used = end;
    return Step::Done;
  }
  return Step::NeedMore;
}

void KeyDecoder::mouseReport(int b, int x, int y, bool press, bool x10) {
  mouse_.report(
      MouseReport{b, x, y, press, x10},
      [this](Key key, bool motion) {
        keys_.push_back(DecodedInput{key, std::nullopt, motion});
      },
      [this](const toolkit::MouseEvent& event) {
        keys_.push_back(DecodedInput{Key{}, event, false});
      });
}

KeyDecoder::Step KeyDecoder::decodePaste(std::string_view s, std::size_t& used, bool atEnd) {
  static constexpr std::string_view kEnd = "\x1b[201~";
  used = 1;
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == kEsc) {
    if (s.substr(0, kEnd.size()) == kEnd) {
      inPaste_ = false;
      used = kEnd.size();
      return Step::Done;
    }
    if (s.size() < kEnd.size() && kEnd.substr(0, s.size()) == s && !atEnd) return Step::NeedMore;
    return Step::Done;  // an escape inside pasted text is no key
  }
  const bool afterCr = pasteCr_;
  pasteCr_ = b == '\r';
  if (b == '\r') {
    push(keys::kEnter);
  } else if (b == '\n') {
    if (!afterCr) push(keys::kEnter);  // CR LF is one line end
  } else if (b == '\t') {
    push(keys::kTab);
  } else if (b >= 0x80) {
    if (options_.charset == platform::TerminalCharset::Utf8) return decodeUtf8Char(s, used, atEnd);
    decodeEightBit(b);
  } else if (b >= 0x20 && b < 0x7F) {
    push(Key::ch(b));
  }
  return Step::Done;
}

}  // namespace plattero::terminal
