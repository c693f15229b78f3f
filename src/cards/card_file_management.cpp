#include "cards/card_file_management.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_commands.h"
#include "cards/file_debugger.h"
#include "cards/marks.h"
#include "cards/menu_access.h"
#include "platform/card_file_names.h"
#include "platform/card_file_rename.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "shell/app_context.h"
#include "shell/profile.h"
#include "shell/shell_services.h"
#include "shell/work_card_file.h"
#include "storage/new_card_file.h"
#include "storage/open_check.h"
#include "toolkit/console.h"
#include "toolkit/file_picker.h"

namespace plattero::cards {
namespace {

using storage::CardRecord;
using storage::RecordNumber;

// Texts of the commands, code page 437.
constexpr const char* kChooseCardFile = "Bitte w\x84hlen Sie eine Kartei aus.";
constexpr const char* kOpening = "\x99" "ffnen der Kartei";
constexpr const char* kAskNewName = "Bitte geben Sie den Namen der neuen Kartei ein";
constexpr const char* kNewNamePrompt = "Name der neuen Datei";
constexpr const char* kTargetPrompt = "Name der Zieldatei";
constexpr const char* kRenamePrompt = "Neuer Name f\x81r die Kartei";
constexpr const char* kExists = "Kartei existiert bereits!";
constexpr const char* kNameTaken = "Karteiname existiert bereits!";
constexpr const char* kDeleteOpen = "Die in Bearbeitung befindliche Datei kann nicht gel\x94scht werden!";
constexpr const char* kMergeSelf = "Sie k\x94nnen eine Kartei nicht in sich selbst einladen!";
constexpr const char* kInUse = "sie ist in einem anderen Plattero-Programm ge\x94" "ffnet.";
constexpr const char* kCloseThere = "Bitte die Kartei dort zuerst schlie\xE1" "en.";

constexpr const char* kNameMask = "NNNNNNNN";  // letters and digits, at most 8
constexpr std::size_t kMaxBaseName = 8;
constexpr std::uint32_t kNewFileKilobytes = 10;
constexpr std::uint64_t kBytesPerMarkedCard = 1067;
constexpr const char* const kTrio[] = {".DAT", ".MUS", ".TAG"};

// The counter window of the merge, absolute positions.
constexpr toolkit::Rect kCounterWindow{29, 15, 50, 19};
constexpr int kCounterLabelCol = 31;
constexpr int kCounterCol = 43;
constexpr int kCounterFirstRow = 16;

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The number right-aligned in `width` characters.
std::string rightAligned(std::uint64_t n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

void message(shell::AppContext& ctx, const std::string& text) { ctx.dialogs.messageBox.showWithOk(text); }

void message(shell::AppContext& ctx, std::initializer_list<std::string> lines) {
  ctx.dialogs.messageBox.showLinesWithOk(lines);
}

std::string errorText(int error) { return " (Fehler " + std::to_string(error) + ")"; }

// The folder the open card file lives in; the current one when none is open.
std::string workFolder(shell::AppContext& ctx) {
  return ctx.workCardFolder.empty() ? platform::currentFolder() : ctx.workCardFolder;
}

// Puts the current folder back when the command ends, however it ends.
class FolderKeeper {
 public:
  FolderKeeper() : folder_(platform::currentFolder()) {}
  ~FolderKeeper() { platform::changeFolder(folder_); }
  FolderKeeper(const FolderKeeper&) = delete;
  FolderKeeper& operator=(const FolderKeeper&) = delete;

 private:
  std::string folder_;
};

// The pick list; Escape puts back the folder that was current before.
std::string pick(shell::AppContext& ctx, const char* pattern) {
  const std::string folder = platform::currentFolder();
  std::string chosen = ctx.dialogs.filePicker.pick(pattern);
  if (chosen == toolkit::kPickCancelled) platform::changeFolder(folder);
  return chosen;
}

bool cancelled(const std::string& chosen) { return chosen == toolkit::kPickCancelled; }

// The name without its extension: everything before the last full stop.
std::string withoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// True when the card file `base` of the current folder shares a file with
// the open card file (the same files reached by another name, a link or
// another folder).
bool sharesFileWithOpen(shell::AppContext& ctx, const std::string& base) {
  if (!ctx.WorkCardFile.index.isOpen()) return false;
  const std::string open = workFolder(ctx) + "/" + ctx.state.WorkFileName;
  for (const char* a : kTrio) {
    const auto mine = platform::fileId(open + a);
    if (!mine) continue;
    for (const char* b : kTrio)
      if (platform::fileId(base + b) == mine) return true;
  }
  return false;
}

// True when `base` in the current folder names the open card file; with
// `ignoreCase` the letter case of the names does not count.
bool namesOpenCardFile(shell::AppContext& ctx, const std::string& base, bool ignoreCase) {
  if (!ctx.WorkCardFile.index.isOpen() || platform::currentFolder() != workFolder(ctx)) return false;
  return ignoreCase ? upper(base) == upper(ctx.state.WorkFileName) : base == ctx.state.WorkFileName;
}

// Asks for a card file name with the name mask; the result without
// trailing blanks. `escaped` tells whether the box was left with Escape.
std::string askName(shell::AppContext& ctx, const char* prompt, const std::string& preset, bool& escaped) {
  const std::string typed = ctx.dialogs.inputBox.ask(prompt, kNameMask, preset);
  escaped = ctx.dialogs.inputBox.escaped();
  return trimRight(typed).substr(0, kMaxBaseName);
}

bool anyOfTrioExists(const std::string& base) {
  return std::any_of(std::begin(kTrio), std::end(kTrio),
                     [&](const char* ext) { return platform::entryExists(base + ext); });
}

// True when a new card file cannot be given the name `base`: a file of its
// trio exists, or a card file whose name differs from it in letter case
// only (an older version's small-letter name, which the capital one would
// hide). `own` is the card file being renamed, which does not count.
bool newNameTaken(const std::string& base, const std::string& own = std::string()) {
  if (anyOfTrioExists(base) || !platform::trioFilesWithOtherExtensions(base).empty()) return true;
  for (const std::string& other : platform::cardFilesDifferingInCase(base))
    if (other != own) return true;
  return false;
}

// Tells that another card file cannot be opened (merge); false.
bool cannotOpen(shell::AppContext& ctx, const std::string& base, const std::string& reason) {
  message(ctx, {shell::unusableCardFileText(base), reason});
  return false;
}

// Why a file of another card file cannot be read, for the message.
std::string readProblem(const std::string& name, const storage::OpenCheck& check) {
  switch (check.problem) {
    case storage::OpenProblem::Missing: return "die Datei " + name + " fehlt.";
    case storage::OpenProblem::NoAccess:
      return "die Datei " + name + " l\x84\xE1t sich nicht \x94" "ffnen" + errorText(check.status) + ".";
    default: return "die Datei " + name + " ist besch\x84" "digt" + errorText(check.status) + ".";
  }
}

// The lock of the other card file of a merge, held as a reader's for as
// long as that card file is read: no other program opens it to change it
// meanwhile, and a kill leaves a lock file that counts as closed. Its lock
// file goes with it, but one a run that did not close that card file left
// stays, for the opening that repairs it.
class OtherCardFileLock {
 public:
  explicit OtherCardFileLock(const std::string& base)
      : outcome_(lock_.acquire(base, platform::LockUse::ReadsOnly)) {}
  ~OtherCardFileLock() {
    if (outcome_ == platform::LockOutcome::TakenStale)
      lock_.releaseKeepFile();
    else
      lock_.releaseClean();
  }
  OtherCardFileLock(const OtherCardFileLock&) = delete;
  OtherCardFileLock& operator=(const OtherCardFileLock&) = delete;
  platform::LockOutcome outcome() const { return outcome_; }

 private:
  platform::CardFileLock lock_;
  platform::LockOutcome outcome_;
};

// True when the card file `base` of the current folder, whose lock is
// `lock`, can be read as the second card file of a merge; otherwise says
// why.
bool canReadOther(shell::AppContext& ctx, const std::string& base, const OtherCardFileLock& lock) {
  switch (lock.outcome()) {
    case platform::LockOutcome::Busy:
      message(ctx, {shell::unusableCardFileText(base), kInUse, kCloseThere});
      return false;
    case platform::LockOutcome::TakenStale:
      // Not closed by the run that had it open: its index may lack what
      // that run still held. Opening it repairs it first.
      message(ctx, {shell::unusableCardFileText(base), "sie wurde zuletzt nicht geschlossen.",
                    "Bitte sie einmal mit \"Ausw\x84hlen\" \x94"
                    "ffnen, das stellt sie wieder her."});
      return false;
    case platform::LockOutcome::Taken:
    case platform::LockOutcome::Failed:
      // Failed: no lock file can be made there, so no other program can
      // open that card file to change it either.
      break;
  }
  const std::string dataName = base + ".DAT";
  const storage::OpenCheck data = storage::checkRecordFileOpens(ctx.engine, dataName, storage::kCardRecordLength);
  if (data.problem != storage::OpenProblem::None) return cannotOpen(ctx, base, readProblem(dataName, data));
  const std::string indexName = base + ".MUS";
  const storage::OpenCheck index = storage::checkKeyIndexOpens(ctx.engine, indexName, storage::kCardKeyLength);
  if (index.problem != storage::OpenProblem::None) return cannotOpen(ctx, base, readProblem(indexName, index));
  return true;
}

// A card file opened for reading only: it is let go without writing
// anything into its files (not even the header the engine's close writes).
class ReadOnlyCardFile {
 public:
  // Opens base + ".DAT" and base + ".MUS"; ok() tells whether it worked.
  ReadOnlyCardFile(storage::Engine& engine, const std::string& base) : cards_(std::make_unique<storage::CardFile>()) {
    engine.OpenCardFile(*cards_, base + ".DAT", storage::kCardRecordLength, base + ".MUS", storage::kCardKeyLength);
    ok_ = engine.IoOk();
  }
  bool ok() const { return ok_; }
  storage::CardFile& cards() { return *cards_; }
  // Lets go of the files; the handles' destructors close them unwritten.
  void release() { cards_.reset(); }

 private:
  std::unique_ptr<storage::CardFile> cards_;
  bool ok_ = false;
};

// The card file lock of a new card file's name while its files are built.
// Nothing of the card file exists before, and it is whole or gone when the
// lock is given back, so the lock file goes with the lock. Nothing is ever
// written into a file under the card file's own names (whole files are
// renamed to them), so a kill leaves no card file to rebuild: the lock is
// taken as a reader's.
class BuildingLock {
 public:
  explicit BuildingLock(const std::string& base)
      : outcome_(lock_.acquire(base, platform::LockUse::ReadsOnly)) {}
  ~BuildingLock() { lock_.releaseClean(); }
  BuildingLock(const BuildingLock&) = delete;
  BuildingLock& operator=(const BuildingLock&) = delete;
  bool busy() const { return outcome_ == platform::LockOutcome::Busy; }

 private:
  platform::CardFileLock lock_;
  platform::LockOutcome outcome_;
};

// Deletes the trio of card file `base` (current folder), the card index
// first, holding the card file's lock meanwhile; reports the outcome. The
// files are removed, never written, so the lock is a reader's: a kill half
// way leaves no lock file that would make what is left look unclosed.
void deleteTrio(shell::AppContext& ctx, const std::string& base) {
  platform::CardFileLock lock;
  const platform::LockOutcome got = lock.acquire(base, platform::LockUse::ReadsOnly);
  if (got == platform::LockOutcome::Busy) {
    message(ctx, {shell::unusableCardFileText(base), kInUse, kCloseThere});
    return;
  }
  int error = 0;
  std::string failed;
  bool indexGone = false;
  for (const char* ext : {".MUS", ".DAT", ".TAG"}) {
    const std::string name = base + ext;
    if (!platform::entryExists(name)) {
      indexGone = indexGone || std::string(ext) == ".MUS";
      continue;
    }
    error = platform::removeFile(name);
    if (error != 0) {
      failed = name;
      break;
    }
    if (std::string(ext) == ".MUS") indexGone = true;
  }
  // A lock file left by a killed run stays with a card file that stays.
  if (indexGone || got == platform::LockOutcome::Taken) lock.releaseClean();
  else lock.releaseKeepFile();
  platform::syncFolder(".");
  if (error == 0) {
    message(ctx, inQuotes(base) + " wurde gel\x94scht!");
  } else if (!indexGone) {
    message(ctx, {inQuotes(failed) + " kann nicht gel\x94scht werden" + errorText(error) + "!",
                  "Die Kartei " + inQuotes(base) + " bleibt unver\x84ndert."});
  } else {
    message(ctx, {inQuotes(failed) + " kann nicht gel\x94scht werden" + errorText(error) + "!",
                  "Die Kartei " + inQuotes(base) + " wurde nur zum Teil gel\x94scht."});
  }
}

// The three counters of the merge at column 43, rows 16 to 18.
void showCounters(shell::AppContext& ctx, std::uint64_t total, std::uint64_t taken, std::uint64_t skipped) {
  const std::uint8_t attr = ctx.settings.messages.attr();
  ctx.console.writeAbs(kCounterCol, kCounterFirstRow, rightAligned(total, 6), attr);
  ctx.console.writeAbs(kCounterCol, kCounterFirstRow + 1, rightAligned(taken, 6), attr);
  ctx.console.writeAbs(kCounterCol, kCounterFirstRow + 2, rightAligned(skipped, 6), attr);
}

// The common part of writeMarkedToFile and writeCardToFile.
void writeToNewCardFile(shell::AppContext& ctx, bool markedCards) {
  shell::ShellState& st = ctx.state;
  const std::uint64_t kilobytes =
      markedCards ? static_cast<std::uint64_t>(st.MarkedCount) * kBytesPerMarkedCard / 1024 + 10 : kNewFileKilobytes;
  if (!shell::checkDiskSpace(ctx, static_cast<std::uint32_t>(std::min<std::uint64_t>(kilobytes, UINT32_MAX))))
    return;
  const CardRecord keep = st.CurrentCard;

  ctx.dialogs.messageLine.show(kAskNewName);
  bool escaped = false;
  // Card file names are in capitals, whatever was typed.
  const std::string name = upper(askName(ctx, kTargetPrompt, "", escaped));
  if (escaped || name.empty()) return;
  // No file of the new card file's trio may exist: it is never written into.
  if (newNameTaken(name)) {
    message(ctx, kExists);
    return;
  }
  // The new name's lock is held while its files are built: no other program
  // builds or opens the same card file meanwhile, and the clean-up of an
  // interrupted run's leftovers leaves the building files alone.
  BuildingLock building(name);
  if (building.busy()) {
    message(ctx, {shell::unusableCardFileText(name), kInUse, kCloseThere});
    return;
  }

  shell::InfoWindow& info = ctx.dialogs.infoWindow;
  info.show("Erzeugen der Kartei " + inQuotes(name));
  storage::clearCard(st.SpareCard);
  storage::NewCardFile target(ctx.engine, name);
  if (!target.create()) {
    info.close();
    message(ctx, "Die Kartei " + name + " kann nicht angelegt werden.");
    return;
  }

  CardRecord& current = st.CurrentCard;
  if (markedCards) {
    ctx.engine.RewindCursor(ctx.MarkFile);
    std::uint64_t n = 0;
    RecordNumber markRecord = 0;
    std::string markKey;
    while (ctx.engine.StepNext(ctx.MarkFile, markRecord, markKey)) {
      current.matchCode.assign(markKey);
      std::string key = markKey;
      // A mark that names no card of the card file is passed over; the
      // cards after it are written all the same.
      if (!ctx.engine.FindCard(ctx.WorkCardFile, current, key, true)) continue;
      ++n;
      ctx.dialogs.messageLine.show("Schreibe Karte Nr. " + rightAligned(n, 4) + " in " + inQuotes(name));
      current.mark.assign(" ");
      std::string addKey = current.matchCode.str();
      if (!ctx.engine.AddCard(target.cards(), current, addKey)) break;
      ctx.console.flushIfDue();
    }
  } else {
    current.mark.assign(" ");
    std::string addKey = current.matchCode.str();
    ctx.engine.AddCard(target.cards(), current, addKey);
    current.matchCode.clear();
  }
  // A card with the empty key (a placeholder an interrupted first-card
  // prompt may have left) is not passed on.
  std::string empty;
  ctx.engine.DeleteCard(target.cards(), empty);
  const int error = target.commit();
  info.close();
  if (error != 0) message(ctx, "Die Kartei " + name + " kann nicht angelegt werden" + errorText(error) + ".");
  st.CurrentCard = keep;
  rereadCurrentCard(ctx);
}

}  // namespace

bool pickedCardFileBase(shell::AppContext& ctx, const std::string& chosen, std::string& base) {
  base = withoutExtension(chosen);
  const bool control = std::any_of(chosen.begin(), chosen.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
  });
  if (control || base.empty()) {
    message(ctx, "Der Dateiname enth\x84lt unzul\x84ssige Zeichen!");
    return false;
  }
  if (base.size() > kMaxBaseName) {
    message(ctx, {"Der Name " + inQuotes(base) + " ist l\x84nger als 8 Zeichen:",
                  "er kann keine Kartei bezeichnen."});
    return false;
  }
  // The card file's files are named base + ".DAT", ".MUS", ".TAG": the
  // chosen file must be the one of these names, so that no other is opened.
  if (chosen != base + ".MUS") {
    const auto picked = platform::fileId(chosen);
    if (!picked || platform::fileId(base + ".MUS") != picked) {
      message(ctx, {inQuotes(chosen) + " ist keine Kartei:",
                    "die Dateien einer Kartei enden auf .DAT, .MUS und .TAG."});
      return false;
    }
  }
  return true;
}

void selectCardFile(shell::AppContext& ctx) {
  const std::string openFolder = workFolder(ctx);
  ctx.dialogs.messageLine.show(kChooseCardFile);
  const std::string chosen = pick(ctx, "*.MUS");
  std::string base = ctx.state.WorkFileName;
  if (cancelled(chosen)) {
    // The open card file is opened again, from its own folder.
    platform::changeFolder(openFolder);
  } else if (!pickedCardFileBase(ctx, chosen, base)) {
    platform::changeFolder(openFolder);
    return;
  }
  ctx.dialogs.messageLine.show(kOpening);
  closePulledMenu(ctx);
  if (!shell::SwitchWorkCardFile(ctx, base, openFolder)) platform::changeFolder(workFolder(ctx));
}

void newCardFile(shell::AppContext& ctx) {
  if (!shell::checkDiskSpace(ctx, kNewFileKilobytes)) return;
  ctx.dialogs.messageLine.show(kAskNewName);
  bool escaped = false;
  const std::string name = upper(askName(ctx, kNewNamePrompt, "", escaped));
  if (escaped || name.empty()) return;
  // A card file of the name in other letters would be hidden by the new one.
  if (platform::entryExists(name + ".MUS") || !platform::cardFilesDifferingInCase(name).empty()) {
    message(ctx, kExists);
    return;
  }
  closePulledMenu(ctx);
  shell::SwitchWorkCardFile(ctx, name, workFolder(ctx));
}

void showDirectory(shell::AppContext& ctx) {
  // The folder of before (the open card file's) comes back, whatever the
  // user looked at.
  FolderKeeper keep;
  ctx.dialogs.filePicker.pick("*.*");
}

void deleteCardFile(shell::AppContext& ctx) {
  FolderKeeper keep;
  const std::string chosen = pick(ctx, "*.MUS");
  if (cancelled(chosen)) return;
  const std::string named = withoutExtension(chosen);
  if (namesOpenCardFile(ctx, named, true) || sharesFileWithOpen(ctx, named)) {
    message(ctx, kDeleteOpen);
    return;
  }
  if (!platform::entryExists(chosen)) return;
  std::string base;
  if (!pickedCardFileBase(ctx, chosen, base)) return;
  if (platform::cardFileHeldElsewhere(base)) {
    message(ctx, {shell::unusableCardFileText(base), kInUse, kCloseThere});
    return;
  }
  if (ctx.dialogs.yesNoPrompt.ask(inQuotes(chosen) + " l\x94schen ?") != 1) return;

  shell::InfoWindow& info = ctx.dialogs.infoWindow;
  info.setColours(shell::ColourPair{15, 4});
  info.show("Dr\x81" "cken Sie jetzt die TAB Taste um " + inQuotes(chosen) + " zu l\x94schen");
  // The window stays as drawn; every dialog gets its own colours back.
  ctx.dialogs.applyColours(ctx.settings, ctx.monochrome());
  if (ctx.console.readKey() == toolkit::keys::kTab) deleteTrio(ctx, base);
  info.close();
}

void renameCardFile(shell::AppContext& ctx) {
  shell::ShellState& st = ctx.state;
  bool escaped = false;
  const std::string typed = askName(ctx, kRenamePrompt, st.WorkFileName, escaped);
  if (escaped || typed.empty()) return;
  // Card file names are in capitals, whatever was typed.
  const std::string name = upper(typed);
  const std::string folder = workFolder(ctx);
  const std::string from = folder + "/" + st.WorkFileName;
  const std::string to = folder + "/" + name;
  // A rename would replace nothing, but a trio must not be mixed with
  // another card file's files either, nor take a name a running program
  // holds. The open card file's own name in other letters is no other card
  // file: renaming an older version's small-letter name into capitals is
  // allowed.
  if (name == st.WorkFileName || newNameTaken(to, from) || platform::cardFileHeldElsewhere(to)) {
    message(ctx, kNameTaken);
    return;
  }
  if (ctx.dialogs.yesNoPrompt.ask("Kartei in " + inQuotes(name) + " umbenennen?") != 1) return;

  const std::string oldName = st.WorkFileName;
  // The lock of the old name is kept through the close, and the new name's
  // is taken: no other program opens either while files move.
  platform::CardFileLock oldLock;
  oldLock.swap(ctx.cardFileLock);
  shell::CloseWorkCardFile(ctx);
  platform::changeFolder(folder);
  platform::CardFileLock newLock;
  const bool newNameFree = newLock.acquire(to) != platform::LockOutcome::Busy;
  // The intent file names both, so that a start after a kill between two
  // moves finishes the rename.
  bool undoFailed = false;
  int error = newNameFree ? platform::writeRenameIntent(from, to) : platform::kErrorTargetExists;
  const bool intentWritten = newNameFree && error == 0;
  if (intentWritten) error = platform::moveCardFileTrio(from, to, undoFailed);
  // The profile names the card file by its new name before the intent file
  // goes: a start after a kill (or a closed terminal) from here on opens
  // it under that name, not an empty one under the old.
  bool profileKept = true;
  if (error == 0) {
    st.WorkFileName = name;
    profileKept = shell::recordWorkFileName(ctx);
  }
  // The card file was closed cleanly: its lock files go before the intent
  // does, so a kill in between leaves nothing that looks unclosed.
  newLock.releaseClean();
  if (error != 0 && undoFailed) {
    // The files are split between both names: the program stops with the
    // error number, the way every failed rename stopped it before; the
    // intent file stays, for the next start to finish the rename.
    oldLock.releaseClean();
    shell::reportRuntimeError(ctx, error);
    throw platform::ProgramExit{platform::kExitRuntimeError, "rename failed"};
  }
  oldLock.releaseClean();
  if (intentWritten) platform::removeRenameIntent(from);
  if (error == 0) platform::syncFolder(folder);
  if (!shell::OpenWorkCardFile(ctx)) {
    st.QuitRequested = true;
    st.endStatus = platform::kExitUnusableCardFile;
    return;
  }
  if (!profileKept) ctx.dialogs.diskErrorBox.report();
  if (error != 0)
    message(ctx, {"Die Kartei " + inQuotes(oldName) + " kann nicht umbenannt werden" + errorText(error) + ".",
                  "Sie bleibt unter ihrem bisherigen Namen erhalten."});
}

void mergeCardFile(shell::AppContext& ctx) {
  shell::ShellState& st = ctx.state;
  if (!shell::checkDiskSpace(ctx, kNewFileKilobytes)) return;
  FolderKeeper keep;
  ctx.dialogs.messageLine.show(kChooseCardFile);
  const std::string chosen = pick(ctx, "*.MUS");
  if (cancelled(chosen)) return;
  std::string other;
  if (!pickedCardFileBase(ctx, chosen, other)) return;
  if (namesOpenCardFile(ctx, other, false) || sharesFileWithOpen(ctx, other)) {
    message(ctx, kMergeSelf);
    return;
  }
  const std::uint64_t bytes = platform::fileSize(other + ".TAG") + platform::fileSize(other + ".MUS") +
                              platform::fileSize(other + ".DAT");
  if (!shell::checkDiskSpace(ctx, static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes / 1000 + 10, UINT32_MAX))))
    return;
  // Held until the other card file is let go.
  const OtherCardFileLock otherLock(other);
  if (!canReadOther(ctx, other, otherLock)) return;

  const CardRecord keepCard = st.CurrentCard;
  ReadOnlyCardFile second(ctx.engine, other);
  if (!second.ok()) {
    cannotOpen(ctx, other, "sie l\x84\xE1t sich nicht \x94" "ffnen" + errorText(ctx.engine.IoStatus()) + ".");
    return;
  }
  const std::int32_t count = ctx.engine.LiveRecordCount(second.cards().data);
  if (ctx.dialogs.yesNoPrompt.ask("Wollen Sie " + std::to_string(count) + " Karten aus " + inQuotes(other) +
                                  " \x81" "bernehmen?") != 1)
    return;
  if (count > 0 && backupWorkCardFile(ctx) == BackupOutcome::Failed) return;

  toolkit::WindowSpec layout;
  layout.outer = kCounterWindow;
  layout.frame = toolkit::Frame::Double;
  layout.attr = ctx.settings.messages.attr();
  layout.shadow = ctx.settings.shadow;
  ctx.console.openWindow(layout);
  ctx.console.showCursor(false);
  ctx.console.writeAbs(kCounterLabelCol, kCounterFirstRow, "Karteikarte:", layout.attr);
  ctx.console.writeAbs(kCounterLabelCol, kCounterFirstRow + 1, "\x81" "bernommen.:", layout.attr);
  ctx.console.writeAbs(kCounterLabelCol, kCounterFirstRow + 2, "ausgelassen:", layout.attr);
  std::uint64_t total = 0, taken = 0, skipped = 0;
  bool stoppedForSpace = false;

  CardRecord& current = st.CurrentCard;
  storage::clearCard(current);
  ctx.engine.RewindCards(second.cards());
  std::string stepKey;
  while (ctx.engine.NextCard(second.cards(), current, stepKey)) {
    // Room for the card and its mark before it is added: when the disk
    // fills, the merge stops between two cards, never between a card and
    // its mark (the cards not taken stay in the other card file).
    if (!shell::checkDiskSpace(ctx, kNewFileKilobytes)) {
      stoppedForSpace = true;
      break;
    }
    // Added as it is: a marked card carries the "*" of the other card file
    // in its record from its first write, so it is never on disk without
    // its mark (a start after a kill rebuilds the mark file from the
    // records); its key then enters the mark file.
    const bool marked = current.mark.view() == "*";
    std::string key = current.matchCode.str();
    const bool added = ctx.engine.AddCard(ctx.WorkCardFile, current, key);
    if (added && marked) remarkCard(ctx, current);
    ++total;
    ++(added ? taken : skipped);
    showCounters(ctx, total, taken, skipped);
    ctx.console.flushIfDue();
  }
  second.release();
  shell::FlushWorkCardFile(ctx);
  if (stoppedForSpace)
    message(ctx, {std::to_string(taken) + " Karteikarten \x81" "bernommen!",
                  "Die \x81" "brigen wurden aus Platzmangel nicht \x81" "bernommen."});
  else
    message(ctx, std::to_string(taken) + " Karteikarten \x81" "bernommen!");
  ctx.console.closeWindow();
  st.CurrentCard = keepCard;
  rereadCurrentCard(ctx);
}

void writeMarkedToFile(shell::AppContext& ctx) { writeToNewCardFile(ctx, true); }

void writeCardToFile(shell::AppContext& ctx) { writeToNewCardFile(ctx, false); }

BackupOutcome backupWorkCardFile(shell::AppContext& ctx) {
  const std::string base = workFolder(ctx) + "/" + ctx.state.WorkFileName;
  shell::FlushWorkCardFile(ctx);
  const std::uint64_t need = platform::backupBytesNeeded(base) + std::uint64_t{kNewFileKilobytes} * 1024;
  if (ctx.platform.freeDiskBytes().value_or(0) < need) {
    message(ctx, {"Zu wenig freier Platz f\x81r die Sicherungskopie der Kartei:",
                  "es wird ohne Sicherungskopie weitergearbeitet."});
    return BackupOutcome::Skipped;
  }
  const int error = platform::backupCardFile(base);
  if (error != 0) {
    message(ctx, {"Die Sicherungskopie der Kartei kann nicht angelegt werden" + errorText(error) + ".",
                  "Die Kartei bleibt unver\x84ndert."});
    return BackupOutcome::Failed;
  }
  return BackupOutcome::Made;
}

void registerCardFileCommands(shell::AppContext& ctx) {
  shell::Commands& c = ctx.commands;
  c.selectCardFile = &selectCardFile;
  c.newCardFile = &newCardFile;
  c.showDirectory = &showDirectory;
  c.deleteCardFile = &deleteCardFile;
  c.renameCardFile = &renameCardFile;
  c.mergeCardFile = &mergeCardFile;
  c.writeMarkedToFile = &writeMarkedToFile;
  c.writeCardToFile = &writeCardToFile;
  c.fileDebugger = &RunFileDebugger;
}

}  // namespace plattero::cards
