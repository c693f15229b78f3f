// The command-line modes of plattero: export, import, check and statistics
// of a card file, for scripts and without a terminal.
//
//   plattero --export csv|json [--marked] [--output FILE] [NAME]
//   plattero --import FILE.csv [NAME]
//   plattero --check [NAME]
//   plattero --stats [NAME]
//
// None of them takes over the terminal or writes the profile. NAME follows
// the interactive program's rule (upper-cased, at most 8 characters, an
// extension cut off, no folder); without it the card file is the profile's
// ".WORKFILE:" or PLATTERO. Exit status: 0 done (check: no finding),
// 1 check: findings / import: the CSV file has errors and nothing was added,
// 2 the card file or a file named cannot be used (missing, in use, damaged,
// not writable), or the command line is wrong.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/card_format.h"

namespace plattero::platform {
class Platform;
}

namespace plattero::exchange {

enum class Mode { Export, Import, Check, Stats };

struct ModeRequest {
  Mode mode = Mode::Check;
  ExportFormat format = ExportFormat::Csv;  // --export
  bool marked = false;                      // --marked
  std::optional<std::string> output;        // --output FILE
  std::string importFile;                   // --import FILE
  std::optional<std::string> cardName;      // NAME as given
};

struct ParsedModeRequest {
  std::optional<ModeRequest> request;  // set when the arguments are usable
  std::string error;                   // why not (code page 437)
};

// True for the options that select a mode (--export, --import, --check,
// --stats).
bool isModeOption(std::string_view arg);

// Reads the arguments (without the program name) of a mode.
ParsedModeRequest parseModeRequest(const std::vector<std::string>& args);

// The base name of the card file: NAME by the interactive program's rule,
// else the ".WORKFILE:" of the profile text, else "PLATTERO". Empty, with
// the reason in `error`, for a NAME that names a folder.
std::string cardFileBase(const std::optional<std::string>& name, std::string_view profileText,
                         std::string& error);

// The modes on card file `base` (a path without extension). Messages go to
// `err`, results to `out`; each returns the exit status.
int exportCards(const std::string& base, ExportFormat format, bool marked,
                const std::optional<std::string>& outputPath, std::ostream& out, std::ostream& err);
int importCards(const std::string& base, const std::string& csvPath, platform::Platform& platform,
                std::ostream& out, std::ostream& err);
int checkCards(const std::string& base, std::ostream& out, std::ostream& err);
int showStatistics(const std::string& base, std::ostream& out, std::ostream& err);

// The whole run of a mode from the command line in the current folder
// (reads PLATTERO.PRO there when no NAME is given).
int runMode(const std::vector<std::string>& args, platform::Platform& platform, std::ostream& out,
            std::ostream& err);

}  // namespace plattero::exchange
