#include "terminal/cursor_shape_query.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/full_io.h"

namespace plattero::terminal {
namespace {

constexpr char kEsc = 0x1B;
// No answer is longer; a longer "answer" is no answer.
constexpr std::size_t kMaxAnswer = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of a complete status report (ESC P 0|1 $ r ... ESC \) at the
// start of `s`, its text in `text`; 0 when there is none.
std::size_t statusReport(std::string_view s, std::string_view& text) {
  if (s.size() < 5 || s[0] != kEsc || s[1] != 'P' || (s[2] != '0' && s[2] != '1') ||
      s[3] != '$' || s[4] != 'r')
    return 0;
  for (std::size_t i = 5; i + 1 < s.size() && i < kMaxAnswer; ++i) {
    if (s[i] == kEsc) {
      if (s[i + 1] != '\\') return 0;
      text = s.substr(5, i - 5);
      return i + 2;
    }
    if (static_cast<unsigned char>(s[i]) < 0x20 || static_cast<unsigned char>(s[i]) > 0x7E) return 0;
  }
  return 0;
}

// The length of a complete primary device attributes answer
// (ESC [ ? digits and ";" c) at the start of `s`; 0 when there is none.
std::size_t deviceAttributes(std::string_view s) {
  if (s.size() < 4 || s[0] != kEsc || s[1] != '[' || s[2] != '?') return 0;
  for (std::size_t i = 3; i < s.size() && i < kMaxAnswer; ++i) {
    if (s[i] == 'c') return i + 1;
    if (!isDigit(s[i]) && s[i] != ';') return 0;
  }
  return 0;
}

std::uint64_t nowMillis() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

CursorShapeReply parseCursorShapeReply(std::string_view bytes) {
  CursorShapeReply reply;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    std::string_view text;
    if (const std::size_t n = statusReport(rest, text)) {
      // Only the exact form of a shape setting counts: one digit 0 to 6,
      // a blank, "q".
      if (text.size() == 3 && text[0] >= '0' && text[0] <= '6' && text[1] == ' ' && text[2] == 'q')
        reply.shape = text[0] - '0';
      i += n;
    } else if (const std::size_t m = deviceAttributes(rest)) {
      reply.complete = true;
      i += m;
    } else {
      reply.otherInput.push_back(bytes[i]);
      ++i;
    }
  }
  return reply;
}

std::string cursorShapeSequence(int shape) { return "\x1b[" + std::to_string(shape) + " q"; }

CursorShapeReply askCursorShape(int inFd, int outFd, int waitMs) {
  if (!platform::writeAll(outFd, kCursorShapeQuestion.data(), kCursorShapeQuestion.size()))
    return {};
  const std::uint64_t deadline = nowMillis() + static_cast<std::uint64_t>(waitMs);
  std::string received;
  for (;;) {
    const std::uint64_t now = nowMillis();
    if (now >= deadline) break;
    pollfd p{inFd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(deadline - now));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buf[256];
    const ssize_t got = ::read(inFd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    received.append(buf, static_cast<std::size_t>(got));
    if (parseCursorShapeReply(received).complete) break;
  }
  return parseCursorShapeReply(received);
}

}  // namespace plattero::terminal
