// The command-line modes of plattero: export, import, check and statistics
// of a card file, for scripts and without a terminal.
//
//   plattero --export csv|json|html [--marked] [--output FILE] [NAME]
//   plattero --import FILE.csv [--dry-run] [NAME]
//   plattero --import-discogs FILE.csv [--dry-run] [NAME]
//   plattero --check [NAME]
//   plattero --stats [--format text|html] [--output FILE] [NAME]
//
// None of them takes over the terminal or writes the profile. NAME follows
// the interactive program's rule (upper-cased, at most 8 characters, an
// extension cut off, no folder); without it the card file is the profile's
// ".WORKFILE:" or PLATTERO. Exit status: 0 done (check: no finding),
// 1 check: findings / imports: the file has errors and nothing was added,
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
struct LocalTime;
}

namespace plattero::exchange {

enum class Mode { Export, Import, ImportDiscogs, Check, Stats };

struct ModeRequest {
  Mode mode = Mode::Check;
  ExportFormat format = ExportFormat::Csv;  // --export csv|json
  bool html = false;                        // --export html, --stats --format html
  bool marked = false;                      // --marked
  bool dryRun = false;                      // --dry-run
  std::optional<std::string> output;        // --output FILE
  std::string importFile;                   // --import FILE, --import-discogs FILE
  std::optional<std::string> cardName;      // NAME as given
};

struct ParsedModeRequest {
  std::optional<ModeRequest> request;  // set when the arguments are usable
  std::string error;                   // why not (code page 437)
};

// True for the options that select a mode (--export, --import,
// --import-discogs, --check, --stats).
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
// `dryRun`: everything is read and checked, and each card is listed on
// `out` as it would be stored, but nothing is added and nothing copied.
int importCards(const std::string& base, const std::string& csvPath, platform::Platform& platform,
                std::ostream& out, std::ostream& err, bool dryRun = false);
int importDiscogs(const std::string& base, const std::string& csvPath, bool dryRun,
                  platform::Platform& platform, std::ostream& out, std::ostream& err);
int checkCards(const std::string& base, std::ostream& out, std::ostream& err);
// The statistics as text, on `out` or into the file `outputPath`.
int showStatistics(const std::string& base, std::ostream& out, std::ostream& err,
                   const std::optional<std::string>& outputPath = std::nullopt);

// The catalogue of the cards (with `marked` the marked ones) as one HTML
// page, and the statistics as an HTML page of their own; `today` is the
// date the page names.
int exportCatalogue(const std::string& base, bool marked,
                    const std::optional<std::string>& outputPath, const platform::LocalTime& today,
                    std::ostream& out, std::ostream& err);
int showStatisticsHtml(const std::string& base, const std::optional<std::string>& outputPath,
                       const platform::LocalTime& today, std::ostream& out, std::ostream& err);

// The whole run of a mode from the command line in the current folder
// (reads PLATTERO.PRO there when no NAME is given).
int runMode(const std::vector<std::string>& args, platform::Platform& platform, std::ostream& out,
            std::ostream& err);

}  // namespace plattero::exchange
