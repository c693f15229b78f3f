// ShortString<N>: a length-prefixed text of fixed capacity, as stored on disk.
//
// One length byte followed by N bytes of code page 437 text; the field takes
// N + 1 bytes with no padding, so records built from it have exactly the
// layout of the card files. Bytes after the current length carry no meaning
// and are kept as they are (clearing only sets the length to 0). A stored
// length above N (a damaged file) is read as N, so no view reaches outside
// the field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace plattero::storage {

template <std::size_t N>
struct ShortString {
  static_assert(N >= 1 && N <= 255, "a ShortString holds 1 to 255 characters");

  // Capacity in characters.
  static constexpr std::size_t kCapacity = N;

  // Number of characters in use, cut to the capacity.
  std::size_t size() const { return std::min<std::size_t>(length, N); }
  // True when no character is in use.
  bool empty() const { return length == 0; }
  // The characters in use; valid as long as this field is.
  std::string_view view() const { return std::string_view(text, size()); }
  // A copy of the characters in use.
  std::string str() const { return std::string(view()); }

  // Sets the text, cut to N characters; bytes after the new length are
  // left as they were.
  void assign(std::string_view s) {
    const std::size_t n = std::min(s.size(), N);
    if (n > 0) std::memcpy(text, s.data(), n);
    length = static_cast<std::uint8_t>(n);
  }
  // Empties the text (length 0 only; the bytes stay).
  void clear() { length = 0; }

  std::uint8_t length = 0;  // characters in use, 0 to N
  char text[N] = {};        // code page 437; bytes after length are leftovers
};

}  // namespace plattero::storage
