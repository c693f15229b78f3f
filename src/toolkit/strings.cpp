/*
 * Trims, pads and converts text, and splits bytes into lines. Most functions return new strings,
 * while splitTextLines returns views that are valid only as long as the caller's bytes. The number
 * functions build on the blank helpers: numberToText pads with padLeft, and textToNumber trims
 * first.
 */
#include "toolkit/strings.h"

#include <charconv>

namespace plattero::toolkit {

std::string trimLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string{} : std::string(text.substr(first));
}

std::string trimTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string{} : std::string(text.substr(0, last + 1));
}

// The inner result is a temporary that lives until the outer call has copied its part, so the view
// passed on stays valid.
std::string trimBlanks(std::string_view text) { return trimLeadingBlanks(trimTrailingBlanks(text)); }

std::string padRight(std::string_view text, int width) {
  std::string out(text);
  if (static_cast<int>(out.size()) < width) out.append(static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

std::string padLeft(std::string_view text, int width) {
  const int missing = width - static_cast<int>(text.size());
  if (missing <= 0) return std::string(text);
  return std::string(static_cast<std::size_t>(missing), ' ') + std::string(text);
}

std::string centre(std::string_view text, int width) {
  const int missing = width - static_cast<int>(text.size());
  if (missing <= 0) return std::string(text);
  // "abc" in 8 columns misses 5 blanks: 2 go to the left and 3 to the right.
  const int left = missing / 2;
  return std::string(static_cast<std::size_t>(left), ' ') + std::string(text) +
         std::string(static_cast<std::size_t>(missing - left), ' ');
}

std::string upperAZ(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string numberToText(std::int64_t value, int width) { return padLeft(std::to_string(value), width); }

std::optional<std::int64_t> textToNumber(std::string_view text) {
  const std::string t = trimBlanks(text);
  std::string_view digits = t;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // The digits are read unsigned because the magnitude of INT64_MIN is one more than INT64_MAX. An
  // unsigned read also refuses a second sign, as in "+-5".
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // Stopping before the end rejects "12x", and ec reports a magnitude beyond 64 bits.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    // INT64_MIN is returned directly, since its magnitude does not fit the signed type and could
    // not be negated there.
    return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::vector<std::string_view> splitTextLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one end, but LF CR as two. "a", CR, LF, LF, "b" gives "a", an empty line and
    // "b".
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace plattero::toolkit
