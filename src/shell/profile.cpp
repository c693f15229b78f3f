#include "shell/profile.h"

#include <array>

#include "platform/file_system.h"
#include "platform/files.h"
#include "shell/app_context.h"
#include "shell/shell_services.h"
#include "toolkit/console.h"
#include "toolkit/strings.h"

namespace plattero::shell {
namespace {

constexpr std::size_t kKeyLength = 10;
constexpr std::size_t kNameLength = 8;      // work file and printer driver
constexpr std::size_t kCardKeyLength = 58;
// A profile is a few hundred bytes; a larger file is read up to here.
constexpr std::size_t kReadLimit = 1 << 20;

constexpr std::string_view kHeading = "Plattero 1.00 Profildatei";

// The colour keys in the order the writer stores them, with their fields.
struct ColourKey {
  std::string_view key;
  ColourPair ProfileSettings::*pair;
  std::uint8_t ColourPair::*part;
};
constexpr std::array<ColourKey, 10> kColourKeys{{
    {".BACKFORE:", &ProfileSettings::background, &ColourPair::fg},
    {".BACKBACK:", &ProfileSettings::background, &ColourPair::bg},
    {".PULLFORE:", &ProfileSettings::pulldown, &ColourPair::fg},
    {".PULLBACK:", &ProfileSettings::pulldown, &ColourPair::bg},
    {".FUSSFORE:", &ProfileSettings::footLine, &ColourPair::fg},
    {".FUSSBACK:", &ProfileSettings::footLine, &ColourPair::bg},
    {".HELPFORE:", &ProfileSettings::help, &ColourPair::fg},
    {".HELPBACK:", &ProfileSettings::help, &ColourPair::bg},
    {".MSGWFORE:", &ProfileSettings::messages, &ColourPair::fg},
    {".MSGWBACK:", &ProfileSettings::messages, &ColourPair::bg},
}};

// The switches in the order the writer stores them; the keys shorter than
// ten characters (the clock's, the mouse's) are padded with blanks when
// they are written. The mouse's comes last: it is newer than the others,
// and the lines before it stay as older profiles have them.
struct SwitchKey {
  std::string_view key;
  bool ProfileSettings::*field;
};
constexpr std::array<SwitchKey, 6> kSwitchKeys{{
    {".UHR:", &ProfileSettings::clock},
    {".SCHATTEN:", &ProfileSettings::shadow},
    {".SCRNSAVE:", &ProfileSettings::screenSaver},
    {".CLICK   :", &ProfileSettings::keyClick},
    {".FLUSH   :", &ProfileSettings::flush},
    {".MAUS:", &ProfileSettings::mousePointer},
}};

constexpr std::string_view kCardKey = ".CARDKEY :";
constexpr std::string_view kWorkFileKey = ".WORKFILE:";
constexpr std::string_view kDriverKey = ".DRUCKER :";
constexpr std::string_view kBackCharKey = ".BACKCHAR:";
constexpr std::string_view kCardSizeKey = ".CARDSIZE:";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value text of a key found at `pos`: from right after the key to the
// end of the line.
std::string_view valueAt(std::string_view line, std::size_t pos, std::size_t keyLength) {
  return line.substr(pos + keyLength);
}

// A value cut to `length` characters, without the blanks the cut leaves at
// its end: a name ending in a blank would name another file than the one
// the next reading finds (it drops them), and a card key another card.
std::string cutValue(std::string_view value, std::size_t length) {
  return toolkit::trimTrailingBlanks(value.substr(0, length));
}

// A value the writer can store on its own line: not empty, no line end in it.
bool storable(std::string_view value) {
  return !value.empty() && value.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::uint8_t profileNumber(std::string_view line) {
  // Deleting the first offending character again and again keeps the first
  // sign or digit of the line and every digit after it; a sign with no
  // digit after it goes too. The same result, reached in one pass:
  std::size_t first = 0;
  while (first < line.size() && line[first] != '+' && line[first] != '-' && !isDigit(line[first]))
    ++first;
  if (first == line.size()) return 0;
  const bool negative = line[first] == '-';
  // The low 8 bits only: the number may be of any length.
  unsigned low = 0;
  for (std::size_t i = first; i < line.size(); ++i)
    if (isDigit(line[i])) low = (low * 10 + static_cast<unsigned>(line[i] - '0')) & 0xFF;
  return static_cast<std::uint8_t>(negative ? (256 - low) & 0xFF : low);
}

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

void applyProfileLine(ProfileSettings& s, std::string_view line) {
  // The card key keeps its letter case: it is looked for before the line
  // is upper-cased. Its value is a MatchCode, which may hold any text, so
  // the other keys are looked for only before it: a card named, say,
  // "X .WORKFILE:Y" must not choose the card file of the next start.
  if (const std::size_t p = line.find(kCardKey); p != std::string_view::npos) {
    s.lastCardKey = cutValue(toolkit::trimTrailingBlanks(valueAt(line, p, kKeyLength)), kCardKeyLength);
    line = line.substr(0, p);
  }

  const std::string upper = toolkit::upperAZ(line);
  const std::string_view up = upper;

  // File names come from a file: one that would reach outside the current
  // folder is ignored, so the profile can only name files beside it.
  if (const std::size_t p = up.find(kWorkFileKey); p != std::string_view::npos) {
    const std::string value = toolkit::trimBlanks(valueAt(up, p, kKeyLength));
    if (isPlainFileName(value)) s.workFileName = cutValue(value, kNameLength);
  }
  if (const std::size_t p = up.find(kDriverKey); p != std::string_view::npos) {
    const std::string value = toolkit::trimBlanks(valueAt(up, p, kKeyLength));
    if (value.empty() || isPlainFileName(value)) s.printerDriverName = cutValue(value, kNameLength);
  }

  for (const ColourKey& k : kColourKeys)
    if (up.find(k.key) != std::string_view::npos) (s.*k.pair).*k.part = profileNumber(up);
  if (up.find(kCardSizeKey) != std::string_view::npos) s.cardSize = profileNumber(up);

  for (const SwitchKey& k : kSwitchKeys) {
    if (const std::size_t p = up.find(k.key); p != std::string_view::npos)
      s.*k.field = toolkit::trimBlanks(valueAt(up, p, k.key.size())) == "1";
  }
}

ProfileSettings parseProfile(std::string_view bytes, ProfileSettings settings) {
  settings.lastCardKey.clear();
  for (std::string_view line : toolkit::splitTextLines(bytes))
    applyProfileLine(settings, line.substr(0, kProfileLineLength));
  return settings;
}

std::string profileText(const ProfileSettings& s) {
  std::string out;
  const auto line = [&out](std::string_view key, std::string_view value) {
    out.append(key);
    out.append(value);
    out.append("\r\n");
  };
  line(kHeading, "");
  line("", "");
  if (storable(s.workFileName)) line(kWorkFileKey, s.workFileName);
  if (storable(s.printerDriverName)) line(kDriverKey, s.printerDriverName);
  if (storable(s.lastCardKey)) line(kCardKey, s.lastCardKey);
  line(kBackCharKey, std::to_string(s.backgroundChar));
  for (const ColourKey& k : kColourKeys) line(k.key, std::to_string((s.*k.pair).*k.part));
  line(kCardSizeKey, std::to_string(s.cardSize));
  for (const SwitchKey& k : kSwitchKeys)
    line(toolkit::padRight(k.key, static_cast<int>(kKeyLength)), s.*k.field ? "1" : "0");
  return out;
}

void readProfile(AppContext& ctx) {
  const platform::FileRead file = platform::readFile(kProfileFileName, kReadLimit);
  // A folder, a pipe or a device of that name is not read (it may never
  // end); the defaults stay and the user is told.
  if (file.notRegular) ctx.dialogs.diskErrorBox.report();
  if (file.opened) {
    const bool clickBefore = ctx.settings.keyClick;
    ctx.settings = parseProfile(file.bytes, ctx.settings);
    const bool clickWanted = ctx.settings.keyClick;
    ctx.settings.keyClick = clickBefore;
    if (clickWanted != clickBefore) setKeyClick(ctx, clickWanted);
    if (file.error != 0) ctx.dialogs.diskErrorBox.report();
  }
}

bool recordWorkFileName(AppContext& ctx) {
  const platform::FileRead file = platform::readFile(kProfileFileName, kReadLimit);
  // The settings the next start would read from the file, on top of the
  // defaults it starts with.
  ProfileSettings s;
  if (file.opened && file.error == 0)
    s = parseProfile(file.bytes, s);
  else if (file.opened || platform::entryExists(kProfileFileName))
    return false;
  s.workFileName = ctx.state.WorkFileName;
  return platform::replaceFile(kProfileFileName, profileText(s)) == 0;
}

void writeProfile(AppContext& ctx) {
  ctx.dialogs.messageLine.show("Erstelle Profildatei...");
  ctx.console.flush();
  ProfileSettings s = ctx.settings;
  s.workFileName = ctx.state.WorkFileName;
  s.lastCardKey = ctx.state.CurrentCard.matchCode.str();
  // The menu is shown in 0 on 7 on a display without colours.
  if (ctx.monochrome()) s.pulldown = ColourPair{0, 7};
  if (platform::replaceFile(kProfileFileName, profileText(s)) != 0)
    ctx.dialogs.diskErrorBox.report();
}

}  // namespace plattero::shell
