// The profile: the file PLATTERO.PRO in the current directory, in which the
// settings survive from one run to the next.
//
// The file is code page 437 text with CR LF line ends. Every setting is one
// line: a key of ten characters (a full stop, a word in capitals, a colon,
// blanks to fill) and the value right after it, as profileText() writes it.
// The reader is forgiving: keys are found anywhere in a line and in any
// letter case (except the card key, whose value keeps its case), several
// keys may share a line, lines without a key are ignored. parseProfile() and
// profileText() are pure, so tests and fuzz targets call them without a
// screen; readProfile() and writeProfile() are the commands of the start
// and the normal end, recordWorkFileName() keeps a rename of the card file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/profile_settings.h"

namespace plattero::shell {

struct AppContext;

inline constexpr const char* kProfileFileName = "PLATTERO.PRO";
// Characters of a line the reader looks at; the rest of a longer line is
// dropped.
inline constexpr std::size_t kProfileLineLength = 255;

// The number rule of the colour and card-size keys, applied to a whole
// line: every blank is deleted; then, as long as the text is not empty and
// not an integer (an optional sign, then digits), its first character that
// keeps it from being one is deleted. The low 8 bits of the integer left
// are the result (of any length, without overflow); an empty text gives 0.
std::uint8_t profileNumber(std::string_view line);

// True when a value read for a file name may be used as one: not empty and
// free of "/", "\" and "..", so it names a file in the current folder only.
bool isPlainFileName(std::string_view name);

// Applies one line (without its line end) to the settings: every key found
// in it sets its field. The key click is only recorded in
// settings.keyClick; switching it is the caller's task.
void applyProfileLine(ProfileSettings& settings, std::string_view line);

// The settings a profile's bytes give on top of `settings`: the last card
// key is cleared, then every line (cut to 255 characters) is applied in
// order. The background character is never taken from the file.
ProfileSettings parseProfile(std::string_view bytes, ProfileSettings settings);

// The profile's bytes for the settings, exactly as the writer stores them:
// the heading, an empty line, the work file, the printer driver and the
// card key (each only when not empty and storable on one line), then the
// background character, the ten colours, the card size and the five
// switches, every line ended by CR LF.
std::string profileText(const ProfileSettings& settings);

// The start-up command: reads PLATTERO.PRO into ctx.settings (a missing
// file leaves the defaults, a read error shows the DiskErrorBox and keeps
// what was read) and switches the key click as the file says. The key
// reader asks ctx.settings for the screen-saver switch itself.
void readProfile(AppContext& ctx);

// The command of the normal end: shows "Erstelle Profildatei...", then
// replaces PLATTERO.PRO by the settings in force (the open card file's
// name, the MatchCode of CurrentCard, the menu's colours as shown) through
// a synced temporary file, so that the old profile stays whole until the
// new one is. A failure shows the DiskErrorBox.
void writeProfile(AppContext& ctx);

// After the open card file got a new name ("Umbenennen"): replaces
// PLATTERO.PRO, as writeProfile does, by the profile as it is on disk with
// the card file's new name (ctx.state.WorkFileName) as its ".WORKFILE:",
// so that a start after a kill or a closed terminal opens the card file
// under that name instead of an empty new one under the old. Every other
// setting stays as the file has it (the settings of this run are written
// by the normal end, as before); without a profile, one of the default
// settings is written. A profile that is there but cannot be read whole
// is left as it is. Shows nothing; false when the profile does not name
// the card file now (the caller tells the user).
bool recordWorkFileName(AppContext& ctx);

}  // namespace plattero::shell
