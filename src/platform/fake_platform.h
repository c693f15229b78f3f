// FakePlatform: a Platform whose answers a test sets.
//
// The clock stands still unless the test advances it (sleepMillis advances
// it as well, so waits in the code under test take no real time) or lets
// it run with millisPerReading.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace plattero::platform {

class FakePlatform : public Platform {
 public:
  LocalTime now() override { return time; }
  std::uint64_t monotonicMillis() override {
    const std::uint64_t now = millis;
    if (millisPerReading > 0) advance(millisPerReading);
    return now;
  }
  void sleepMillis(int ms) override { advance(ms); }
  std::optional<std::uint64_t> freeDiskBytes() override { return freeDisk; }
  std::optional<std::uint64_t> totalDiskBytes() override { return totalDisk; }
  std::uint64_t freeMemoryBytes() override { return freeMemory; }
  std::uint8_t printerStatus(int port) override {
    ++printerQueries;
    if (printerStatusHook) return printerStatusHook(port);
    return port == 1 ? printerStatusLpt2 : printerStatusLpt1;
  }
  bool isAtClass() override { return atClass; }
  void click() override { ++clicks; }

  // Moves the monotonic clock and the wall clock forward.
  void advance(int ms) {
    millis += static_cast<std::uint64_t>(ms);
    subMillis_ += ms;
    while (subMillis_ >= 1000) {
      subMillis_ -= 1000;
      if (++time.second == 60) {
        time.second = 0;
        if (++time.minute == 60) {
          time.minute = 0;
          time.hour = (time.hour + 1) % 24;
        }
      }
    }
  }

  LocalTime time{2026, 12, 22, 10, 30, 0, 2};
  std::uint64_t millis = 0;
  // When above 0, every reading of the monotonic clock moves it on by this
  // much: a clock that runs while a long pass works without waiting.
  int millisPerReading = 0;
  std::optional<std::uint64_t> freeDisk = 100'000'000;
  std::optional<std::uint64_t> totalDisk = 1'000'000'000;
  std::uint64_t freeMemory = 500'000;
  std::uint8_t printerStatusLpt1 = kPrinterReadyStatus;
  std::uint8_t printerStatusLpt2 = kPrinterReadyStatus;
  int printerQueries = 0;  // printerStatus calls
  // When set, answers printerStatus instead of the two fields (a printer
  // that changes its state while the program waits for it).
  std::function<std::uint8_t(int port)> printerStatusHook;
  bool atClass = false;
  int clicks = 0;  // key clicks sounded

 private:
  int subMillis_ = 0;  // milliseconds not yet turned into a second
};

}  // namespace plattero::platform
