/*
 * Gives the fuzz targets a private folder on disk, whole-file reads and writes, and the way a
 * broken invariant ends the run. The folder is made at the first call that needs its path and then
 * serves the whole process, so files from one input stay until clearScratchFolder empties it.
 * Failures to create the folder or to write a file go through fail, which aborts; abort runs no
 * static destructors, so the folder and its files then remain on disk.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace plattero::fuzz {
namespace fs = std::filesystem;

namespace {

// The folder, removed when the process ends normally.
struct ScratchFolder {
  ScratchFolder() {
    std::error_code ec;
    std::string base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                           ? std::string("/dev/shm")
                           : fs::temp_directory_path(ec).string();
    // Long temporary folders would push the card file names past 66 characters.
    if (base.empty() || base.size() > 30) base = "/tmp";
    // A base of 30 characters, the 15 of "/plattero-fuzz-" and a seven-digit process id make 52,
    // so "/A/FUZZ.DAT" below it ends at 63.
    path = base + "/plattero-fuzz-" + std::to_string(::getpid());
    // An aborted process may have left a folder under a reused id.
    fs::remove_all(path, ec);
    fs::create_directories(path, ec);
    if (ec) fail("cannot create the scratch folder " + path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace

const std::string& scratchFolder() {
  static const ScratchFolder folder;
  return folder.path;
}

std::string scratchPath(const std::string& name) { return scratchFolder() + "/" + name; }

// Deletes every entry it lists, expected or not; `expected` only decides which names are returned
// as strays.
std::vector<std::string> clearScratchFolder(const std::vector<std::string>& expected) {
  std::vector<std::string> strays;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratchFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const std::string& e : expected) known = known || e == name;
    if (!known) strays.push_back(name);
    fs::remove_all(entry.path(), ec);
  }
  return strays;
}

// A file that cannot be opened reads as empty; fileExists tells the two apart.
Bytes readFile(const std::string& path) {
  Bytes out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  unsigned char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  return out;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot write " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One write may take only part of the bytes, so the loop resumes at `done`.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

bool verbose() {
  static const bool on = std::getenv("PLATTERO_FUZZ_VERBOSE") != nullptr;
  return on;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "\nfuzz invariant broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace plattero::fuzz
