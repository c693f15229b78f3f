// Asking the terminal for the cursor shape the user had.
//
// The back end changes the cursor's shape (underline for insert, block for
// overwrite); leaving, it must give the user's own shape back, which
// terminfo does not know (its "Se" resets to the terminal's default). So
// the terminal session asks at start: DECRQSS for DECSCUSR
// (ESC P $ q SP q ESC \), followed by a request for the primary device
// attributes (ESC [ c), which every terminal answers, so that a terminal
// without an answer to the first question costs one round trip and not
// the whole wait. An answer is taken only when it is exactly a DECSCUSR
// setting (a shape 0 to 6); the program never sends the terminal's bytes
// back. Every other byte that arrives meanwhile (keys typed ahead) is
// handed on unchanged, so no key is lost and no answer becomes a key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plattero::terminal {

// The question sent to the terminal.
inline constexpr std::string_view kCursorShapeQuestion = "\x1bP$q q\x1b\\\x1b[c";

// What the terminal sent after the question.
struct CursorShapeReply {
  std::optional<int> shape;  // the DECSCUSR shape reported, 0 to 6
  bool complete = false;     // the device attributes came: no answer follows
  std::string otherInput;    // every byte that is no complete answer, in order
};

// Sorts the bytes received after the question (all of them so far) into
// the answers and the rest. An answer cut off at the end is part of the
// rest (a late remainder is dropped by the key decoder).
CursorShapeReply parseCursorShapeReply(std::string_view bytes);

// The sequence that sets the cursor shape `shape` (0 to 6): CSI shape SP q.
std::string cursorShapeSequence(int shape);

// Sends the question to `outFd` and reads `inFd` (a terminal in raw mode)
// until the device attributes arrive or `waitMs` milliseconds have passed.
CursorShapeReply askCursorShape(int inFd, int outFd, int waitMs);

}  // namespace plattero::terminal
