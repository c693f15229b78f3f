/*
 * Answers the program's questions about time, disk, memory and printers with Linux calls, behind
 * the interface that makeSystemPlatform hands out. The constructor decides once whether a Linux
 * console is there; the descriptor it keeps is the object's whole state, and both isAtClass and
 * click go by it. printerStatus finds its device through printerTarget and has biosPrinterStatus
 * convert what the driver reports. A failed disk query gives nullopt, a failed memory query 0.
 */
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace plattero::platform {
namespace {

constexpr std::uint8_t kOffLine = 0x08;  // error or off-line, in the printer service's form

class SystemPlatform : public Platform {
 public:
  SystemPlatform() {
    // The key click needs the console's tone service: only on a Linux console.
    int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      long dummy = 0;
      // Terminal emulators and serial lines reject this request, so its success marks a real
      // console; the value it fills in is not used.
      if (::ioctl(fd, KDGKBTYPE, &dummy) == 0) consoleFd_ = fd;
      else ::close(fd);
    }
  }
  ~SystemPlatform() override {
    if (consoleFd_ >= 0) ::close(consoleFd_);
  }
  // A copy would close the same console descriptor a second time.
  SystemPlatform(const SystemPlatform&) = delete;
  SystemPlatform& operator=(const SystemPlatform&) = delete;

  LocalTime now() override {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min,         tm.tm_sec,     tm.tm_wday};
  }

  std::uint64_t monotonicMillis() override {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }

  void sleepMillis(int millis) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
  }

  std::optional<std::uint64_t> freeDiskBytes() override {
    struct statvfs st {};
    if (::statvfs(".", &st) != 0) return std::nullopt;
    // Widened before multiplying, so the product is formed in 64 bits; f_bavail counts blocks of
    // f_frsize bytes open to ordinary users.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  }

  std::optional<std::uint64_t> totalDiskBytes() override {
    struct statvfs st {};
    if (::statvfs(".", &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
  }

  std::uint64_t freeMemoryBytes() override {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (in >> key >> value) {
      // Takes the rest of the line (" kB"), so the next read starts at a key. The figures are in
      // kB, hence the factor 1024.
      std::getline(in, unit);
      if (key == "MemAvailable:") return value * 1024;
    }
    return 0;
  }

  std::uint8_t printerStatus(int port) override {
    const std::string target = printerTarget(port);
    if (target.empty() || target[0] == '|') return kPrinterReadyStatus;
    struct stat st {};
    // A missing path or a plain file has no status to ask for and counts as ready.
    if (::stat(target.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return kPrinterReadyStatus;
    // A printer device that cannot be opened is as good as switched off.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kOffLine;
    int status = 0;
    const bool read = ::ioctl(fd, LPGETSTATUS, &status) == 0;
    // Saved at once, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (read) return biosPrinterStatus(status);
    // A device without a status register (not a parallel port) is taken as ready.
    return err == ENOTTY || err == EINVAL ? kPrinterReadyStatus : kOffLine;
  }

  bool isAtClass() override { return consoleFd_ >= 0; }

  void click() override {
    if (consoleFd_ < 0) return;
    // KDMKTONE: low word the period in clock ticks of 1193180 Hz, high word ms.
    unsigned long arg = (1UL << 16) | (1193180UL / 5000UL);
    ::ioctl(consoleFd_, KDMKTONE, arg);
  }

 private:
  int consoleFd_ = -1;  // the Linux console, when the program runs on one
};

}  // namespace

std::string printerTarget(int port) {
  // Ports count from 0: port 1 is LPT2, every other number LPT1. A variable set to an empty text
  // counts as unset.
  const char* name = port == 1 ? "LPT2" : "LPT1";
  const char* value = std::getenv(port == 1 ? "PLATTERO_LPT2" : "PLATTERO_LPT1");
  if (value != nullptr && value[0] != '\0') return value;
  return name;
}

bool printOutputInUtf8() {
  const char* value = std::getenv("PLATTERO_PRINT_CHARSET");
  if (value == nullptr) return false;
  std::string name(value);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name == "utf-8" || name == "utf8";
}

std::uint8_t biosPrinterStatus(int portStatusRegister) {
  // Flips the acknowledge and error bits, which the register holds inverted, and drops the low
  // three: 0xDF becomes 0x97, then 0x90.
  return static_cast<std::uint8_t>((portStatusRegister ^ (LP_PACK | LP_PERRORP)) & 0xF8);
}

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<SystemPlatform>(); }

}  // namespace plattero::platform
