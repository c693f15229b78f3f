// KeyDecoder: turns the bytes a terminal sends into the program's keys.
//
// It knows the spellings of the xterm-style terminals, konsole, the Linux
// console, rxvt, tmux and screen at once (TERM is often wrong), the CSI-u and
// modifyOtherKeys forms, bracketed paste, UTF-8 or the 8-bit set of the
// terminal (turned into code page 437), the mouse reports (SGR, X10 and
// urxvt forms), which a MouseInput reads in the mouse mode set (mouse
// events where the pointer is, or the DOS program's keys: left press
// Enter, right press Escape, wheel and pointer movement arrows; the
// relative mode until setMouseMode says otherwise), and the terminal's
// answers to the program's questions (dropped, never keys). It is pure:
// bytes go in, keys and mouse events come out in the order they were sent,
// and the caller decides when a lone ESC has waited long enough
// (resolvePending). Owned by the terminal back end; tests feed it byte
// strings.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_charset.h"
#include "terminal/mouse_input.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"

namespace plattero::terminal {

struct KeyDecoderOptions {
  // CSI 23~ and CSI 24~ mean Shift-F1 and Shift-F2 (rxvt and the Linux
  // console); elsewhere they are F11 and F12, which the program has not.
  bool f11IsShiftF1 = false;
  // What bytes from 0x80 on are: UTF-8, or the characters of an 8-bit set.
  platform::TerminalCharset charset = platform::TerminalCharset::Utf8;
};

// One decoded input: a key, or a mouse event of the pointer mode.
struct DecodedInput {
  toolkit::Key key;  // when mouse is empty
  std::optional<toolkit::MouseEvent> mouse;
  bool motion = false;   // the key stands for pointer movement
  bool shifted = false;  // Shift held with a key whose code does not say so
  bool operator==(const DecodedInput&) const = default;
};

class KeyDecoder {
 public:

  explicit KeyDecoder(KeyDecoderOptions options = {}) : options_(options) {}

  // Appends bytes read from the terminal and decodes every complete key.
  void feed(std::string_view bytes);
  // The oldest decoded key, or nullopt when none is ready; mouse events
  // before it are dropped.
  std::optional<toolkit::Key> next();
  // The oldest decoded key or mouse event, or nullopt when none is ready.
  std::optional<DecodedInput> nextInput();
  // True when the key next() returned last stands for pointer movement.
  bool lastWasMotion() const { return lastWasMotion_; }
  // True when Shift was held with the key next() returned last and its
  // code does not say so: the cursor and editing keys (Shift-Up arrives as
  // Up, as the keyboard gives it, with the Shift key down).
  bool lastWasShifted() const { return lastWasShifted_; }
  // True when decoded keys are waiting.
  bool hasKey() const { return !keys_.empty(); }
  // True when the buffer ends inside a sequence (ESC alone, ESC [ 1 ; ...):
  // more bytes may complete it.
  bool hasPending() const { return !buffer_.empty(); }
  // No more bytes came in time: a lone ESC becomes Escape, ESC + letter
  // Alt + letter, an unfinished sequence is dropped.
  void resolvePending();
  // Characters typed that code page 437 lacks since the last call (the back
  // end beeps once for each, as for any refused character).
  int takeRefused();

  // How mouse reports are read from now on (see MouseInput).
  void setMouseMode(toolkit::MouseMode mode) { mouse_.setMode(mode); }
  // Relative mode: starts measuring pointer movement afresh from where the
  // pointer is now (MouseInput::resetReference).
  void resetMouseReference() { mouse_.resetReference(); }

  // Test helper: feeds `bytes`, resolves what is pending and returns every
  // key decoded, in order.
  std::vector<toolkit::Key> decodeAll(std::string_view bytes);
  // The same with the mouse events among the keys.
  std::vector<DecodedInput> decodeAllInput(std::string_view bytes);

 private:
  enum class Step { Done, NeedMore };
  // Each decodes the sequence at the start of `s` (pushing its keys) and
  // sets `used`, or returns NeedMore when `s` ends inside it and `atEnd` is
  // false. With `atEnd` set they always decide.
  Step decodeOne(std::string_view s, std::size_t& used, bool atEnd);
  Step decodeEscape(std::string_view s, std::size_t& used, bool atEnd, bool alt);
  Step decodeCsi(std::string_view s, std::size_t& used, bool alt);
  Step decodeUtf8Char(std::string_view s, std::size_t& used, bool atEnd);
  Step decodePaste(std::string_view s, std::size_t& used, bool atEnd);
  Step decodeStatusReport(std::string_view s, std::size_t& used, bool atEnd);
  void decodeEightBit(unsigned char byte);
  void decodeSs3(char final, int mods);
  // Pushes a key sent with `mods`, noting Shift for the cursor keys.
  void pushKey(toolkit::Key key, int mods);
  void pushChar(int code, int mods);
  void mouseReport(int b, int x, int y, bool press, bool x10 = false);
  void run(bool atEnd);
  void push(toolkit::Key key) { keys_.push_back(DecodedInput{key, std::nullopt, false, false}); }
  void pushShifted(toolkit::Key key) { keys_.push_back(DecodedInput{key, std::nullopt, false, true}); }

  KeyDecoderOptions options_;
  std::string buffer_;                  // bytes not yet decoded
  std::deque<DecodedInput> keys_;       // decoded, not yet taken
  bool lastWasMotion_ = false;          // of the key next() returned last
  bool lastWasShifted_ = false;         // of the key next() returned last
  int refused_ = 0;                     // characters outside code page 437
  bool inPaste_ = false;                // between CSI 200~ and CSI 201~
  bool pasteCr_ = false;                // last pasted byte was CR (CR LF = one Enter)
  MouseInput mouse_;                    // reads the mouse reports
};

}  // namespace plattero::terminal
