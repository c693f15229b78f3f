// TmuxSession: one program running in a real terminal, for end-to-end tests.
//
// Each session starts its own tmux server (a socket of its own, no user
// configuration), runs a shell command in a detached window of a fixed size,
// and lets the test type keys, read the screen and ask tmux about the
// terminal state (alternate screen, cursor). Every wait polls with a
// deadline, so a test fails instead of hanging. The destructor kills the
// server and with it everything still running in it, and removes its
// socket. Owned by one test.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace plattero::e2e {

class TmuxSession {
 public:
  // True when a tmux program can be run (tests skip otherwise).
  static bool available();

  // Starts `shellCommand` (run by /bin/sh) in a new window of `columns` x
  // `rows` cells (with LANG=C.UTF-8 where the tests' environment names no
  // locale). Throws std::runtime_error when tmux cannot start it.
  explicit TmuxSession(const std::string& shellCommand, int columns = 100, int rows = 30);
  // Kills the server.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Sends keys by tmux's names ("F1", "M-x", "Up", "Escape", "Enter", "C-j").
  void sendKeys(const std::vector<std::string>& keyNames);
  // Types text literally (UTF-8).
  void type(const std::string& text);
  // The visible screen as text lines joined with '\n'.
  std::string capture();
  // The same with the colours and attributes as escape sequences.
  std::string captureWithColours();
  // A tmux format expanded for the pane, e.g. "#{alternate_on}".
  std::string display(const std::string& format);

  // Polls the screen until it contains `text`; false after `timeout`.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Polls until `done()` holds; false after `timeout`.
  bool waitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Kills the server now and removes its socket (the destructor does
  // nothing more).
  void kill();

 private:
  // Runs tmux with this session's socket and the arguments; returns its
  // standard output. Throws std::runtime_error when it fails and `check`.
  std::string tmux(const std::vector<std::string>& args, bool check = true);

  std::string socket_;      // the -L socket name, unique per session
  std::string socketPath_;  // where tmux made that socket (removed by kill())
  bool alive_ = false;
};

// Single-quotes `text` for /bin/sh.
std::string shellQuote(const std::string& text);

}  // namespace plattero::e2e
