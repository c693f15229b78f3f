// The command line of plattero: [name] [/COLOR] [/MONO] [/NOSTAT], plus
// --help and --version, and the command-line modes (--export, --import,
// --import-discogs, --check, --stats with --marked, --output, --dry-run and
// --format), which src/exchange reads.
//
// Parsing is pure: it reads the arguments and returns what they ask for;
// the start-up applies the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plattero::shell {

struct CommandLine {
  bool colour = false;    // /COLOR as parameter 1 or 2
  bool mono = false;      // /MONO as parameter 1 or 2
  bool noStatus = false;  // /NOSTAT in any position
  bool help = false;      // --help or -h: print the usage text and end
  bool version = false;   // --version: print the version and end
  bool mode = false;      // --export, --import(-discogs), --check or --stats: a command-line mode
  // The first parameter when it is not empty, holds no "/" and does not
  // start with "-": upper-cased and cut to 8 characters (not yet cut at its
  // extension).
  std::optional<std::string> cardFileName;
  // The first parameter that starts with "-" and is no option of the
  // program: the usage goes to standard error and the program ends with
  // status 2, touching no file.
  std::optional<std::string> unknownOption;
};

// True for the options of the command-line modes, which are known options
// of the program (their values are the modes' business).
bool isModeCommandOption(const std::string& arg);

// Parses the parameters (without the program name). Switches are compared
// after upper-casing the letters a to z. A parameter starting with "-" is an
// option, never a card file name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The base name rule for WorkFileName: scanned backwards from the end, the
// scan stops at a "\" or "/" or the start; a full stop met first cuts the
// name before it. A name that would become empty stays as it was.
std::string cutExtension(const std::string& name);

// The work file name from the settings' name and the command line.
std::string workFileNameFor(const std::string& profileName, const CommandLine& commandLine);

// The German usage text of --help and the line of --version.
std::string usageText();
std::string versionText();

}  // namespace plattero::shell
