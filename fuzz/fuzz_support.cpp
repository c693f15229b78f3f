#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    path = base + "/plattero-fuzz-" + std::to_string(::getpid());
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

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path);
}

bool fileExists(const std::string& path) {
  struct stat st {};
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
