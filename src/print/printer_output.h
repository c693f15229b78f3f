// PrinterOutput: the output channel the printed bytes go to.
//
// A target is a path (a printer device or a named pipe, opened as it is, or
// a file, created when missing and added to as a printer adds pages) or
// "|command": a pipe into that command,
// run by /bin/sh with its standard output and error thrown away. A pipe
// starts its command at the first byte written and ends it (the job reaches
// the spooler) at endJob() or close(), so an opened channel that is never
// written to starts nothing. Only the user's own PLATTERO_LPT1/PLATTERO_LPT2
// names a command; the print module never builds one from a driver file.
// Not copyable; the print module owns one for the run, and closing it (also
// in the destructor) ends a running command.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plattero::print {

class PrinterOutput {
 public:
  PrinterOutput() = default;
  ~PrinterOutput();
  PrinterOutput(const PrinterOutput&) = delete;
  PrinterOutput& operator=(const PrinterOutput&) = delete;

  // Opens the channel on `target` (closing it first when open). A file is
  // written at its end; a symbolic link is followed only to a device or a
  // named pipe (a link to a file, a folder or nowhere is refused with
  // kRefusedLink, so a link someone left under a print file's name never
  // lets the program write into another file); a file with a second name
  // (a hard link) is refused with kRefusedSecondName for the same reason.
  // Returns 0, kRefusedLink, kRefusedSecondName, or the program's error
  // number when a path cannot be opened for writing (the channel then stays
  // closed).
  int open(const std::string& target);
  static constexpr int kRefusedLink = -2;
  static constexpr int kRefusedSecondName = -3;
  bool isOpen() const { return open_; }
  // True when the target is a pipe into a command.
  bool isPipe() const { return !command_.empty(); }
  const std::string& target() const { return target_; }

  // Called about every 100 ms, with the milliseconds waited so far, while a
  // printer device or a command takes no more bytes, and while a job's
  // command has not ended yet: true waits on, false gives up (the write then
  // returns kGivenUp; the command is left to end on its own). Without a hook
  // both wait as long as it takes.
  void setWaitHook(std::function<bool(int)> hook) { waitHook_ = std::move(hook); }
  static constexpr int kGivenUp = -1;

  // Writes all bytes. Returns 0, the program's error number (a full disk, a
  // command that cannot start or has ended) or kGivenUp.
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
  // Waits until fd_ takes bytes again; false when the wait hook gave up.
  bool waitWritable();
  // Reaps the commands that were given up on and have ended since.
  void reapLeftCommands();

  bool open_ = false;
  std::string target_;
  std::string command_;  // the command of a "|command" target; empty for a path
  int fd_ = -1;          // the open path, or the pipe's write end; -1 if none
  pid_t child_ = -1;     // the running command of a pipe
  std::vector<pid_t> leftCommands_;  // given up on, not yet ended
  std::function<bool(int)> waitHook_;
};

}  // namespace plattero::print
