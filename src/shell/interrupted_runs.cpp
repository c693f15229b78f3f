/*
 * Puts the results of the platform layer's repairs and name search into ctx.state and into German
 * messages. The platform calls do the work on the files; the code here compares names, words the
 * messages and updates ctx.state.WorkFileName, through which the steps are linked. Renames have to
 * be settled before findWorkCardFile runs, since it searches for whatever name
 * finishInterruptedRenames left there.
 */
#include "shell/interrupted_runs.h"

#include <string>

#include "platform/card_file_names.h"
#include "platform/card_file_rename.h"
#include "platform/file_system.h"
#include "platform/leftovers.h"
#include "shell/app_context.h"

namespace plattero::shell {
namespace {

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One file of the three is enough, so a card file with missing parts still counts as present.
bool anyOfTrioExists(const std::string& base) {
  for (const char* ext : {".DAT", ".MUS", ".TAG"})
    if (platform::entryExists(base + ext)) return true;
  return false;
}

// True when `workName` stands for the card file `from`: the same name, or
// the name in capitals of a card file an older version named in small
// letters.
bool namesCardFile(const std::string& workName, const std::string& from) {
  // An exact match needs no look at the disk. A match in capitals only counts while nothing exists
  // under workName itself: "PLATTEN" stands for "platten" unless, say, PLATTEN.DAT is there, which
  // makes it a card file of its own.
  if (workName == from) return true;
  return platform::upperCaseName(workName) == platform::upperCaseName(from) && !anyOfTrioExists(workName);
}

}  // namespace

void finishInterruptedRenames(AppContext& ctx) {
  using Outcome = platform::InterruptedRename::Outcome;
  for (const platform::InterruptedRename& r : platform::finishInterruptedRenames("")) {
    const std::string from = nameOf(r.from);
    const std::string to = nameOf(r.to);
    const std::string what = "Die Umbenennung der Kartei " + from + " in " + to + " war unterbrochen worden";
    MessageBox& box = ctx.dialogs.messageBox;
    switch (r.outcome) {
      case Outcome::Finished:
        // Updated inside the loop, so a later entry is compared with the new name: after A to B,
        // an entry B to C carries the work name on to C.
        if (namesCardFile(ctx.state.WorkFileName, from)) ctx.state.WorkFileName = to;
        box.showLinesWithOk({what + ";", "sie ist jetzt abgeschlossen."});
        break;
      case Outcome::Undone:
        box.showLinesWithOk({what + ";", "die Kartei bleibt unter ihrem bisherigen Namen " + from + "."});
        break;
      case Outcome::Clash:
        // The literals are split after a hex escape because "f" and "e" are hex digits too and
        // would otherwise be read as part of the character code.
        box.showLinesWithOk({what + ":", "Dateien beider Namen sind vorhanden und bleiben unver\x84ndert.",
                             "Bitte die Dateien " + from + ".* und " + to + ".* pr\x81" "fen."});
        break;
      case Outcome::Failed:
        box.showLinesWithOk({what + " und l\x84\xE1t sich nicht abschlie\xE1" "en (Fehler " +
                                 std::to_string(r.error) + ").",
                             "Die Dateien " + from + ".* und " + to + ".* bleiben, wie sie sind."});
        break;
      case Outcome::Busy:
        break;  // the rename of a running program
    }
  }
}

void removeLeftovers(AppContext& ctx) {
  const platform::LeftoverSweep sweep = platform::removeLeftovers("");
  for (const std::string& base : sweep.completed)
    ctx.dialogs.messageBox.showLinesWithOk({"Die neue Kartei " + nameOf(base) + " war beim Anlegen unterbrochen worden;",
                                            "sie ist jetzt vollst\x84ndig."});
}

bool findWorkCardFile(AppContext& ctx) {
  const platform::FoundCardFile found = platform::findCardFile(ctx.state.WorkFileName);
  // Both refusals return before WorkFileName is assigned, so the messages and the caller still see
  // the name that was asked for.
  if (!found.otherExtensions.empty()) {
    std::string names;
    for (const std::string& file : found.otherExtensions) names += (names.empty() ? "" : ", ") + nameOf(file);
    ctx.dialogs.messageBox.showLinesWithOk(
        {"Die Kartei " + ctx.state.WorkFileName + " liegt nur unter " + names + " vor:",
         "ihre Dateien m\x81ssen auf .DAT, .MUS und .TAG enden (bitte so umbenennen).",
         "Es wird keine neue Kartei angelegt."});
    return false;
  }
  if (found.ambiguous.empty()) {
    ctx.state.WorkFileName = found.base;
    return true;
  }
  std::string names;
  for (const std::string& base : found.ambiguous) names += (names.empty() ? "" : ", ") + nameOf(base);
  ctx.dialogs.messageBox.showLinesWithOk(
      {"Die Kartei " + ctx.state.WorkFileName + " gibt es in mehreren Schreibweisen: " + names + ".",
       "Bitte alle bis auf eine umbenennen; es wird keine ge\x94" "ffnet."});
  return false;
}

}  // namespace plattero::shell
