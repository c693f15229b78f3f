/*
 * Drives tmux as a child process and turns its answers into strings a test can compare. Every
 * session method ends in tmux(), which adds the session's socket name and hands the arguments to
 * runCapture() for one short-lived client process. The constructor starts the server, so the other
 * calls rely on it having succeeded. Calls that change the session throw on failure, while queries
 * and the shutdown tolerate it, which lets the polling loops simply try again.
 */
#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace plattero::e2e {
namespace {

// Runs argv with its output captured; returns false when it could not run or
// ended with a status other than 0. Bounded: a child still running after
// 20 seconds is killed.
bool runCapture(const std::vector<std::string>& argv, std::string& out) {
  int pipeFds[2];
  // The copy dup2 makes on descriptor 1 does not inherit O_CLOEXEC, so standard output is the only
  // pipe end that survives the exec.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buf[4096];
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // Waiting in slices of 100 ms lets the deadline be checked even while the child prints
    // nothing.
    const int r = ::poll(&p, 1, 100);
    if (r > 0) {
      const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      // Zero bytes mean end of file; an interrupted read falls through to the deadline check and
      // is tried again.
      if (n == 0 || errno != EINTR) break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed at the deadline did not exit normally, and a failed exec exits with 127, so
  // both give false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::atomic<int> gSessionCounter{0};

}  // namespace

std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

bool TmuxSession::available() {
  std::string out;
  return runCapture({"tmux", "-V"}, out);
}

TmuxSession::TmuxSession(const std::string& shellCommand, int columns, int rows)
    : socket_("plattero-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++gSessionCounter)) {
  std::vector<std::string> args = {"-f", "/dev/null", "new-session", "-d", "-s", "e2e",
                                   "-x", std::to_string(columns), "-y", std::to_string(rows)};
  // A tmux pane is a UTF-8 terminal. Where the tests run without any locale
  // (the C locale, in which the programs draw in ASCII), the pane is given
  // the UTF-8 one; a test that wants another sets it in its command.
  auto set = [](const char* var) {
    const char* v = std::getenv(var);
    // A variable set to the empty string counts as unset.
    return v != nullptr && v[0] != '\0';
  };
  if (!set("LC_ALL") && !set("LC_CTYPE") && !set("LANG")) {
    args.push_back("-e");
    args.push_back("LANG=C.UTF-8");
  }
  for (const std::string& a : {std::string("/bin/sh"), std::string("-c"), shellCommand}) args.push_back(a);
  tmux(args);
  alive_ = true;
  // Asked while the server still runs, because kill() needs the path after the server has gone.
  socketPath_ = display("#{socket_path}");
}

TmuxSession::~TmuxSession() { kill(); }

void TmuxSession::kill() {
  if (!alive_) return;
  // Cleared first, so that the destructor after an explicit kill() returns at once.
  alive_ = false;
  // Unchecked because the server may have ended already, and an exception must not leave the
  // destructor.
  tmux({"kill-server"}, false);
  // The server leaves its socket behind; one per session would pile up.
  if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
}

std::string TmuxSession::tmux(const std::vector<std::string>& args, bool check) {
  std::vector<std::string> argv = {"tmux", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  if (!runCapture(argv, out) && check) {
    std::string cmd;
    for (const std::string& a : argv) cmd += a + " ";
    throw std::runtime_error("tmux failed: " + cmd);
  }
  return out;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keyNames) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  args.insert(args.end(), keyNames.begin(), keyNames.end());
  tmux(args);
}

// With -l, the text "Enter" is typed as five letters instead of pressing the key.
void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-t", "e2e", "-l", text}); }

std::string TmuxSession::capture() { return tmux({"capture-pane", "-p", "-t", "e2e"}, false); }

std::string TmuxSession::captureWithColours() {
  return tmux({"capture-pane", "-p", "-e", "-t", "e2e"}, false);
}

std::string TmuxSession::display(const std::string& format) {
  std::string out = tmux({"display-message", "-p", "-t", "e2e", format}, false);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxSession::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so even a timeout of zero checks the condition once.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
  // The lines are joined with '\n', so text that wraps at the pane's edge is not found.
  return waitUntil([&] { return capture().find(text) != std::string::npos; }, timeout);
}

}  // namespace plattero::e2e
