// TestApp: a fresh program context on the test back end for scenario tests.
//
// Each TestApp makes its own temporary folder and works in it (the current
// directory is changed for its lifetime and set back afterwards), with a
// FakePlatform, a TestBackend and a Console, and an AppContext whose engine
// is started and whose key reader hooks are installed. Tests queue keys on
// `backend`, run a command on `ctx` and read `console.screen()`. Card files
// are created in the folder, so cases do not see each other's files.
// Requires: one TestApp at a time per process (the current directory is
// process-wide).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "shell/app_context.h"
#include "shell/shell_services.h"
#include "shell/work_card_file.h"
#include "storage/card_record.h"
#include "toolkit/console.h"
#include "toolkit/test_backend.h"

namespace plattero::shell::testing {

// A temporary folder that is the current directory while it lives.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    previous_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "plattero-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    path_ = templ;
    std::filesystem::current_path(path_);
  }
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// A TestBackend that keeps the text of every distinct frame it presents,
// so a test can look at screens that were shown while a dialog waited.
class RecordingBackend : public toolkit::TestBackend {
 public:
  using Frame = std::vector<std::string>;  // rows 1 to 25 as text

  using TestBackend::TestBackend;
  void present(toolkit::Screen& screen) override {
    Frame frame;
    for (int r = 1; r <= toolkit::kRows; ++r) frame.push_back(screen.rowText(r));
    if (frames.empty() || frames.back() != frame) frames.push_back(std::move(frame));
    TestBackend::present(screen);
  }
  // True when some frame satisfies the predicate.
  bool anyFrame(const std::function<bool(const Frame&)>& pred) const {
    for (const Frame& f : frames)
      if (pred(f)) return true;
    return false;
  }
  // True when some frame has `text` in row `row` (1-based).
  bool shown(int row, const std::string& text) const {
    return anyFrame([&](const Frame& f) { return f[row - 1].find(text) != std::string::npos; });
  }
  // True when some frame has `text` anywhere.
  bool shownAnywhere(const std::string& text) const {
    return anyFrame([&](const Frame& f) {
      for (const std::string& row : f)
        if (row.find(text) != std::string::npos) return true;
      return false;
    });
  }

  std::vector<Frame> frames;
};

struct TestApp {
  TestApp() {
    ctx.engine.startUp(platform.freeMemory);
    installKeyReaderHooks(ctx);
  }

  // The text of a screen row, or `len` characters of it from `col`.
  std::string row(int r) const { return console.screen().rowText(r); }
  std::string text(int col, int r, int len) const { return console.screen().text(col, r, len); }

  // Opens (or creates) the work card file named `base` in the folder; the
  // first-card prompt and the card form are whatever ctx.commands holds.
  bool openCards(const std::string& base = "PLATTERO") {
    ctx.state.WorkFileName = base;
    return OpenWorkCardFile(ctx);
  }

  // Adds a card with the key to the open work card file.
  void addCard(const std::string& key, bool marked = false) {
    storage::CardRecord card{};
    storage::clearCard(card);
    card.matchCode.assign(key);
    std::string k = key;
    ctx.engine.AddCard(ctx.WorkCardFile, card, k);
    if (marked) ctx.engine.MarkCard(ctx.WorkCardFile, ctx.MarkFile, card);
  }

  ScopedTempDir dir;  // first: the folder outlives everything that uses it
  platform::FakePlatform platform;
  RecordingBackend backend{&platform};
  toolkit::Console console{backend, platform};
  AppContext ctx{platform, console};
};

}  // namespace plattero::shell::testing
