// Fuzz target: the profile PLATTERO.PRO, read as the program reads it at
// start, and written back as it writes it at the normal end.
//
// Input: the bytes of the profile.
//
// Invariants: the settings read keep their limits (the work file a plain
// name of 1 to 8 characters, the printer driver empty or such a name, the
// card key at most 58 characters without trailing blanks and without a
// line end); what the file cannot set (the background character, the
// highlight, input field and card form colours) stays at its default; and
// the profile written from the settings reads back as the same settings
// and is written again byte for byte: what the program stores, it finds
// again at the next start.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "shell/profile.h"
#include "shell/profile_settings.h"

namespace {

using namespace plattero;
using fuzz::check;
using shell::ProfileSettings;

// The settings the profile stores.
bool sameStored(const ProfileSettings& a, const ProfileSettings& b) {
  return a.workFileName == b.workFileName && a.printerDriverName == b.printerDriverName &&
         a.lastCardKey == b.lastCardKey && a.background == b.background &&
         a.pulldown == b.pulldown && a.footLine == b.footLine && a.help == b.help &&
         a.messages == b.messages && a.cardSize == b.cardSize && a.clock == b.clock &&
         a.shadow == b.shadow && a.screenSaver == b.screenSaver && a.keyClick == b.keyClick &&
         a.flush == b.flush;
}

bool plainName(const std::string& name) {
  return shell::isPlainFileName(name) && name.size() <= 8 &&
         name.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ProfileSettings defaults;
  const ProfileSettings read = shell::parseProfile(bytes, defaults);

  check(plainName(read.workFileName), "the work file read is no plain name of 1 to 8 characters");
  check(read.printerDriverName.empty() || plainName(read.printerDriverName),
        "the printer driver read is no plain name of 1 to 8 characters");
  check(read.lastCardKey.size() <= 58, "the card key read is longer than 58 characters");
  check(read.lastCardKey.empty() || read.lastCardKey.back() != ' ',
        "the card key read ends in a blank");
  check(read.lastCardKey.find_first_of("\r\n") == std::string::npos,
        "the card key read holds a line end");
  check(read.backgroundChar == defaults.backgroundChar,
        "the background character was read from the file");
  check(read.highlight == defaults.highlight && read.inputField == defaults.inputField &&
            read.cardForm == defaults.cardForm,
        "a colour the profile does not store was read from it");

  const std::string written = shell::profileText(read);
  const ProfileSettings again = shell::parseProfile(written, defaults);
  check(sameStored(again, read),
        "the profile written does not read back as the settings it was written from");
  check(shell::profileText(again) == written,
        "the profile read back is not written byte for byte alike");
  return 0;
}
