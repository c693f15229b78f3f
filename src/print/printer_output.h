// PrinterOutput: the output channel the printed bytes go to.
//
// A target is a path (a printer device, or a file that is created or
// emptied when the channel opens) or "|command": a pipe into that command,
// run by /bin/sh with its standard output and error thrown away. A pipe
// starts its command at the first byte written and ends it (the job reaches
// the spooler) at endJob() or close(), so an opened channel that is never
// written to starts nothing. Only the user's own PLATTERO_LPT1/PLATTERO_LPT2
// names a command; the print module never builds one from a driver file.
// Not copyable; the print module owns one for the run, and closing it (also
// in the destructor) ends a running command.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace plattero::print {

class PrinterOutput {
 public:
  PrinterOutput() = default;
  ~PrinterOutput();
  PrinterOutput(const PrinterOutput&) = delete;
  PrinterOutput& operator=(const PrinterOutput&) = delete;

  // Opens the channel on `target` (closing it first when open). Returns 0,
  // or the program's error number when a path cannot be opened for writing
  // (the channel then stays closed).
  int open(const std::string& target);
  bool isOpen() const { return open_; }
  // True when the target is a pipe into a command.
  bool isPipe() const { return !command_.empty(); }
  const std::string& target() const { return target_; }

  // Writes all bytes. Returns 0, or the program's error number (a full
  // disk, a command that cannot start or has ended).
  // Requires: isOpen().
  int write(std::string_view bytes);

  // For a pipe: closes it and waits for the command, which then has the
  // whole job; returns 0, or an error number when the command failed. The
  // channel stays open: the next write starts the command again. Nothing
  // for a path.
  int endJob();

  // Ends a pipe's command (as endJob) and closes the channel; nothing when
  // it is closed. Returns 0 or the error number of a failed command.
  int close();

 private:
  int startCommand();

  bool open_ = false;
  std::string target_;
  std::string command_;  // the command of a "|command" target; empty for a path
  int fd_ = -1;          // the open path, or the pipe's write end; -1 if none
  pid_t child_ = -1;     // the running command of a pipe
};

}  // namespace plattero::print
