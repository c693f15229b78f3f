// Fuzz target: compiled terminfo entries, from which the terminal back end
// reads the terminal's own strings (the cursor shape's reset).
//
// Input: the length of the capability name (taken 0 to 7), the name, then
// the entry's bytes.
//
// Invariants: a value found is a NUL-ended text of the entry itself (never
// bytes from outside it, never with a NUL inside), and reading the same
// entry again gives the same answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "terminal/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plattero::fuzz::check;
  plattero::fuzz::InputReader in(data, size);
  const plattero::fuzz::Bytes nameBytes = in.take(in.byte() % 8);
  const plattero::fuzz::Bytes entryBytes = in.rest();
  const std::string name(nameBytes.begin(), nameBytes.end());
  const std::string entry(entryBytes.begin(), entryBytes.end());

  const std::optional<std::string> value = plattero::terminal::extendedString(entry, name);
  check(plattero::terminal::extendedString(entry, name) == value,
        "the same entry read twice gave two answers");
  if (!value) return 0;
  check(value->find('\0') == std::string::npos, "a value holds a NUL");
  check(entry.find(*value + std::string(1, '\0')) != std::string::npos,
        "a value is no NUL-ended text of the entry");
  return 0;
}
