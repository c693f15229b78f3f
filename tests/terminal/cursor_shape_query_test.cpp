// The terminal's answers to the cursor shape question, sorted from the keys
// typed meanwhile.
#include "terminal/cursor_shape_query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace plattero::terminal {
namespace {

TEST(CursorShapeQueryTest, AnswersAreTakenOnlyInTheirExactForm) {
  struct Case {
    const char* bytes;
    std::optional<int> shape;
    bool complete;
    const char* other;
  };
  const Case table[] = {
      {"\x1bP1$r5 q\x1b\\\x1b[?62;22c", 5, true, ""},       // xterm, VTE, kitty
      {"\x1bP1$r0 q\x1b\\\x1b[?1;2c", 0, true, ""},
      {"\x1bP0$r2 q\x1b\\\x1b[?62c", 2, true, ""},          // either flag, if the shape is exact
      {"\x1b[?1;2c", std::nullopt, true, ""},                // tmux: no answer to the question
      {"\x1bP0$r\x1b\\\x1b[?62c", std::nullopt, true, ""},    // not supported
      {"\x1bP1$r7 q\x1b\\\x1b[?62c", std::nullopt, true, ""}, // no such shape
      {"\x1bP1$r5;2 q\x1b\\\x1b[?62c", std::nullopt, true, ""},
      {"\x1bP1$r5 q\x1b]52;c;eA==\x07\x1b\\", std::nullopt, false,
       "\x1bP1$r5 q\x1b]52;c;eA==\x07\x1b\\"},                // broken: no answer, passed on
      {"a\x1bP1$r3 q\x1b\\\x1b[Ab\x1b[?62cc", 3, true, "a\x1b[Abc"},  // keys typed meanwhile
      {"\x1bP1$r3 q", std::nullopt, false, "\x1bP1$r3 q"},  // cut off: the decoder drops the rest
      {"\x1b[1;2A", std::nullopt, false, "\x1b[1;2A"},
  };
  for (const Case& c : table) {
    const CursorShapeReply reply = parseCursorShapeReply(c.bytes);
    EXPECT_EQ(reply.shape, c.shape) << c.bytes;
    EXPECT_EQ(reply.complete, c.complete) << c.bytes;
    EXPECT_EQ(reply.otherInput, c.other) << c.bytes;
  }
  EXPECT_EQ(cursorShapeSequence(5), "\x1b[5 q");
}

}  // namespace
}  // namespace plattero::terminal
