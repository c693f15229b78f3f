// Terminfo: looking up one string capability of the terminal in the
// compiled terminfo database, without a terminal library.
//
// The program needs only a few strings from it (the terminal's own reset of
// the cursor shape); the keys are decoded from the bytes terminals send.
// Both the legacy and the 32-bit compiled formats are read, with the
// extended (user-defined) capabilities, where names such as "Se" live.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plattero::terminal {

// The folders searched for the entry of a terminal, in order: $TERMINFO,
// ~/.terminfo, each of $TERMINFO_DIRS (an empty element means the system
// folders), then /etc/terminfo, /lib/terminfo, /usr/share/terminfo.
std::vector<std::string> terminfoFolders();

// The value of the extended string capability `name` in a compiled entry;
// nullopt when the entry is damaged or lacks it (or has it cancelled).
std::optional<std::string> extendedString(std::string_view entry, std::string_view name);

// The value of the extended string capability `name` of terminal `term`,
// from the first entry found in `folders` (<folder>/<first letter>/<term>,
// or the first letter's hexadecimal code as the middle folder); nullopt
// when no entry is found or it lacks the capability.
std::optional<std::string> terminfoExtendedString(const std::string& term, std::string_view name,
                                                  const std::vector<std::string>& folders);

}  // namespace plattero::terminal
