#include "platform/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "platform/file_system.h"
#include "platform/files.h"

namespace plattero::platform {
namespace {

constexpr std::string_view kTemp = ".tmp";
constexpr std::string_view kProfileTemp = "PLATTERO.PRO.tmp";

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (text.size() <= tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = end[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != tail[i]) return false;
  }
  return true;
}

// What the folder holds of one card file name.
struct CardFileLeftovers {
  std::vector<std::string> built;    // ".DAT", ".MUS", ".TAG": of a new card file
  std::vector<std::string> backups;  // ".DA~", ".MU~", ".TA~": of backup copies
  bool lockFile = false;
};

}  // namespace

bool removeUnheldFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    removed = ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

std::string buildingName(const std::string& fileName) { return fileName + std::string(kTemp); }

LeftoverSweep removeLeftovers(const std::string& folder) {
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  LeftoverSweep sweep;
  std::set<std::string> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(prefix.empty() ? std::filesystem::path(".") : std::filesystem::path(prefix),
                                         ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    entries.insert(it->path().filename().string());

  std::map<std::string, CardFileLeftovers> cardFiles;
  for (const std::string& entry : entries) {
    if (endsWith(entry, ".LCK")) {
      cardFiles[entry.substr(0, entry.size() - 4)].lockFile = true;
      continue;
    }
    if (!endsWith(entry, kTemp)) continue;
    const std::string stem = entry.substr(0, entry.size() - kTemp.size());
    if (stem == kProfileTemp.substr(0, kProfileTemp.size() - kTemp.size()) || endsWithIgnoringCase(stem, ".PRN")) {
      // Held with flock while it is written (replaceFile).
      if (removeUnheldFile(prefix + entry)) sweep.removed.push_back(prefix + entry);
      continue;
    }
    for (const char* ext : {".DAT", ".MUS", ".TAG"})
      if (endsWith(stem, ext)) cardFiles[stem.substr(0, stem.size() - 4)].built.push_back(ext);
    for (const char* ext : {".DA~", ".MU~", ".TA~"})
      if (endsWith(stem, ext)) cardFiles[stem.substr(0, stem.size() - 4)].backups.push_back(ext);
  }

  for (const auto& [cardName, found] : cardFiles) {
    // A plain copy of the name: some compilers do not let a lambda capture
    // a structured binding.
    const std::string name = cardName;
    const std::string base = prefix + name;
    if (found.built.empty() && found.backups.empty() && !found.lockFile) continue;
    // A running program that builds, copies or has the card file open holds
    // its lock; its files are its own.
    // Taken as a reader: the sweep never writes the card file's own files
    // (a new card file it completes was whole before).
    CardFileLock lock;
    const LockOutcome outcome = lock.acquire(base, LockUse::ReadsOnly);
    if (outcome != LockOutcome::Taken && outcome != LockOutcome::TakenStale) continue;
    std::set<std::string> gone;
    const auto remove = [&](const std::string& entry) {
      if (!removeUnheldFile(prefix + entry)) return;
      gone.insert(entry);
      sweep.removed.push_back(prefix + entry);
    };

    // A new card file is complete on disk before its data file gets its
    // name; the mark file (which an earlier version did not build) and the
    // card index follow it, in this order.
    const bool dataNamed = entries.count(name + ".DAT") && !entries.count(name + ".DAT.tmp");
    const bool indexBuilt = !entries.count(name + ".MUS") && entries.count(name + ".MUS.tmp");
    const bool marksBuilt = entries.count(name + ".TAG.tmp") != 0;
    const auto complete = [&](const std::string& ext) {
      const std::string built = buildingName(base + ext);
      if (!isRegularFile(built) || renameNoReplace(built, base + ext) != 0) return false;
      gone.insert(name + ext + std::string(kTemp));
      return true;
    };
    if (dataNamed && indexBuilt && !(marksBuilt && entries.count(name + ".TAG")) &&
        (!marksBuilt || complete(".TAG")) && complete(".MUS")) {
      // The new card file gets the rest of its names as well.
      syncFolder(prefix);
      sweep.completed.push_back(base);
    } else {
      for (const std::string& ext : found.built) remove(name + ext + std::string(kTemp));
    }
    for (const std::string& ext : found.backups) remove(name + ext + std::string(kTemp));

    if (outcome == LockOutcome::Taken) {
      lock.releaseClean();
      continue;
    }
    // A lock file left by a run that ended: it stays while anything of the
    // card file is there (the next opening rebuilds it, or the restore
    // program's run is told), and goes with the last of it.
    bool more = false;
    for (const std::string& entry : entries)
      if (entry != name + ".LCK" && entry.rfind(name + ".", 0) == 0 && !gone.count(entry)) more = true;
    if (!sweep.completed.empty() && sweep.completed.back() == base) more = false;
    if (more) lock.releaseKeepFile();
    else lock.releaseClean();
  }
  return sweep;
}

}  // namespace plattero::platform
