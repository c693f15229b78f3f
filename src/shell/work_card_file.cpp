#include "shell/work_card_file.h"

#include <initializer_list>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/program_exit.h"
#include "shell/app_context.h"
#include "shell/card_file_recovery.h"
#include "shell/interrupted_runs.h"
#include "storage/open_check.h"
#include "toolkit/console.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {
namespace {

// Closes whichever of the work card file's handles are open; nothing was
// changed in them, so their headers go back as they were read.
void closeOpened(AppContext& ctx) {
  if (ctx.WorkCardFile.index.isOpen()) ctx.engine.CloseKeyIndex(ctx.WorkCardFile.index);
  if (ctx.WorkCardFile.data.isOpen()) ctx.engine.CloseRecordFile(ctx.WorkCardFile.data);
  if (ctx.MarkFile.isOpen()) ctx.engine.CloseKeyIndex(ctx.MarkFile);
}

// Shows why the card file cannot be used after closing what was opened;
// answers false.
bool refuse(AppContext& ctx, std::initializer_list<std::string> lines) {
  closeOpened(ctx);
  ctx.dialogs.messageBox.showLinesWithOk(lines);
  return false;
}

constexpr const char* kRestoreHint = "Bitte mit plattero-restore wiederherstellen.";

// Enters every card of the card index whose record carries the mark "*"
// into the (new, empty) mark file, in one pass; returns how many.
int rebuildMarkFile(AppContext& ctx) {
  storage::Engine& engine = ctx.engine;
  engine.RewindCards(ctx.WorkCardFile);
  storage::CardRecord card{};
  std::string key;
  int count = 0;
  while (engine.NextCard(ctx.WorkCardFile, card, key)) {
    if (card.mark.view() != "*") continue;
    std::string markKey = key;
    if (engine.InsertKey(ctx.MarkFile, engine.FoundRecordNumber(), markKey)) ++count;
  }
  engine.RewindCards(ctx.WorkCardFile);
  return count;
}

// A card with the empty key is a placeholder left by a first-card prompt
// that was interrupted (by this program or an earlier one); it is no card
// of the user's and goes, so that an otherwise empty card file asks for a
// first card again. Only a record that holds the empty key itself is such
// a placeholder: an empty key that names a card with a key of its own is
// damage in the card index, and both stay as they are, with a message.
void removeEmptyKeyCard(AppContext& ctx) {
  storage::Engine& engine = ctx.engine;
  storage::CardRecord card{};
  std::string key;
  if (!engine.FindCard(ctx.WorkCardFile, card, key, true)) return;
  if (!card.matchCode.empty()) {
    ctx.dialogs.messageBox.showLinesWithOk(
        {"Der Kartenindex " + ctx.state.WorkFileName +
             ".MUS ist besch\x84"
             "digt: ein leerer Schl\x81ssel",
         "zeigt auf die Karte \"" + card.matchCode.str() + "\".",
         "Karte und Schl\x81ssel bleiben, wie sie sind; der Dateidebugger oder",
         "plattero-restore stellt den Kartenindex wieder her."});
    return;
  }
  engine.UnmarkCard(ctx.WorkCardFile, ctx.MarkFile, card);
  key.clear();
  engine.DeleteCard(ctx.WorkCardFile, key);
}

// Shows why a card file cannot be used, leaving every handle as it is;
// answers false.
bool tell(AppContext& ctx, std::initializer_list<std::string> lines) {
  ctx.dialogs.messageBox.showLinesWithOk(lines);
  return false;
}

// When the data file of `base` has more records than a record number can
// name, shows so, naming its size, and answers true; false otherwise.
bool toldTooLarge(AppContext& ctx, const std::string& base) {
  const std::string dataName = base + ".DAT";
  const std::uint64_t size = platform::fileSize(dataName);
  if (!storage::hasTooManySlots(size, storage::kCardRecordLength)) return false;
  const std::uint64_t most = storage::kMaxSlots * storage::kCardRecordLength;
  ctx.dialogs.messageBox.showLinesWithOk(
      {unusableCardFileText(base),
       "die Datendatei " + dataName + " ist mit " + std::to_string(size) + " Bytes zu gro\xE1:",
       "eine Kartei fa\xE1t h\x94"
       "chstens " +
           std::to_string(storage::kMaxSlots - 1) + " Karten (" + std::to_string(most) +
           " Bytes)."});
  return true;
}

// True when `base` of the current directory names the card file that is
// open (the same files, whatever the name they are reached by).
bool isOpenCardFile(AppContext& ctx, const std::string& base) {
  if (!ctx.WorkCardFile.index.isOpen() || ctx.workCardFolder.empty()) return false;
  const auto open = platform::fileId(ctx.workCardFolder + "/" + ctx.state.WorkFileName + ".MUS");
  const auto other = platform::fileId(base + ".MUS");
  return open && other && *open == *other;
}

}  // namespace

bool CanOpenWorkCardFile(AppContext& ctx, const std::string& base) {
  using storage::OpenProblem;
  const std::string dataName = base + ".DAT";
  const std::string indexName = base + ".MUS";
  const std::string markName = base + ".TAG";
  const std::string unusable = unusableCardFileText(base);
  const auto code = [](const storage::OpenCheck& c) { return " (Fehler " + std::to_string(c.status) + ")"; };

  // The open card file opens again (closing it writes what its files lack
  // on disk now, so they are not looked at here).
  if (isOpenCardFile(ctx, base)) return true;
  if (platform::cardFileHeldElsewhere(base))
    return tell(ctx, {unusable, "sie ist in einem anderen Plattero-Programm ge\x94" "ffnet.",
                      "Bitte die Kartei dort zuerst schlie\xE1" "en."});
  if (toldTooLarge(ctx, base)) return false;

  storage::OpenCheck data =
      storage::checkRecordFileOpens(ctx.engine, dataName, storage::kCardRecordLength);
  // A link that leads nowhere is no missing file: a new card file would be
  // created where the link points.
  if (data.problem == OpenProblem::Missing && platform::entryExists(dataName))
    data.problem = OpenProblem::NoAccess;
  if (data.problem == OpenProblem::Missing) {
    if (platform::entryExists(indexName) || platform::entryExists(markName))
      return tell(ctx, {unusable, "die Datendatei " + dataName + " fehlt.",
                        "Index- und Markierungsdatei bleiben unver\x84ndert."});
    if (!platform::folderWritable("."))
      return tell(ctx, {"Die Kartei " + base + " kann nicht angelegt werden."});
  } else if (data.problem == OpenProblem::NoAccess) {
    return tell(ctx, {unusable, "die Datendatei " + dataName + " l\x84" "\xE1t sich nicht \x94" "ffnen.",
                      "Bitte Zugriffsrechte und Dateinamen pr\x81" "fen."});
  } else if (data.problem == OpenProblem::Damaged) {
    return tell(ctx, {unusable, "die Datendatei " + dataName + " ist besch\x84" "digt" + code(data) + ".",
                      kRestoreHint});
  } else {
    const storage::OpenCheck index = storage::checkKeyIndexOpens(ctx.engine, indexName, storage::kCardKeyLength);
    if (index.problem != OpenProblem::None)
      return tell(ctx, {unusable, "die Indexdatei " + indexName + " fehlt oder ist defekt.", kRestoreHint});
  }
  const storage::OpenCheck marks = storage::checkKeyIndexOpens(ctx.engine, markName, storage::kCardKeyLength);
  const bool marksMissing =
      marks.problem == OpenProblem::Missing && !platform::entryExists(markName);
  if (marks.problem != OpenProblem::None && !marksMissing)
    return tell(ctx, {unusable, "die Markierungsdatei " + markName + " ist nicht lesbar.", kRestoreHint});
  return true;
}

bool SwitchWorkCardFile(AppContext& ctx, const std::string& base, const std::string& previousFolder) {
  if (!CanOpenWorkCardFile(ctx, base)) return false;
  const std::string previousName = ctx.state.WorkFileName;
  CloseWorkCardFile(ctx);
  ctx.state.WorkFileName = base;
  if (OpenWorkCardFile(ctx)) return true;
  // Opened by nobody now: the card file that was open comes back.
  ctx.state.WorkFileName = previousName;
  platform::changeFolder(previousFolder);
  if (!OpenWorkCardFile(ctx)) {
    // Without any card file the program cannot go on; it ends in order,
    // with the status of a card file that cannot be used.
    ctx.state.QuitRequested = true;
    ctx.state.endStatus = platform::kExitUnusableCardFile;
  }
  return false;
}

std::string unusableCardFileText(const std::string& baseName) {
  return "Die Kartei " + baseName + " kann nicht ge\x94" "ffnet werden:";
}

namespace {

// Opens the card file trio (creating it when none of its files exists);
// the card file's lock is held.
bool openLockedCardFile(AppContext& ctx) {
  ShellState& st = ctx.state;
  storage::Engine& engine = ctx.engine;
  const std::string base = st.WorkFileName;
  const std::string dataName = base + ".DAT";
  const std::string indexName = base + ".MUS";
  const std::string markName = base + ".TAG";

  storage::clearCard(st.SpareCard);

  engine.OpenCardFile(ctx.WorkCardFile, dataName, storage::kCardRecordLength, indexName,
                      storage::kCardKeyLength);
  if (!engine.IoOk()) {
    // Names are tested as directory entries: a link that leads nowhere is
    // there all the same, and nothing is created through it.
    if (platform::entryExists(dataName) && !ctx.WorkCardFile.data.isOpen()) {
      // The data file itself cannot be opened (no access, not a file): the
      // restore program could not read it either.
      return refuse(ctx, {unusableCardFileText(base),
                          "die Datendatei " + dataName + " l\x84" "\xE1t sich nicht \x94" "ffnen.",
                          "Bitte Zugriffsrechte und Dateinamen pr\x81" "fen."});
    }
    if (platform::entryExists(dataName)) {
      // An existing card file whose index cannot be opened is left as it
      // is: the restore program rebuilds the index from the data.
      return refuse(ctx, {unusableCardFileText(base),
                          "die Indexdatei " + indexName + " fehlt oder ist defekt.", kRestoreHint});
    }
    if (platform::entryExists(indexName) || platform::entryExists(markName)) {
      // The data file is gone but its index or mark file is there: a new
      // card file would truncate the one and disagree with the other.
      // Both stay as they are, for the user to bring the data file back.
      return refuse(ctx, {unusableCardFileText(base), "die Datendatei " + dataName + " fehlt.",
                          "Index- und Markierungsdatei bleiben unver\x84ndert."});
    }
    engine.CreateCardFile(ctx.WorkCardFile, dataName, storage::kCardRecordLength, indexName,
                          storage::kCardKeyLength);
    if (!engine.IoOk())
      return refuse(ctx, {"Die Kartei " + base + " kann nicht angelegt werden."});
  }

  engine.OpenKeyIndex(ctx.MarkFile, markName, storage::kCardKeyLength);
  if (!engine.IoOk()) {
    if (platform::entryExists(markName)) {
      return refuse(ctx, {unusableCardFileText(base),
                          "die Markierungsdatei " + markName + " ist nicht lesbar.", kRestoreHint});
    }
    engine.CreateKeyIndex(ctx.MarkFile, markName, storage::kCardKeyLength);
    // Cards whose records still carry "*" were marked when the mark file
    // was lost: they get their keys back, so that the marks can be seen
    // and removed again.
    if (const int restored = rebuildMarkFile(ctx); restored > 0) {
      MessageBox& box = ctx.dialogs.messageBox;
      box.setLine(0, "Die Markierungsdatei " + markName + " fehlte und wurde neu angelegt:");
      box.setLine(1, std::to_string(restored) + " markierte Karten wurden wieder eingetragen.");
      box.showWithOk();
    }
  }

  removeEmptyKeyCard(ctx);

  st.CurrentCard.matchCode.clear();
  const std::uint8_t pull = ctx.settings.pulldown.attr();
  ctx.console.fillAbs(toolkit::Rect{1, 1, toolkit::kColumns, 1}, toolkit::Cell{' ', pull});
  std::string key = st.CurrentCard.matchCode.str();
  if (!engine.NextCard(ctx.WorkCardFile, st.CurrentCard, key)) {
    ctx.console.writeAbs(30, 1, "Plattero 1.00", pull);
    ctx.commands.firstCardPrompt(ctx);
  }
  st.MarkedCount = 0;
  if (!st.LastCardKey.empty()) {
    st.CurrentCard.matchCode.assign(st.LastCardKey);
    std::string last = st.CurrentCard.matchCode.str();
    if (!engine.FindCard(ctx.WorkCardFile, st.CurrentCard, last, true)) {
      engine.RewindCards(ctx.WorkCardFile);
      std::string first;
      // A card file that stays empty must not keep the remembered key as
      // if it named a stored card.
      if (!engine.NextCard(ctx.WorkCardFile, st.CurrentCard, first)) st.CurrentCard.matchCode.clear();
    }
  }
  ctx.workCardFolder = platform::currentFolder();
  ctx.commands.showCurrentCard(ctx);
  if (ctx.menu) ctx.menu->redrawBar();
  CountMarks(ctx);
  return true;
}

}  // namespace

bool OpenWorkCardFile(AppContext& ctx) {
  // What interrupted runs left in the folder is settled before the card
  // file is looked at; the rename's may give it another name.
  finishInterruptedRenames(ctx);
  removeLeftovers(ctx);
  if (!findWorkCardFile(ctx)) return false;
  const std::string base = ctx.state.WorkFileName;
  const std::string dataName = base + ".DAT";
  platform::CardFileLock& lock = ctx.cardFileLock;
  lock.releaseKeepFile();  // a lock of a card file that is not open any more
  const platform::LockOutcome outcome = lock.acquire(base);
  ctx.lockFileInherited = outcome == platform::LockOutcome::TakenStale;
  // Too large to be numbered: neither rebuilt nor opened; a lock file of
  // an earlier run stays.
  if ((outcome == platform::LockOutcome::Taken || outcome == platform::LockOutcome::TakenStale) &&
      toldTooLarge(ctx, base)) {
    if (ctx.lockFileInherited)
      lock.releaseKeepFile();
    else
      lock.releaseClean();
    return false;
  }
  switch (outcome) {
    case platform::LockOutcome::Busy:
      return refuse(ctx, {unusableCardFileText(base),
                          "sie ist in einem anderen Plattero-Programm ge\x94" "ffnet.",
                          "Bitte die Kartei dort zuerst schlie\xE1" "en."});
    case platform::LockOutcome::Failed:
      if (!platform::fileExists(dataName))
        return refuse(ctx, {"Die Kartei " + base + " kann nicht angelegt werden."});
      return refuse(ctx, {unusableCardFileText(base),
                          "die Sperrdatei " + platform::lockFileName(base) + " l\x84" "\xE1t sich nicht anlegen.",
                          "Bitte Schreibrechte im Ordner pr\x81" "fen."});
    case platform::LockOutcome::TakenStale:
    case platform::LockOutcome::Taken:
      break;
  }
  const bool stale = outcome == platform::LockOutcome::TakenStale;
  const RestoreLeftover restore = checkInterruptedRestore(ctx, base, stale);
  if (restore == RestoreLeftover::Refused) {
    if (stale)
      lock.releaseKeepFile();
    else
      lock.releaseClean();
    return false;
  }
  if (stale || restore == RestoreLeftover::Rebuild) {
    // The card file was not closed (or a restore of it stopped): its index
    // and mark file are built anew from the data file before it is opened.
    // The lock file stays until a clean close, so a start after a failed or
    // interrupted recovery tries again.
    ctx.lockFileInherited = true;
    if (platform::fileExists(dataName)) {
      if (!recoverUnclosedCardFile(ctx, base)) {
        lock.releaseKeepFile();
        return false;
      }
      forgetInterruptedRestore(base);
    }
    if (!openLockedCardFile(ctx)) {
      lock.releaseKeepFile();
      return false;
    }
    return true;
  }
  if (!openLockedCardFile(ctx)) {
    // Nothing was opened: the folder is left as it was found.
    lock.releaseClean();
    return false;
  }
  return true;
}

void CloseWorkCardFile(AppContext& ctx) {
  if (!ctx.WorkCardFile.data.isOpen() && !ctx.WorkCardFile.index.isOpen() && !ctx.MarkFile.isOpen()) {
    // Ended before anything was opened (a storage error or a signal while
    // opening): a lock file this run made goes again; one left by an
    // earlier run stays, so the next start still recovers the card file.
    if (!ctx.lockFileInherited) ctx.cardFileLock.releaseClean();
    return;
  }
  ctx.dialogs.messageLine.show("Die Datenbank wird geschlossen...");
  ctx.console.flush();
  // Handle by handle: after a fatal error while opening, only some of them
  // may be open (closing a closed one would be another error).
  closeOpened(ctx);
  ctx.workCardFolder.clear();
  // Closed cleanly: the next start need not rebuild anything.
  ctx.cardFileLock.releaseClean();
}

void FlushWorkCardFile(AppContext& ctx) {
  if (ctx.WorkCardFile.data.isOpen()) ctx.engine.FlushRecordFile(ctx.WorkCardFile.data);
  if (ctx.WorkCardFile.index.isOpen()) ctx.engine.FlushKeyIndex(ctx.WorkCardFile.index);
  if (ctx.MarkFile.isOpen()) ctx.engine.FlushKeyIndex(ctx.MarkFile);
  ctx.flushedChanges = ctx.engine.ChangeCount();
}

void flushIfChanged(AppContext& ctx) {
  if (ctx.settings.flush && ctx.engine.ChangeCount() != ctx.flushedChanges) FlushWorkCardFile(ctx);
}

void CountMarks(AppContext& ctx) {
  ctx.dialogs.messageLine.show("Analysiere Markierungen...");
  ctx.state.MarkedCount = 0;
  if (!ctx.MarkFile.isOpen()) return;
  ctx.state.MarkedCount = static_cast<std::uint32_t>(ctx.engine.CountMarks(ctx.MarkFile));
}

int cardCount(AppContext& ctx) {
  if (!ctx.WorkCardFile.data.isOpen()) return 0;
  return ctx.engine.LiveRecordCount(ctx.WorkCardFile.data);
}

}  // namespace plattero::shell
