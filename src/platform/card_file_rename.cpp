#include "platform/card_file_rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/full_io.h"

namespace plattero::platform {
namespace {

// The first line of every intent file; the old and the new name follow,
// each on its own line (code page 437, CR LF).
constexpr std::string_view kIntentTitle = "Plattero Umbenennung";
constexpr std::string_view kIntentExtension = ".REN";
constexpr std::size_t kIntentLimit = 512;  // more than any intent file holds
// The moves in their order: the card index last.
constexpr const char* const kMoveOrder[] = {".DAT", ".TAG", ".MUS"};

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name the programs can have written: not empty, no folder, no control
// characters.
bool plainName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 32 || u == 127) return false;
  }
  return true;
}

// The bytes of the regular file `path` (not followed through a link), at
// most kIntentLimit of them; nothing when it is no such file.
std::optional<std::string> readIntentFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kIntentLimit)) {
    std::array<char, kIntentLimit> buffer{};
    const auto size = static_cast<std::size_t>(st.st_size);
    if (readFully(fd, buffer.data(), size, 0)) bytes.assign(buffer.data(), size);
  }
  ::close(fd);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Takes a card file's lock for the recovery and gives it back afterwards:
// a lock file the interrupted run left is removed only when `drop` says so.
class RecoveryLock {
 public:
  explicit RecoveryLock(const std::string& base) : outcome_(lock_.acquire(base)) {}
  ~RecoveryLock() {
    if (!lock_.held()) return;
    if (drop_ || outcome_ == LockOutcome::Taken) lock_.releaseClean();
    else lock_.releaseKeepFile();
  }
  RecoveryLock(const RecoveryLock&) = delete;
  RecoveryLock& operator=(const RecoveryLock&) = delete;

  bool held() const { return lock_.held(); }
  bool busy() const { return outcome_ == LockOutcome::Busy; }
  // The lock file is the interrupted rename's own: it goes at the release.
  void dropFile() { drop_ = true; }

 private:
  CardFileLock lock_;
  LockOutcome outcome_;
  bool drop_ = false;
};

// Settles one rename; both locks are held.
InterruptedRename::Outcome settle(const std::string& from, const std::string& to, int& error, bool& begun) {
  using Outcome = InterruptedRename::Outcome;
  bool anyAtNew = false;
  for (const char* ext : kMoveOrder) {
    const bool atOld = entryExists(from + ext);
    const bool atNew = entryExists(to + ext);
    if (atOld && atNew) return Outcome::Clash;
    anyAtNew = anyAtNew || atNew;
  }
  begun = anyAtNew;
  if (!anyAtNew) return Outcome::Undone;
  // The user had asked for the rename and said yes: it is finished.
  for (const char* ext : kMoveOrder) {
    if (!entryExists(from + ext)) continue;
    error = renameNoReplace(from + ext, to + ext);
    if (error == 0) continue;
    // Put everything back under the old name instead.
    bool back = true;
    for (const char* e : kMoveOrder)
      if (entryExists(to + e) && renameNoReplace(to + e, from + e) != 0) back = false;
    return back ? Outcome::Undone : Outcome::Failed;
  }
  return Outcome::Finished;
}

// The intent files this program wrote in the folder of `prefix` ("" or a
// folder with "/"), as the renames they name (paths like `prefix`). An
// intent file of other text is not one of them.
std::vector<RenameIntent> intentsIn(const std::string& prefix) {
  std::vector<std::string> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(prefix.empty() ? std::filesystem::path(".") : std::filesystem::path(prefix),
                                         ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() > kIntentExtension.size() &&
        std::string_view(entry).substr(entry.size() - kIntentExtension.size()) == kIntentExtension)
      entries.push_back(entry);
  }
  std::vector<RenameIntent> intents;
  for (const std::string& entry : entries) {
    const std::string fromName = entry.substr(0, entry.size() - kIntentExtension.size());
    const std::optional<std::string> text = readIntentFile(prefix + entry);
    if (!text) continue;
    const std::vector<std::string> lines = linesOf(*text);
    if (lines.size() != 3 || lines[0] != kIntentTitle || lines[1] != fromName || !plainName(lines[2]) ||
        lines[2] == fromName)
      continue;
    intents.push_back({prefix + fromName, prefix + lines[2]});
  }
  return intents;
}

std::string upperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::string renameIntentName(const std::string& from) { return from + std::string(kIntentExtension); }

int writeRenameIntent(const std::string& from, const std::string& to) {
  const std::string path = renameIntentName(from);
  const std::string text = std::string(kIntentTitle) + "\r\n" + nameOf(from) + "\r\n" + nameOf(to) + "\r\n";
  // Whole from the moment it has its name: a kill never leaves an empty
  // intent file, which no start could settle or remove.
  if (const int whole = createWholeFile(path, text, 0666, true, false); whole >= 0 || errno != EXDEV) {
    if (whole < 0) return errno == EEXIST ? kErrorTargetExists : dosErrorFromErrno(errno);
    ::close(whole);
    syncFolderOf(path);
    return 0;
  }
  const int fd = createFile(path, 0666, ExistingEntry::Refuse);
  if (fd < 0) return errno == EEXIST ? kErrorTargetExists : dosErrorFromErrno(errno);
  int err = 0;
  errno = 0;
  if (!writeAll(fd, text.data(), text.size())) err = dosErrorFromErrno(errno ? errno : ENOSPC);
  if (err == 0 && ::fsync(fd) != 0) err = dosErrorFromErrno(errno);
  if (::close(fd) != 0 && err == 0) err = dosErrorFromErrno(errno);
  if (err != 0) {
    ::unlink(path.c_str());
    return err;
  }
  // On disk before the first file moves.
  syncFolderOf(path);
  return 0;
}

void removeRenameIntent(const std::string& from) {
  const std::string path = renameIntentName(from);
  ::unlink(path.c_str());
  syncFolderOf(path);
}

int moveCardFileTrio(const std::string& from, const std::string& to, bool& undoFailed) {
  undoFailed = false;
  std::vector<const char*> done;
  for (const char* ext : kMoveOrder) {
    if (std::string_view(ext) == ".TAG" && !entryExists(from + ext)) continue;
    const int err = renameNoReplace(from + ext, to + ext);
    if (err == 0) {
      done.push_back(ext);
      continue;
    }
    for (auto it = done.rbegin(); it != done.rend(); ++it)
      if (renameNoReplace(to + *it, from + *it) != 0) undoFailed = true;
    return err;
  }
  return 0;
}

std::optional<RenameIntent> pendingRename(const std::string& base) {
  const std::size_t slash = base.rfind('/');
  const std::string prefix = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  const std::string wanted = upperCased(nameOf(base));
  for (const RenameIntent& intent : intentsIn(prefix))
    if (upperCased(nameOf(intent.from)) == wanted || upperCased(nameOf(intent.to)) == wanted) return intent;
  return std::nullopt;
}

std::vector<InterruptedRename> finishInterruptedRenames(const std::string& folder) {
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::vector<InterruptedRename> results;
  for (const RenameIntent& intent : intentsIn(prefix)) {
    InterruptedRename r;
    r.from = intent.from;
    r.to = intent.to;
    RecoveryLock oldLock(r.from);
    RecoveryLock newLock(r.to);
    if (!oldLock.held() || !newLock.held()) {
      r.outcome = InterruptedRename::Outcome::Busy;
      if (!oldLock.busy() && !newLock.busy()) r.outcome = InterruptedRename::Outcome::Failed;
      results.push_back(r);
      continue;
    }
    bool begun = false;
    r.outcome = settle(r.from, r.to, r.error, begun);
    using Outcome = InterruptedRename::Outcome;
    if (r.outcome == Outcome::Finished || r.outcome == Outcome::Undone) {
      syncFolder(prefix);
      // The rename's run closed the card file before it began and held
      // both locks while files moved: their lock files are its leftovers.
      // One of the old name is kept when nothing had moved, since it may
      // belong to a run of the card file that ended without closing it.
      newLock.dropFile();
      if (begun) oldLock.dropFile();
      ::unlink(renameIntentName(r.from).c_str());
      syncFolder(prefix);
    }
    results.push_back(r);
  }
  return results;
}

}  // namespace plattero::platform
