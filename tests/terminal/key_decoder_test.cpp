// The key decoder on byte strings, one table per terminal family.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plattero::terminal {
namespace {

using toolkit::Key;
namespace keys = toolkit::keys;

struct Case {
  const char* bytes;
  std::vector<Key> expected;
};

std::string describe(const std::vector<Key>& ks) {
  std::string out;
  for (Key k : ks) out += (k.extended ? "ext " : "ch ") + std::to_string(k.code) + "; ";
  return out;
}

std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) out += "ESC ";
    else if (c < 0x20 || c >= 0x7F) out += "\\x" + std::to_string(c) + " ";
    else out.push_back(static_cast<char>(c));
  }
  return out;
}

void runTable(const std::vector<Case>& table, KeyDecoderOptions options = {}) {
  for (const Case& c : table) {
    KeyDecoder decoder(options);
    const std::vector<Key> got = decoder.decodeAll(c.bytes);
    EXPECT_EQ(got, c.expected) << "input: " << printable(c.bytes) << " got: " << describe(got)
                               << " expected: " << describe(c.expected);
  }
}

Key ext(int code) { return Key::ext(static_cast<std::uint8_t>(code)); }
Key ch(int code) { return Key::ch(static_cast<std::uint8_t>(code)); }

TEST(KeyDecoderTest, XtermStyle) {
  runTable({
      {"\x1bOP", {keys::kF1}},
      {"\x1bOQ\x1bOR\x1bOS", {keys::kF2, keys::kF3, keys::kF4}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {keys::kF5, keys::kF6, keys::kF7, keys::kF8, keys::kF9, keys::kF10}},
      {"\x1b[21;2~", {keys::kShiftF10}},
      {"\x1b[17;5~", {keys::kCtrlF6}},
      {"\x1b[1;2P", {ext(212)}},           // Shift-F1
      {"\x1b[1;5S", {ext(225)}},           // Ctrl-F4
      {"\x1b[1;3P", {ext(232)}},           // Alt-F1
      {"\x1b[21;3~", {ext(241)}},          // Alt-F10
      {"\x1b[15;2~", {ext(216)}},          // Shift-F5
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}},
      {"\x1bOA\x1bOD", {keys::kUp, keys::kLeft}},  // application cursor mode
      {"\x1b[1;5D\x1b[1;5C", {keys::kCtrlLeft, keys::kCtrlRight}},
      {"\x1b[1;6D", {keys::kCtrlLeft}},   // Ctrl-Shift-Left
      {"\x1b[1;2A", {keys::kUp}},         // Shift-Up has no code of its own
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {keys::kHome, keys::kEnd, keys::kHome, keys::kEnd}},
      {"\x1b[1;5H\x1b[1;5F", {keys::kCtrlHome, keys::kCtrlEnd}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {keys::kIns, keys::kDel, keys::kPgUp, keys::kPgDn}},
      {"\x1b[5;5~\x1b[6;5~", {keys::kPgUp, keys::kCtrlPgDn}},
      {"\x1b[3;130~", {keys::kDel}},      // lock bits are ignored
      {"\x1b[Z", {keys::kShiftTab}},
      {"\x7f\x08", {keys::kBackspace, keys::kBackspace}},
      {"\r\n\t", {keys::kEnter, keys::kCtrlEnter, keys::kTab}},
      {"\x1b" "d\x1bX\x1bx", {ext(160), keys::kAltX, keys::kAltX}},
      {"\x1b" "b\x1b" "c\x1b" "e\x1b" "f\x1bh\x1bl\x1br\x1bs",
       {ext(176), ext(174), ext(146), ext(161), ext(163), ext(166), ext(147), ext(159)}},
      {"\x1f\x01\x0b\x18\x03\x1a\x1c\x1d\x1e", {ch(31), ch(1), ch(11), ch(24), ch(3), ch(26),
                                                 ch(28), ch(29), ch(30)}},
      {"\x1bOM", {keys::kEnter}},         // keypad Enter in application mode
      {"\x1bOp\x1bOk", {ch('0'), ch('+')}},
  });
}

TEST(KeyDecoderTest, Konsole) {
  runTable({
      {"\x1bO2P", {ext(212)}},   // Shift-F1
      {"\x1bO5R", {ext(224)}},   // Ctrl-F3
      {"\x1bO3S", {ext(235)}},   // Alt-F4
      {"\x1b[21;2~", {keys::kShiftF10}},
  });
}

TEST(KeyDecoderTest, TmuxAndScreen) {
  runTable({
      {"\x1b[1~\x1b[4~", {keys::kHome, keys::kEnd}},
      {"\x1bOP\x1b[24~", {keys::kF1}},    // F12: no key of the program, dropped
      {"\x1b[1;5D\x1b[21;2~", {keys::kCtrlLeft, keys::kShiftF10}},  // passed through screen
      {"\x1b[27;5;13~", {keys::kCtrlEnter}},  // tmux extended keys, xterm format
      {"\x1b[13;5u", {keys::kCtrlEnter}},     // tmux csi-u format
  });
}

TEST(KeyDecoderTest, Rxvt) {
  const KeyDecoderOptions rxvt{true};
  runTable({
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {keys::kF1, keys::kF2, keys::kF3, keys::kF4}},
      {"\x1b[7~\x1b[8~", {keys::kHome, keys::kEnd}},
      {"\x1b[34~", {keys::kShiftF10}},
      {"\x1b[23~\x1b[24~\x1b[25~\x1b[26~", {ext(212), ext(213), ext(214), ext(215)}},
      {"\x1b[28~\x1b[29~\x1b[31~\x1b[33~", {ext(216), ext(217), ext(218), ext(220)}},
      {"\x1b[17^", {keys::kCtrlF6}},
      {"\x1b[23^", {ext(222)}},           // Ctrl-Shift-F1: Ctrl-F1
      {"\x1b[7^\x1b[8$", {keys::kCtrlHome, keys::kEnd}},
      {"\x1bOd\x1bOc", {keys::kCtrlLeft, keys::kCtrlRight}},
      {"\x1b[a\x1b[d", {keys::kUp, keys::kLeft}},  // Shift-arrows
      {"\x1b\x1b[A", {keys::kUp}},        // Alt-Up: the plain arrow
      {"\x1b\x1b[11~", {ext(232)}},       // Alt-F1 with an ESC prefix
  }, rxvt);
  // Outside rxvt and the console, 23 and 24 are F11 and F12.
  runTable({{"\x1b[23~\x1b[25~", {ext(214)}}});
}

TEST(KeyDecoderTest, LinuxConsole) {
  const KeyDecoderOptions linux{true};
  runTable({
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {keys::kF1, keys::kF2, keys::kF3, keys::kF4, keys::kF5}},
      {"\x1b[17~\x1b[21~", {keys::kF6, keys::kF10}},
      {"\x1b[1~\x1b[4~", {keys::kHome, keys::kEnd}},
      {"\x1b[34~", {keys::kShiftF10}},
      {"\x1b\t", {keys::kShiftTab}},
      {"\x1f", {ch(31)}},
  }, linux);
}

TEST(KeyDecoderTest, CsiUAndModifyOtherKeys) {
  runTable({
      {"\x1b[13;5u", {keys::kCtrlEnter}},
      {"\x1b[27u", {keys::kEscape}},
      {"\x1b[97;5u\x1b[107;5u\x1b[120;5u", {ch(1), ch(11), keys::kCtrlX}},
      {"\x1b[100;3u\x1b[120;3u", {ext(160), keys::kAltX}},
      {"\x1b[45;5u\x1b[27;5;45~", {ch(31), ch(31)}},
      {"\x1b[27;3;100~", {ext(160)}},     // Alt-d, modifyOtherKeys
      {"\x1b[9;2u", {keys::kShiftTab}},
      {"\x1b[97;2u", {ch('A')}},
      {"\x1b[228u", {ch(0x84)}},          // ä as a code point
      {"\x1b[57399u\x1b[57414u\x1b[57419u", {ch('0'), keys::kEnter, keys::kUp}},  // kitty keypad
      {"\x1b[57364u", {}},                // another private key: nothing
  });
}

TEST(KeyDecoderTest, Utf8ToCodePage437) {
  runTable({
      {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", {ch(0x84), ch(0x94), ch(0x81), ch(0xE1)}},
      {"\xc3\x84\xc3\x96\xc3\x9c", {ch(0x8E), ch(0x99), ch(0x9A)}},
      {"\xe2\x94\x80", {ch(0xC4)}},        // box drawing ─
      {"\xe2\x82\xac" "a", {ch('a')}},     // € is not in code page 437: refused
      {"\xe2\x98\xba", {}},                // ☺ must not turn into Ctrl-A
      {"\xc3" "a", {ch('a')}},             // broken sequence: dropped
      {"\xff", {}},
  });
  KeyDecoder d;
  d.decodeAll("\xe2\x82\xac\xe2\x98\xba");
  EXPECT_EQ(d.takeRefused(), 2);
  EXPECT_EQ(d.takeRefused(), 0);
}

// Shift with a cursor or editing key has no code of its own: the key comes
// as the plain key, with Shift noted (the lists take Shift-Up and
// Shift-Down for the marked cards).
TEST(KeyDecoderTest, ShiftWithCursorKeysIsNoted) {
  struct ShiftCase {
    const char* bytes;
    Key key;
    bool shifted;
  };
  const ShiftCase table[] = {
      {"\x1b[1;2A", keys::kUp, true},     // xterm, VTE, kitty, tmux
      {"\x1b[1;2B", keys::kDown, true},
      {"\x1b[a", keys::kUp, true},        // rxvt
      {"\x1b[b", keys::kDown, true},
      {"\x1b[1;4B", keys::kDown, true},   // Shift-Alt-Down
      {"\x1b[1;6D", keys::kCtrlLeft, true},
      {"\x1b[5;2~", keys::kPgUp, true},
      {"\x1b[7$", keys::kHome, true},     // rxvt Shift-Home
      {"\x1b[A", keys::kUp, false},
      {"\x1bOB", keys::kDown, false},
      {"\x1b[1;5C", keys::kCtrlRight, false},
      {"\x1b[1;3A", keys::kUp, false},    // Alt-Up
      {"\x1b[1;2P", ext(212), false},     // Shift-F1 has its own code
      {"\x1b[Z", keys::kShiftTab, false},
      {"A", ch('A'), false},
  };
  for (const ShiftCase& c : table) {
    KeyDecoder d;
    d.feed(c.bytes);
    d.resolvePending();
    const auto key = d.next();
    ASSERT_TRUE(key.has_value()) << printable(c.bytes);
    EXPECT_EQ(*key, c.key) << printable(c.bytes);
    EXPECT_EQ(d.lastWasShifted(), c.shifted) << printable(c.bytes);
    EXPECT_FALSE(d.hasKey()) << printable(c.bytes);
  }
  KeyDecoder d;  // the note belongs to one key only
  d.feed("\x1b[1;2B\x1b[B");
  d.next();
  EXPECT_TRUE(d.lastWasShifted());
  d.next();
  EXPECT_FALSE(d.lastWasShifted());
}

// A terminal in an 8-bit set sends its own characters, not UTF-8; what code
// page 437 lacks is refused, and a control byte 0x80 to 0x9F is no key.
TEST(KeyDecoderTest, EightBitTerminals) {
  using platform::TerminalCharset;
  const KeyDecoderOptions latin1{false, TerminalCharset::Latin1};
  runTable({
      {"\xE4\xF6\xFC\xDF\xC4\xD6\xDC", {ch(0x84), ch(0x94), ch(0x81), ch(0xE1), ch(0x8E),
                                       ch(0x99), ch(0x9A)}},
      {"\xE9\xB5\xB0\xBD", {ch(0x82), ch(0xE6), ch(0xF8), ch(0xAB)}},
      {"\xF8" "a", {ch('a')}},            // ø: not in code page 437
      {"\xC3\xA4", {}},                   // UTF-8 bytes are Latin-1 characters here
      {"\x90\x9C" "b", {ch('b')}},
      {"\x1b[200~\xE4\xF8\r\x1b[201~", {ch(0x84), keys::kEnter}},
      {"\x1b[1;2A\x1b" "d", {keys::kUp, ext(160)}},
  }, latin1);
  runTable({{"\xA4\xBD\xBC\xE4", {ch(0x84)}}},  // € œ Œ are no code page 437 characters
           KeyDecoderOptions{false, TerminalCharset::Latin9});
  runTable({{"\xE4" "a\xC3\xA4", {ch('a')}}}, KeyDecoderOptions{false, TerminalCharset::Ascii});
  KeyDecoder d(latin1);
  d.decodeAll("\xF8\x90\xA4\xE4");
  EXPECT_EQ(d.takeRefused(), 3);  // one beep for each
}

// The terminal's status report (its answer to the cursor shape question
// at start, possibly late) is dropped whole; ESC P of anything else is
// Alt-P as before.
TEST(KeyDecoderTest, StatusReportsAreNoKeys) {
  const Key altP = toolkit::altLetter('P');
  runTable({
      {"\x1bP1$r2 q\x1b\\a", {ch('a')}},
      {"\x1bP0$r\x1b\\", {}},
      {"\x1bP1$r5 q\x1b[?62;22c" "b", {ch('b')}},  // broken at an ESC: the rest decoded
      {"\x1bP", {altP}},
      {"\x1bPx", {altP, ch('x')}},
      {"\x1bP1x", {altP, ch('1'), ch('x')}},
      {"\x1bP1$", {altP, ch('1'), ch('$')}},
  });
  KeyDecoder d;
  for (const char* part : {"\x1bP", "1$", "r6", " q\x1b", "\\z"}) d.feed(part);
  EXPECT_EQ(d.next(), Key::ch('z'));
  EXPECT_FALSE(d.hasKey());
  EXPECT_FALSE(d.hasPending());
}

TEST(KeyDecoderTest, EscapeWaitsForTheRestOfASequence) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_TRUE(d.hasPending());
  EXPECT_FALSE(d.hasKey());
  d.feed("[1;");
  EXPECT_FALSE(d.hasKey());
  d.feed("5D");
  EXPECT_EQ(d.next(), keys::kCtrlLeft);
  EXPECT_FALSE(d.hasPending());

  d.feed("\xc3");  // half a UTF-8 character waits too
  EXPECT_FALSE(d.hasKey());
  d.feed("\xa4");
  EXPECT_EQ(d.next(), Key::ch(0x84));

  // Resolving after the timeout: lone ESC, ESC ESC, ESC O, cut-off CSI.
  runTable({
      {"\x1b", {keys::kEscape}},
      {"\x1b\x1b", {keys::kEscape, keys::kEscape}},
      {"\x1bO", {toolkit::altLetter('O')}},
      {"\x1b[1;5", {}},
      {"\x1b" "1", {keys::kEscape, ch('1')}},
      {"\x1b\x1b" "x", {keys::kEscape, keys::kAltX}},
      {"\x1b[99~" "a", {ch('a')}},        // unknown sequence dropped whole
      {"\x1b[?1;2c" "b", {ch('b')}},      // a device attributes reply is no key
      {"\x1b[12;40R", {}},                // a cursor position report is no key
  });
}

TEST(KeyDecoderTest, OverlongSequenceIsDroppedAlikeInOneReadOrMany) {
  // No final byte within 64 bytes: the first 65 bytes are dropped, the rest
  // is text, however the terminal's bytes were split into reads.
  const std::string bytes = "\x1b[1;" + std::string(70, '%') + "u";
  std::vector<Key> expected(9, ch('%'));
  expected.push_back(ch('u'));
  EXPECT_EQ(KeyDecoder().decodeAll(bytes), expected);
  KeyDecoder d;
  std::vector<Key> single;
  for (char c : bytes) {
    d.feed(std::string(1, c));
    while (auto k = d.next()) single.push_back(*k);
  }
  EXPECT_EQ(single, KeyDecoder().decodeAll(bytes));
}

TEST(KeyDecoderTest, BracketedPaste) {
  runTable({
      {"\x1b[200~ab\r\ncd\x1b[A\te\xc3\xa4\x1b[201~x",
       {ch('a'), ch('b'), keys::kEnter, ch('c'), ch('d'), ch('['), ch('A'), keys::kTab, ch('e'),
        ch(0x84), ch('x')}},
      {"\x1b[200~a\nb\x01\x1b[201~", {ch('a'), keys::kEnter, ch('b')}},
  });
}

TEST(KeyDecoderTest, MouseReportsBecomeKeys) {
  runTable({
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {keys::kEnter}},  // left press; release ignored
      {"\x1b[<2;10;5M", {keys::kEscape}},
      {"\x1b[<1;10;5M", {}},                           // middle button
      {"\x1b[<64;10;5M\x1b[<65;10;5M", {keys::kUp, keys::kDown}},
      {"\x1b[<16;10;5M", {keys::kEnter}},              // Ctrl held: still a left press
      // The first report only places the reference; motion counts from it.
      {"\x1b[<35;1;1M", {}},
      {"\x1b[<35;40;13M\x1b[<35;40;14M", {}},  // one row is not enough
      {"\x1b[<35;40;13M\x1b[<35;40;15M", {keys::kDown}},
      {"\x1b[<35;40;13M\x1b[<35;40;11M", {keys::kUp}},
      {"\x1b[<35;40;13M\x1b[<35;47;13M", {}},  // 7 columns: not yet
      {"\x1b[<35;40;13M\x1b[<35;48;13M", {keys::kRight}},
      {"\x1b[<35;40;13M\x1b[<35;32;13M", {keys::kLeft}},
      {"\x1b[<35;40;13M\x1b[<32;40;10M", {keys::kUp}},  // drag with the left button
      {"\x1b[<35;40;13M\x1b[<35;1;1M", {keys::kUp, keys::kLeft}},  // one key per axis
      {"\x1b[M \x2a\x25", {keys::kEnter}},             // legacy X10 report, left press
      {"\x1b[32;10;5M", {keys::kEnter}},               // urxvt 1015 report
  });

  // The reference moves to the pointer after each arrow; a reset makes the
  // pointer's present position the reference, so small moves before it
  // do not add up with those after it.
  KeyDecoder d;
  EXPECT_EQ(d.decodeAll("\x1b[<35;40;13M"), std::vector<Key>{});
  EXPECT_EQ(d.decodeAll("\x1b[<35;40;15M"), std::vector<Key>{keys::kDown});
  EXPECT_EQ(d.decodeAll("\x1b[<35;40;16M"), std::vector<Key>{});
  EXPECT_EQ(d.decodeAll("\x1b[<35;40;17M"), std::vector<Key>{keys::kDown});
  EXPECT_EQ(d.decodeAll("\x1b[<35;41;18M"), std::vector<Key>{});
  d.resetMouseReference();
  EXPECT_EQ(d.decodeAll("\x1b[<35;41;19M"), std::vector<Key>{});
  EXPECT_EQ(d.decodeAll("\x1b[<35;41;20M"), std::vector<Key>{keys::kDown});

  // Keys from pointer movement say so; those of buttons and the wheel do not.
  KeyDecoder m;
  m.feed("\x1b[<35;40;13M\x1b[<35;40;16M\x1b[<0;40;16M\x1b[<64;40;16Mq");
  const std::pair<Key, bool> expected[] = {
      {keys::kDown, true}, {keys::kEnter, false}, {keys::kUp, false}, {Key::ch('q'), false}};
  for (const auto& [key, motion] : expected) {
    const auto got = m.next();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, key);
    EXPECT_EQ(m.lastWasMotion(), motion);
  }
}

// In the pointer mode the reports are mouse events at their cells, among
// the keys in the order they came; nothing of a report is ever typed.
TEST(KeyDecoderTest, PointerModeReportsAreMouseEvents) {
  using toolkit::MouseButton;
  using toolkit::MouseEvent;
  const auto press = [](MouseButton b, int col, int row, std::uint8_t mods = 0) {
    return DecodedInput{Key{}, MouseEvent{b, true, col, row, mods}, false};
  };
  const auto release = [](MouseButton b, int col, int row) {
    return DecodedInput{Key{}, MouseEvent{b, false, col, row}, false};
  };
  const auto key = [](Key k) { return DecodedInput{k, std::nullopt, false}; };
  const MouseButton left = MouseButton::Left;
  struct PointerCase {
    std::string bytes;
    std::vector<DecodedInput> expected;
  };
  const PointerCase cases[] = {
      // SGR (1006): press M, release m.
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {press(left, 10, 5), release(left, 10, 5)}},
      {"\x1b[<1;2;3M\x1b[<2;4;6M",
       {press(MouseButton::Middle, 2, 3), press(MouseButton::Right, 4, 6)}},
      {"\x1b[<64;7;8M\x1b[<65;7;8M",
       {press(MouseButton::WheelUp, 7, 8), press(MouseButton::WheelDown, 7, 8)}},
      {"\x1b[<66;7;8M\x1b[<67;7;8M", {}},  // sideways wheel: nothing of ours
      {"\x1b[<4;1;1M\x1b[<8;1;1M\x1b[<16;1;1M\x1b[<28;1;1M",
       {press(left, 1, 1, toolkit::kMouseShift), press(left, 1, 1, toolkit::kMouseAlt),
        press(left, 1, 1, toolkit::kMouseCtrl),
        press(left, 1, 1, toolkit::kMouseShift | toolkit::kMouseAlt | toolkit::kMouseCtrl)}},
      {"\x1b[<32;10;5M\x1b[<35;10;5M", {}},    // motion, with and without a button
      {"\x1b[<128;10;5M\x1b[<129;10;5M", {}},  // extra buttons
      // The edges of the screen, and far beyond 223 columns.
      {"\x1b[<0;1;1M\x1b[<0;80;25M", {press(left, 1, 1), press(left, 80, 25)}},
      {"\x1b[<0;224;5M\x1b[<0;300;200M\x1b[<0;5000;3M",
       {press(left, 224, 5), press(left, 300, 200), press(left, 5000, 3)}},
      {"\x1b[<0;0;5M\x1b[<0;5;0M", {}},  // no cell 0
      // X10 (1000 without 1006): raw bytes, 32 added; the release names no button.
      {"\x1b[M \x2a\x25\x1b[M#\x2a\x25", {press(left, 10, 5), release(left, 10, 5)}},
      {"\x1b[M\x22\x21\x21\x1b[M#\x21\x21",
       {press(MouseButton::Right, 1, 1), release(MouseButton::Right, 1, 1)}},
      {"\x1b[M\x60\x30\x30", {press(MouseButton::WheelUp, 16, 16)}},
      {"\x1b[M \xff\xff", {press(left, 223, 223)}},  // the largest X10 cell
      {"\x1b[M \x20\x25", {}},                       // column 0: no cell
      // urxvt (1015).
      {"\x1b[32;10;5M", {press(left, 10, 5)}},
      // Broken reports: dropped, never typed; the key after one still comes.
      {"\x1b[<0;10M"
       "a",
       {key(Key::ch('a'))}},
      {"\x1b[<0;10;5\x1b[A", {key(keys::kUp)}},
      {"\x1b[<0;10;5", {}},  // cut off: the wait for the rest ends it
      {"\x1b[M \x2a", {}},
      {"\x1b[<0;10;5Xc", {key(Key::ch('c'))}},
      {"q\x1b[<0;10;5Mr", {key(Key::ch('q')), press(left, 10, 5), key(Key::ch('r'))}},
      // Escape and a click before the wait for the rest ended: both.
      {"\x1b\x1b[<0;10;5M", {key(keys::kEscape), press(left, 10, 5)}},
      {"\x1b\x1b[M \x2a\x25", {key(keys::kEscape), press(left, 10, 5)}},
  };
  for (const PointerCase& c : cases) {
    KeyDecoder decoder;
    decoder.setMouseMode(toolkit::MouseMode::Pointer);
    EXPECT_EQ(decoder.decodeAllInput(c.bytes), c.expected) << "input: " << printable(c.bytes);
  }

  // Split across reads anywhere, a report comes out whole and once.
  const std::string report = "\x1b[<0;123;45M";
  for (std::size_t cut = 1; cut < report.size(); ++cut) {
    KeyDecoder decoder;
    decoder.setMouseMode(toolkit::MouseMode::Pointer);
    decoder.feed(report.substr(0, cut));
    EXPECT_FALSE(decoder.nextInput().has_value()) << cut;
    decoder.feed(report.substr(cut));
    const std::optional<DecodedInput> got = decoder.nextInput();
    ASSERT_TRUE(got.has_value()) << cut;
    EXPECT_EQ(*got, press(left, 123, 45)) << cut;
    EXPECT_FALSE(decoder.nextInput().has_value()) << cut;
  }
  const std::string x10 = "\x1b[M \xc0\x25";
  for (std::size_t cut = 1; cut < x10.size(); ++cut) {
    KeyDecoder decoder;
    decoder.setMouseMode(toolkit::MouseMode::Pointer);
    decoder.feed(x10.substr(0, cut));
    decoder.feed(x10.substr(cut));
    EXPECT_EQ(decoder.decodeAllInput(""), std::vector<DecodedInput>{press(left, 160, 5)}) << cut;
  }
}

}  // namespace
}  // namespace plattero::terminal
