#include "restore/new_trio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace plattero::restore {

namespace {

int lastError() { return platform::dosErrorFromErrno(errno); }

// Sets the permission bits of a file this program has just written (when
// `mode` is given) and commits it to the disk; the file is opened without
// following a link. Returns 0 or the error number.
int chmodAndSync(const std::string& name, std::optional<unsigned> mode) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return lastError();
  int err = !mode || ::fchmod(fd, static_cast<mode_t>(*mode)) == 0 ? 0 : lastError();
  if (err == 0 && ::fsync(fd) != 0) err = lastError();
  ::close(fd);
  return err;
}

}  // namespace

NewTrio::NewTrio(const std::string& base)
    : names_{base + ".DAT", base + ".MUS", base + ".TAG"},
      newNames_{base + ".DAT.new", base + ".MUS.new", base + ".TAG.new"},
      dataModeFrom_(base + ".DAT") {}

NewTrio::~NewTrio() {
  if (!installed_) removeFiles();
}

void NewTrio::removeFiles() {
  for (const std::string& name : newNames_) ::unlink(name.c_str());
}

std::optional<unsigned> NewTrio::modeOf(int i) const {
  // A new file is as private as the one it replaces; a card file without
  // an index or mark file gives them the data file's bits.
  const std::optional<unsigned> data = platform::fileMode(dataModeFrom_);
  if (i == 0) return data;
  if (const std::optional<unsigned> own = platform::fileMode(names_[i])) return own;
  return data;
}

int NewTrio::create() {
  for (int i = 0; i < 3; ++i) {
    const std::optional<unsigned> mode = modeOf(i);
    const int fd =
        platform::createFile(newNames_[i], mode.value_or(0666), platform::ExistingEntry::Remove);
    if (fd < 0) return lastError();
    const int err = !mode || ::fchmod(fd, static_cast<mode_t>(*mode)) == 0 ? 0 : lastError();
    ::close(fd);
    if (err != 0) return err;
  }
  return 0;
}

int NewTrio::commit() {
  for (int i = 0; i < 3; ++i) {
    if (const int err = chmodAndSync(newNames_[i], modeOf(i)); err != 0) return err;
  }
  return 0;
}

int NewTrio::install() {
  for (int i = 0; i < 3; ++i) {
    if (::rename(newNames_[i].c_str(), names_[i].c_str()) != 0) {
      const int err = lastError();
      removeFiles();
      installed_ = true;  // what is renamed stays
      return err;
    }
  }
  installed_ = true;
  // The renames are done; a folder that cannot be synced (some file systems
  // refuse it) leaves them to the system's own write-back.
  platform::syncFolderOf(names_[0]);
  return 0;
}

}  // namespace plattero::restore
