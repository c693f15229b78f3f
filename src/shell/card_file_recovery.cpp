/*
 * Deals with a card file that an earlier run left unclosed or half restored, before it is opened.
 * checkInterruptedRestore looks for traces of a stopped restore and answers whether the start may
 * go on, must rebuild or must keep the file closed. recoverUnclosedCardFile tells the user, checks
 * the disk space, keeps copies and rebuilds the card index and mark file, in that order, so each
 * later step runs only if the earlier ones succeeded. Both fill the lines of the message box
 * shared through the context and then show it.
 */
#include "shell/card_file_recovery.h"

#include <string>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "restore/interrupted_restore.h"
#include "restore/rebuild.h"
#include "shell/app_context.h"
#include "toolkit/console.h"

namespace plattero::shell {
namespace {

constexpr const char* kRestoreAdvice = "Bitte die Kartei mit plattero-restore wiederherstellen.";

// Shows the lines with OK and answers false: the card file stays closed.
bool refuse(AppContext& ctx, std::initializer_list<std::string> lines) {
  ctx.dialogs.messageBox.showLinesWithOk(lines);
  return false;
}

}  // namespace

RestoreLeftover checkInterruptedRestore(AppContext& ctx, const std::string& base, bool staleLock) {
  using Kind = restore::InterruptedRestore::Kind;
  const restore::InterruptedRestore found = restore::findInterruptedRestore(base, staleLock);
  if (found.kind == Kind::None) return RestoreLeftover::None;
  MessageBox& box = ctx.dialogs.messageBox;
  box.setLine(0,
              "Eine Restauration der Kartei " + base + " (plattero-restore) wurde unterbrochen.");
  if (found.kind == Kind::Marked) {
    // Umlauts in the box texts are single DOS code page bytes (\x84 is ä), unlike the UTF-8 of
    // usageText; new texts here must keep to that.
    box.setLine(1, "Die Datendatei " + base + ".DAT ist vollst\x84ndig; Kartenindex und");
    box.setLine(2, "Markierungsdatei werden aus ihr neu aufgebaut.");
    if (platform::entryExists(base + ".BAK")) box.setLine(3, base + ".BAK bleibt, wie sie ist.");
    box.showWithOk();
    return RestoreLeftover::Rebuild;
  }
  // Reached for a kind that is neither None nor Marked. With 120 cards in the data file and 300 in
  // the backup, the text names 120 of 300. Answering Refused keeps a rebuild from building an
  // index over the short data file.
  box.setLine(1, base + ".DAT enth\x84lt nur " + std::to_string(found.dataCards) + " der " +
                     std::to_string(found.backupCards) + " Karten aus " + base + ".BAK.");
  box.setLine(2, " ");
  box.setLine(3, "Die Kartei bleibt geschlossen und unver\x84ndert; plattero-restore");
  box.setLine(4, "stellt sie aus " + base + ".BAK wieder her.");
  box.showWithOk();
  return RestoreLeftover::Refused;
}

// Belongs after a successful rebuild: while the marker exists, the next start still finds the
// interrupted restore and can offer the rebuild again.
void forgetInterruptedRestore(const std::string& base) { restore::clearRestoreMarker(base); }

bool recoverUnclosedCardFile(AppContext& ctx, const std::string& base) {
  MessageBox& box = ctx.dialogs.messageBox;
  // Ask first: the terminal may close at this box, and then nothing has
  // changed (the lock file stays, so the next start asks again).
  box.setLine(0, "Die Kartei " + base + " wurde nicht ordnungsgem\x84\xE1 geschlossen");
  box.setLine(1, "(Programmabbruch, Absturz oder Stromausfall).");
  box.setLine(2, " ");
  box.setLine(3, "Kartenindex und Markierungsdatei werden jetzt aus der");
  box.setLine(4, "Datendatei neu aufgebaut. Sicherungskopien der drei Dateien:");
  box.setLine(5, base + ".DA~, " + base + ".MU~, " + base + ".TA~");
  box.showWithOk();

  // The copies and the new files each need about the room of the three
  // files: checked before anything is written.
  const std::uint64_t need = 2 * platform::backupBytesNeeded(base);
  // An unknown amount of free space counts as 0, so the rebuild is refused instead of started
  // blind. If one set of copies takes 300000 bytes, need is 600000: 599999 free bytes are refused,
  // 600000 pass.
  const std::uint64_t free = ctx.platform.freeDiskBytes().value_or(0);
  if (free < need) {
    return refuse(ctx, {"Zu wenig freier Speicherplatz f\x81r den Neuaufbau der Kartei " + base + ":",
                        "n\x94tig sind " + std::to_string(need) + " Bytes, frei sind " +
                            std::to_string(free) + " Bytes.",
                        kRestoreAdvice});
  }
  // The rebuild writes new files and renames them over the old ones, so the
  // old files themselves can be the copies.
  if (const int err = platform::keepCardFileAsBackup(base); err != 0) {
    return refuse(ctx, {"Die Sicherungskopien der Kartei " + base + " lassen sich nicht anlegen",
                        "(Fehler " + std::to_string(err) + "). Die Kartei bleibt unver\x84ndert.",
                        kRestoreAdvice});
  }

  MessageLine& foot = ctx.dialogs.messageLine;
  const std::string doing = "Die Kartei " + base + " wird neu aufgebaut...";
  foot.show(doing);
  ctx.console.flush();
  // No percentage equals -1, so the first report is drawn even when it is 0%.
  int shown = -1;
  const restore::RebuildOutcome outcome = restore::rebuildCardFile(
      ctx.engine, ctx.platform, base, [&](std::int64_t done, std::int64_t total) {
        // Multiplying in 64 bits before dividing keeps the fraction: 50 of 200 gives 25. A total
        // of 0 counts as finished, which also avoids a division by zero.
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent == shown) return;
        shown = percent;
        foot.show(doing + "  (" + std::to_string(percent) + "%)");
        ctx.console.flushIfDue();
      });
  if (outcome.status != 0) {
    if (outcome.noSpace)
      return refuse(ctx, {"Zu wenig freier Speicherplatz f\x81r den Neuaufbau der Kartei " + base + ".",
                          "Die Kartei bleibt unver\x84ndert.", kRestoreAdvice});
    return refuse(ctx, {"Der Neuaufbau der Kartei " + base + " ist gescheitert (Fehler " +
                            std::to_string(outcome.status) + ").",
                        "Die Kartei bleibt unver\x84ndert.", kRestoreAdvice});
  }

  box.setLine(0, "Die Kartei " + base + " ist neu aufgebaut:");
  box.setLine(1, std::to_string(outcome.cards) + " Karten gefunden, davon " +
                     std::to_string(outcome.marked) + " markiert.");
  // Cards left without a key do not make the recovery fail: the user is told their number and the
  // function still answers true.
  if (outcome.unkeyed > 0) {
    box.setLine(2, std::to_string(outcome.unkeyed) +
                       " Karten mit doppeltem MatchCode sind ohne Schl\x81ssel geblieben;");
    box.setLine(3, "plattero-restore findet sie in der Datendatei.");
  }
  box.showWithOk();
  return true;
}

}  // namespace plattero::shell
