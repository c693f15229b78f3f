#include "memory_use.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace plattero::bench {

namespace {

bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool isCardFileName(const std::string& path) {
  return endsWith(path, ".DAT") || endsWith(path, ".MUS") || endsWith(path, ".TAG");
}

}  // namespace

MemoryNow memoryNow() {
  MemoryNow now;
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      status >> now.totalKib;
      break;
    }
  }
  // Each mapping's line names its file; its "Rss:" line follows.
  long cardFileKib = 0;
  bool inCardFile = false;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    const bool header = line.find('-') < line.find(' ') && line.find(':') > line.find(' ');
    if (header) {
      const std::size_t slash = line.find('/');
      inCardFile = slash != std::string::npos && isCardFileName(line.substr(slash));
    } else if (inCardFile && line.compare(0, 4, "Rss:") == 0) {
      cardFileKib += std::stol(line.substr(4));
    }
  }
  now.privateKib = std::max(0L, now.totalKib - cardFileKib);
  return now;
}

long totalPeakKib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long PrivatePeak::sample() {
  // The system updates its peak a little later than the resident memory it
  // reports; the private part is never more than the whole.
  const long now = std::min(memoryNow().privateKib, totalPeakKib());
  peak_ = std::max(peak_, now);
  return now;
}

}  // namespace plattero::bench
