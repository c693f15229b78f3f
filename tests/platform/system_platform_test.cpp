// The real platform's printer ports: where they lead and their status.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace plattero::platform {
namespace {

// The kernel reports the port's status register; the program expects the
// PC printer service's byte, in which error and acknowledge are inverted.
TEST(SystemPlatformTest, PortStatusRegisterInThePrinterServiceForm) {
  const struct {
    int reg;
    int bios;
    const char* what;
  } cases[] = {
      {0xD8, 144, "ready: not busy, no acknowledge pulse, selected, no error"},
      {0xF8, 0xB0, "out of paper"},
      {0xD0, 0x98, "error line active: off-line"},
      {0x58, 0x10, "busy"},
      {0xDF, 144, "the low bits carry nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(biosPrinterStatus(c.reg), c.bios) << c.what;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SystemPlatformTest, TargetsOtherThanAPrinterDeviceAreAlwaysReady) {
  {
    ScopedEnv lpt1("PLATTERO_LPT1", nullptr);
    ScopedEnv lpt2("PLATTERO_LPT2", "");
    EXPECT_EQ(printerTarget(0), "LPT1");
    EXPECT_EQ(printerTarget(1), "LPT2");
  }
  auto machine = makeSystemPlatform();
  for (const char* target : {"|lpr -P kueche", "/dev/null", "/tmp", "datei-die-es-nicht-gibt.txt"}) {
    ScopedEnv lpt2("PLATTERO_LPT2", target);
    EXPECT_EQ(printerTarget(1), target);
    EXPECT_EQ(machine->printerStatus(1), kPrinterReadyStatus) << target;
  }
}

}  // namespace
}  // namespace plattero::platform
