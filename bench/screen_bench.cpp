// screen_bench: bytes written and time taken by the terminal back end for a
// full redraw, a one-field update and a pass of 10,000 progress-line
// updates under the 40 ms flush rule. Output goes to /dev/null; the back
// end counts the bytes. Not a test: it prints its figures.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "terminal/terminal_backend.h"
#include "toolkit/console.h"
#include "toolkit/screen.h"

namespace {

using namespace plattero;
using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A screen like the card form: a menu bar, a framed form with labels and
// values in several colours, a foot line.
void drawCardForm(toolkit::Screen& s) {
  using toolkit::makeAttr;
  s.fill(1, 1, 80, 25, toolkit::Cell{' ', makeAttr(7, 1)});
  s.write(1, 1, " Datei  Karte  Suchen  Markieren  Drucken  Setup                         10:30 ",
          makeAttr(0, 7));
  s.put(2, 3, {0xC9, makeAttr(15, 1)});
  for (int c = 3; c < 79; ++c) s.put(c, 3, {0xCD, makeAttr(15, 1)});
  s.put(79, 3, {0xBB, makeAttr(15, 1)});
  for (int r = 4; r < 23; ++r) {
    s.put(2, r, {0xBA, makeAttr(15, 1)});
    s.put(79, r, {0xBA, makeAttr(15, 1)});
    s.write(4, r, "Interpret    :", makeAttr(14, 1));
    s.write(19, r, "Die Beispiele - Live in Hamburg (Doppel-LP) " + std::to_string(r), makeAttr(0, 3));
  }
  s.put(2, 23, {0xC8, makeAttr(15, 1)});
  for (int c = 3; c < 79; ++c) s.put(c, 23, {0xCD, makeAttr(15, 1)});
  s.put(79, 23, {0xBC, makeAttr(15, 1)});
  s.write(1, 25, " F1 Hilfe  F2 Speichern  F3 Suchen  F4 Neu  F10 Men\x81            Karten: 12345 ",
          makeAttr(0, 3));
}

struct Variant {
  const char* name;
  bool noColor;
  bool trueColor;
};

void benchVariant(const Variant& v, platform::Platform& machine) {
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  terminal::TerminalOptions o;
  o.inFd = devNull;
  o.outFd = devNull;
  o.term = "xterm-256color";
  o.noColor = v.noColor;
  o.trueColor = v.trueColor;
  o.installSignalHandlers = false;
  o.fixedColumns = 80;
  o.fixedRows = 25;
  {
    terminal::TerminalSession session(o);
    terminal::TerminalBackend backend(session);
    toolkit::Console console(backend, machine);
    toolkit::Screen& screen = console.screen();
    drawCardForm(screen);
    backend.present(screen);

    // Full redraw.
    constexpr int kFull = 2000;
    std::uint64_t before = backend.bytesWritten();
    Clock::time_point t = Clock::now();
    for (int i = 0; i < kFull; ++i) {
      backend.invalidate();
      backend.present(screen);
    }
    const double fullUs = microsSince(t) / kFull;
    const double fullBytes = double(backend.bytesWritten() - before) / kFull;

    // One field of 30 cells changes completely.
    constexpr int kField = 20000;
    static constexpr const char* kValues[2] = {"Live in Hamburg (Doppel-LP) 19",
                                               "Ganz andere Platte, neuer Tite"};
    before = backend.bytesWritten();
    t = Clock::now();
    for (int i = 0; i < kField; ++i) {
      screen.write(19, 8, kValues[i % 2], toolkit::makeAttr(0, 3));
      backend.present(screen);
    }
    const double fieldUs = microsSince(t) / kField;
    const double fieldBytes = double(backend.bytesWritten() - before) / kField;

    // 10,000 progress-line updates in one pass: the line changes every time,
    // the screen is flushed at most every 40 ms (and once at the end).
    constexpr int kProgress = 10000;
    auto pass = [&](bool everyUpdate, int& frames) {
      const std::uint64_t b0 = backend.bytesWritten();
      Clock::time_point start = Clock::now();
      Clock::time_point lastFlush = start;
      frames = 0;
      for (int i = 1; i <= kProgress; ++i) {
        std::string line = " Suche l\x84uft: Karte " + std::to_string(i) + " von " +
                           std::to_string(kProgress) + ", " + std::to_string(i * 100 / kProgress) + " % ";
        console.writeAbs(1, 25, line, toolkit::makeAttr(0, 3));
        if (everyUpdate) {
          console.flush();
          ++frames;
        } else if (Clock::now() - lastFlush >= std::chrono::milliseconds(40)) {
          console.flush();
          lastFlush = Clock::now();
          ++frames;
        }
      }
      console.flush();
      ++frames;
      return std::make_pair(microsSince(start), backend.bytesWritten() - b0);
    };
    int framesRule = 0;
    int framesAll = 0;
    const auto [ruleUs, ruleBytes] = pass(false, framesRule);
    const auto [allUs, allBytes] = pass(true, framesAll);

    std::printf("%-12s full redraw %7.0f bytes %8.1f us | field (30 cells) %5.0f bytes %6.2f us\n", v.name,
                fullBytes, fullUs, fieldBytes, fieldUs);
    std::printf("%-12s 10000 progress updates, 40 ms rule: %6llu bytes %4d frames %8.0f us"
                " | flushed every update: %8llu bytes %8.0f us\n",
                v.name, static_cast<unsigned long long>(ruleBytes), framesRule, ruleUs,
                static_cast<unsigned long long>(allBytes), allUs);
  }
  ::close(devNull);
}

}  // namespace

int main() {
  std::unique_ptr<platform::Platform> machine = platform::makeSystemPlatform();
  std::printf("screen_bench: 80 x 25, output to /dev/null, nproc %ld\n", ::sysconf(_SC_NPROCESSORS_ONLN));
  for (const Variant& v : {Variant{"16 colours", false, false}, Variant{"24-bit", false, true},
                           Variant{"monochrome", true, false}})
    benchVariant(v, *machine);
  return 0;
}
