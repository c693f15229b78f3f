// Fuzz target: the bytes a terminal sends, through the key decoder.
//
// Input: one byte of settings, then the byte stream. Bit 0 of the settings
// selects the rxvt / Linux console reading of CSI 23~ and 24~; bit 1 a
// terminal in Latin-1 instead of UTF-8; bits 2 to 7 seed the schedule of the
// fourth decoding below.
//
// The stream is decoded four ways: in one piece; byte by byte with no
// timeout until the end; byte by byte with the escape timeout after every
// byte (a user typing slower than the timeout); and in pieces of 1 to 16
// bytes with the timeout after some of them, chosen by the seed, as the
// terminal back end sees reads and timeouts. Invariants: every key is a key
// the program knows (no empty key, extended keys only from the program's
// scan codes), no more keys than bytes, nothing pending after a timeout, a
// timeout with nothing pending gives no key, and the first two decodings
// agree: without a timeout, how the bytes were split must not matter.
// Then the stream is decoded in the pointer mouse mode, in one piece and
// byte by byte: every mouse event lies on a cell (column and row from 1)
// with a known button, the wheel only pressed, no more inputs than bytes,
// and the two agree.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "terminal/key_decoder.h"
#include "toolkit/key.h"

namespace {

using plattero::fuzz::check;
using plattero::terminal::DecodedInput;
using plattero::terminal::KeyDecoder;
using plattero::terminal::KeyDecoderOptions;
using plattero::toolkit::Key;
namespace keys = plattero::toolkit::keys;

// The extended key codes the program has (128 + scan code).
bool knownExtended(int code) {
  if (code >= 187 && code <= 196) return true;  // F1..F10
  if (code >= 212 && code <= 241) return true;  // Shift, Ctrl, Alt + F1..F10
  if (code >= 243 && code <= 247) return true;  // Ctrl + Left Right End PgDn Home
  switch (code) {
    case 143:  // Shift-Tab
    case 199:
    case 200:
    case 201:
    case 203:
    case 205:
    case 207:
    case 208:
    case 209:
    case 210:
    case 211:  // Home Up PgUp Left Right End Down PgDn Ins Del
      return true;
    default:
      break;
  }
  for (char c = 'A'; c <= 'Z'; ++c)
    if (plattero::toolkit::altLetter(c).code == code) return true;
  return false;
}

std::string describe(Key k) {
  return std::string(k.extended ? "extended " : "character ") + std::to_string(k.code);
}

void checkKey(Key k) {
  if (k.extended) {
    if (!knownExtended(k.code))
      plattero::fuzz::fail("decoded an unknown extended key: " + describe(k));
  } else {
    check(k.code != 0, "decoded the empty key");
  }
}

// Takes every decoded key out of the decoder into `out`, checking each.
void drain(KeyDecoder& d, std::vector<Key>& out) {
  while (auto k = d.next()) {
    checkKey(*k);
    out.push_back(*k);
  }
  check(!d.hasKey(), "hasKey after next() gave nothing");
}

// The timeout: what the back end does when no byte follows in time.
void timeout(KeyDecoder& d, std::vector<Key>& out) {
  const bool pending = d.hasPending();
  const std::size_t before = out.size();
  d.resolvePending();
  drain(d, out);
  check(!d.hasPending(), "bytes still pending after the timeout");
  check(pending || out.size() == before, "a timeout with nothing pending gave keys");
}

struct Result {
  std::vector<Key> keys;
  int refused = 0;
};

// Small deterministic generator for the schedule.
struct Schedule {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

Result inOnePiece(std::string_view s, KeyDecoderOptions opt) {
  KeyDecoder d(opt);
  Result r;
  d.feed(s);
  drain(d, r.keys);
  timeout(d, r.keys);
  r.refused = d.takeRefused();
  return r;
}

Result byteByByte(std::string_view s, KeyDecoderOptions opt, bool timeoutAfterEach) {
  KeyDecoder d(opt);
  Result r;
  for (char c : s) {
    d.feed(std::string_view(&c, 1));
    drain(d, r.keys);
    if (timeoutAfterEach) timeout(d, r.keys);
  }
  timeout(d, r.keys);
  r.refused = d.takeRefused();
  return r;
}

Result scheduled(std::string_view s, KeyDecoderOptions opt, std::uint32_t seed) {
  KeyDecoder d(opt);
  Result r;
  Schedule sched{seed * 2654435761u + 1};
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::uint32_t x = sched.next();
    const std::size_t n = std::min<std::size_t>(1 + (x & 15), s.size() - pos);
    d.feed(s.substr(pos, n));
    pos += n;
    drain(d, r.keys);
    if ((x >> 4) % 4 == 0) timeout(d, r.keys);
    if ((x >> 6) % 16 == 0) d.resetMouseReference();
  }
  timeout(d, r.keys);
  r.refused = d.takeRefused();
  check(d.takeRefused() == 0, "refused characters counted twice");
  return r;
}

// The pointer mode: keys and mouse events, checked as they come.
std::vector<DecodedInput> pointerInputs(std::string_view s, KeyDecoderOptions opt,
                                        bool byteByByte) {
  KeyDecoder d(opt);
  d.setMouseMode(plattero::toolkit::MouseMode::Pointer);
  std::vector<DecodedInput> out;
  const auto take = [&] {
    while (auto in = d.nextInput()) {
      if (in->mouse) {
        const plattero::toolkit::MouseEvent& m = *in->mouse;
        check(m.col >= 1 && m.row >= 1, "a mouse event off every cell");
        check(m.button <= plattero::toolkit::MouseButton::WheelDown, "an unknown mouse button");
        check(!m.isWheel() || m.press, "a wheel turn let go");
        check(m.clicks == 1, "the decoder counted clicks");
      } else {
        checkKey(in->key);
      }
      out.push_back(*in);
    }
  };
  if (byteByByte) {
    for (char c : s) {
      d.feed(std::string_view(&c, 1));
      take();
    }
  } else {
    d.feed(s);
    take();
  }
  d.resolvePending();
  take();
  check(out.size() <= s.size(), "more inputs than bytes in the pointer mode");
  return out;
}

void checkCount(const Result& r, std::string_view s, const char* how) {
  if (r.keys.size() > s.size())
    plattero::fuzz::fail(std::string("more keys than bytes, decoded ") + how);
  if (r.refused < 0 || static_cast<std::size_t>(r.refused) > s.size())
    plattero::fuzz::fail(std::string("refused count out of range, decoded ") + how);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t settings = data[0];
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const KeyDecoderOptions opt{(settings & 1) != 0, (settings & 2) != 0
                                                      ? plattero::platform::TerminalCharset::Latin1
                                                      : plattero::platform::TerminalCharset::Utf8};

  const Result whole = inOnePiece(stream, opt);
  checkCount(whole, stream, "in one piece");
  const Result bytes = byteByByte(stream, opt, false);
  checkCount(bytes, stream, "byte by byte");
  check(bytes.keys == whole.keys, "keys depend on how the bytes were split");
  check(bytes.refused == whole.refused, "refused count depends on how the bytes were split");

  checkCount(byteByByte(stream, opt, true), stream, "with a timeout after every byte");
  checkCount(scheduled(stream, opt, settings >> 2), stream, "on the schedule");

  check(pointerInputs(stream, opt, false) == pointerInputs(stream, opt, true),
        "pointer-mode inputs depend on how the bytes were split");
  return 0;
}
