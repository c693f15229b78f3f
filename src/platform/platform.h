// Platform: the machine services the program asks for, behind one interface.
//
// The clock, the free and total space of the current drive, the free memory,
// the printer status and the machine class come from here, so that a test
// can set them (FakePlatform) and the program uses the real ones
// (SystemPlatform). The program context owns one Platform for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plattero::platform {

// The printer status of a ready printer in the form the PC's printer service
// gives it: not busy (bit 7) and selected (bit 4).
inline constexpr std::uint8_t kPrinterReadyStatus = 144;

// Where printer port `port` (0 = LPT1, 1 = LPT2) leads: the environment
// variable PLATTERO_LPT1 or PLATTERO_LPT2 when set and not empty (a device,
// a file path, or "|command" for a pipe), else the file "LPT1" or "LPT2" in
// the current directory.
std::string printerTarget(int port);

// True when the environment variable PLATTERO_PRINT_CHARSET says "utf-8"
// (or "utf8", in any letter case): every print target then gets UTF-8 with
// LF line ends, as a Linux spooler or a text editor expects, instead of
// code page 437 with CR LF.
bool printOutputInUtf8();

// The status register of a parallel port (bits as the kernel's printer
// driver reports them) in the PC printer service's form: bits 3 (error) and
// 6 (acknowledge) inverted, the low three bits clear.
std::uint8_t biosPrinterStatus(int portStatusRegister);

// A wall-clock reading in local time.
struct LocalTime {
  int year = 2000;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;     // 0 to 23
  int minute = 0;   // 0 to 59
  int second = 0;   // 0 to 59
  int weekday = 6;  // 0 = Sunday ... 6 = Saturday
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The current local date and time.
  virtual LocalTime now() = 0;
  // Milliseconds of a clock that never goes backwards; for timers.
  virtual std::uint64_t monotonicMillis() = 0;
  // Waits the given number of milliseconds.
  virtual void sleepMillis(int millis) = 0;

  // Free bytes of the current drive for an ordinary user; nullopt when the
  // drive cannot be queried (callers count that as 0).
  virtual std::optional<std::uint64_t> freeDiskBytes() = 0;
  // Total bytes of the current drive; nullopt when it cannot be queried.
  virtual std::optional<std::uint64_t> totalDiskBytes() = 0;
  // Free memory of the system in bytes (MemAvailable).
  virtual std::uint64_t freeMemoryBytes() = 0;

  // The status byte of printer port `port` (0 = LPT1, 1 = LPT2) in the PC
  // printer service's form: bit 5 out of paper, bit 3 error or off-line,
  // 144 for a ready printer. Only a character device has a status; every
  // other target (a file, a pipe) is always ready.
  virtual std::uint8_t printerStatus(int port) = 0;

  // True when the key click can sound (a PC speaker is reachable).
  virtual bool isAtClass() = 0;
  // Sounds the key click (5000 Hz for 1 ms) where the machine can.
  virtual void click() = 0;
};

// The real machine: statvfs of the current directory, /proc/meminfo, the
// system clock, the parallel-port status ioctl, the Linux console's tone
// service.
std::unique_ptr<Platform> makeSystemPlatform();

}  // namespace plattero::platform
