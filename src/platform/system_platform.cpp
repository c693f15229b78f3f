#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace plattero::platform {
namespace {

class SystemPlatform : public Platform {
 public:
  SystemPlatform() {
    // The key click needs the console's tone service: only on a Linux console.
    int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      long dummy = 0;
      if (::ioctl(fd, KDGKBTYPE, &dummy) == 0) consoleFd_ = fd;
      else ::close(fd);
    }
  }
  ~SystemPlatform() override {
    if (consoleFd_ >= 0) ::close(consoleFd_);
  }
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
      std::getline(in, unit);
      if (key == "MemAvailable:") return value * 1024;
    }
    return 0;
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

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<SystemPlatform>(); }

}  // namespace plattero::platform
