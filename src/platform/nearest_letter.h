// The nearest code page 437 text for characters the code page lacks, for
// texts brought in from elsewhere that must fit a card.
//
// A letter with an accent the code page lacks becomes its letter ("ō" ->
// "o", "ř" -> "r"; "ǖ" -> "ü", which the code page has), a letter of its
// own is written out ("ø" -> "o", "œ" -> "oe", "þ" -> "th"), Greek and
// Cyrillic are transliterated ("λ" -> "l", "ж" -> "zh"), punctuation becomes
// its plain form ("—" -> "-", "“" -> "\"", "…" -> "..."), odd spaces a
// blank, and invisible characters (soft hyphen, zero-width space, combining
// accents) nothing. Pure functions over constant tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plattero::platform {

// The code page 437 text that stands in for `codePoint`, or nullopt when
// there is none (Chinese, most symbols) or the code page holds the
// character itself. The view points into a static table and stays valid.
std::optional<std::string_view> nearestCp437(char32_t codePoint);

// One character that a text had to give up.
struct Replacement {
  std::string from;  // the character, UTF-8
  std::string to;    // what stands in its place, code page 437 (may be empty)
};

// A UTF-8 text in code page 437: every character the code page holds as its
// byte, every other one as nearestCp437, or "?" where there is none. Greek
// letters are all transliterated, also the few the code page holds among
// its mathematical signs (α, Θ, π, ...), so that a Greek word comes out in
// one alphabet; the replacements name them too. Each
// different replacement is appended to `replaced` once, in the order of
// first appearance (entries already there are not repeated). Returns false
// at the first byte that is not UTF-8, its offset in `badAt`; `out` then
// holds the text up to there.
bool utf8ToNearestCp437(std::string_view utf8, std::string& out, std::vector<Replacement>& replaced,
                        std::size_t& badAt);

}  // namespace plattero::platform
