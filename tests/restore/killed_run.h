// Runs a program under test killed at its n-th change to the file system
// (through the preloaded library of kill_at_change.cpp, whose path the
// build gives as PLATTERO_KILL_LIBRARY).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace plattero::testing {

// The result of runKilledAt when the program was killed.
inline constexpr int kKilled = -1;

// Runs `program` with `args` in folder `dir` with `input` on its standard
// input (its output goes nowhere), killed with SIGKILL just before its n-th
// change to the file system, or sent `signal` then. Returns its exit status
// when it ended by itself, kKilled when it was killed, -2 when it could not
// be run or ended on another signal.
inline int runKilledAt(const std::string& dir, const std::string& program, const std::string& input,
                       long n, int signal = SIGKILL, const std::vector<std::string>& args = {}) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int in[2];
  if (::pipe(in) != 0) return -2;
  const pid_t child = ::fork();
  if (child < 0) return -2;
  if (child == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::setenv("LD_PRELOAD", PLATTERO_KILL_LIBRARY, 1);
    ::setenv("PLATTERO_KILL_AT", std::to_string(n).c_str(), 1);
    ::setenv("PLATTERO_KILL_SIGNAL", std::to_string(signal).c_str(), 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -2;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return kKilled;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

}  // namespace plattero::testing
