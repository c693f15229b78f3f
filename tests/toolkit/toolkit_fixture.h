// Shared fixture of the toolkit tests: a Console over the test back end and
// a fake platform, fresh for every test, plus small helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/fake_platform.h"
#include "toolkit/console.h"
#include "toolkit/test_backend.h"

namespace plattero::toolkit::testing {

// Turns the few UTF-8 letters the program's texts use (umlauts, sharp s)
// into code page 437; other bytes pass unchanged.
inline std::string cp437(std::string_view utf8) {
  struct Map {
    std::string_view from;
    char to;
  };
  static constexpr Map kMap[] = {
      {"\xc3\xbc", '\x81'}, {"\xc3\xa4", '\x84'}, {"\xc3\x84", '\x8e'}, {"\xc3\xb6", '\x94'},
      {"\xc3\x96", '\x99'}, {"\xc3\x9c", '\x9a'}, {"\xc3\x9f", '\xe1'}, {"\xc3\xa1", '\xa0'},
  };
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    bool mapped = false;
    for (const Map& m : kMap)
      if (utf8.substr(i, m.from.size()) == m.from) {
        out.push_back(m.to);
        i += m.from.size();
        mapped = true;
        break;
      }
    if (!mapped) out.push_back(utf8[i++]);
  }
  return out;
}

class ToolkitTest : public ::testing::Test {
 protected:
  // The text of row `row` from column `col`, `len` characters.
  std::string text(int col, int row, int len) const { return console.screen().text(col, row, len); }
  std::uint8_t attrAt(int col, int row) const { return console.screen().at(col, row).attr; }
  // Fills the screen with a recognisable pattern, to check restores.
  void paintBackground() {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c)
        console.screen().put(c, r, Cell{static_cast<std::uint8_t>('a' + (c + r) % 26),
                                        static_cast<std::uint8_t>((c * r) % 127)});
  }
  // The whole screen's cells, to compare before and after.
  std::vector<Cell> snapshot() const {
    std::vector<Cell> cells;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) cells.push_back(console.screen().at(c, r));
    return cells;
  }

  platform::FakePlatform platform;
  TestBackend backend{&platform};
  Console console{backend, platform};
};

}  // namespace plattero::toolkit::testing
