/*
 * Turns the program's arguments into a CommandLine and derives the card file's base name from it.
 * parseCommandLine reads the arguments in two passes, one for options that start with "-" and one
 * for the slash switches, and then looks at the first argument alone for a name. workFileNameFor
 * later chooses between that name and the profile's, using cutExtension on either. The functions
 * keep no state and touch no file.
 */
#include "shell/command_line.h"

namespace plattero::shell {
namespace {

// Changes the letters a to z by hand, so the result does not depend on the locale and bytes of
// umlauts pass unchanged.
std::string upperCased(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// A new mode option must be added here, or parseCommandLine reports it as unknown.
bool isModeCommandOption(const std::string& arg) {
  return arg == "--export" || arg == "--import" || arg == "--import-discogs" || arg == "--check" ||
         arg == "--stats" || arg == "--marked" || arg == "--output" || arg == "--dry-run" ||
         arg == "--format";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg[0] != '-') continue;
    if (arg == "--help" || arg == "-h") {
      result.help = true;
    } else if (arg == "--version") {
      result.version = true;
    } else if (isModeCommandOption(arg)) {
      // These four only modify a mode, so on their own they leave result.mode false.
      if (arg != "--marked" && arg != "--output" && arg != "--dry-run" && arg != "--format")
        result.mode = true;
      // The value of an option is no option of its own ("--output -x.csv").
      if (arg == "--export" || arg == "--import" || arg == "--import-discogs" ||
          arg == "--output" || arg == "--format")
        ++i;
    } else if (!result.unknownOption) {
      // Just the first unknown option is kept: "--foo --bar" reports "--foo". A lone "-" counts as
      // one too.
      result.unknownOption = arg;
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string p = upperCased(args[i]);
    if (i < 2 && p == "/COLOR") result.colour = true;
    if (i < 2 && p == "/MONO") result.mono = true;
    if (p == "/NOSTAT") result.noStatus = true;
  }
  // Later arguments are never taken as the name here. The cut to 8 characters comes before the
  // extension is removed: "jazzlp.dat" becomes "JAZZLP.D", and cutExtension then leaves "JAZZLP".
  if (!args.empty() && !args[0].empty() && args[0].find('/') == std::string::npos && args[0][0] != '-')
    result.cardFileName = upperCased(args[0]).substr(0, 8);
  return result;
}

std::string cutExtension(const std::string& name) {
  // Counting i down to 1 and reading name[i - 1] keeps the unsigned index from wrapping below
  // zero, and an empty name skips the loop.
  for (std::size_t i = name.size(); i > 0; --i) {
    const char c = name[i - 1];
    // A full stop in a directory part is no extension: "a.b/c" stays whole, while "ROCK.ALT.DAT"
    // becomes "ROCK.ALT".
    if (c == '\\' || c == '/') break;
    if (c == '.') {
      // A name that is nothing but an extension (".DAT", "..") would name
      // hidden files without a base; it is kept as it is instead.
      if (i - 1 == 0) return name;
      return name.substr(0, i - 1);
    }
  }
  return name;
}

std::string workFileNameFor(const std::string& profileName, const CommandLine& commandLine) {
  std::string name = profileName;
  if (commandLine.cardFileName) name = *commandLine.cardFileName;
  std::string cut = cutExtension(name);
  // A command-line name such as ".DAT" comes back from cutExtension uncut and is caught by its
  // leading full stop. The profile's name is not tested again, so an empty one gives an empty
  // result.
  if (cut.empty() || cut[0] == '.') {
    // An unusable command-line name falls back to the profile's.
    cut = cutExtension(profileName);
  }
  return cut;
}

std::string usageText() {
  // The umlauts are UTF-8 bytes. Literals are split after such an escape where a hex digit would
  // follow, because \xBC directly before "ft" would take in the "f".
  return "Aufruf: plattero [Kartei] [/COLOR] [/MONO] [/NOSTAT]\n"
         "       plattero --export csv|json|html [--marked] [--output Datei] [Kartei]\n"
         "       plattero --import Datei.csv [--dry-run] [Kartei]\n"
         "       plattero --import-discogs Datei.csv [--dry-run] [Kartei]\n"
         "       plattero --check [Kartei]\n"
         "       plattero --stats [--format text|html] [--output Datei] [Kartei]\n"
         "\n"
         "  Kartei    Name der Kartei (ohne Endung, bis zu 8 Zeichen);\n"
         "            ohne Angabe die zuletzt benutzte Kartei oder PLATTERO\n"
         "  /COLOR    eingebautes Farbschema\n"
         "  /MONO     einfarbige Darstellung\n"
         "  /NOSTAT   Druckerstatus nicht abfragen\n"
         "  --export  alle Karten in MatchCode-Folge als CSV oder JSON (UTF-8) ausgeben,\n"
         "            oder als HTML-Katalog zum Ansehen und Drucken; --marked nur die\n"
         "            markierten, --output in eine Datei statt auf die Standardausgabe\n"
         "  --import  Karten aus einer CSV-Datei mit den Spalten des Exports eintragen\n"
         "            (alles wird vorher gepr\xC3\xBC" "ft; Sicherung in .DA~, .MU~, .TA~)\n"
         "  --import-discogs  Karten aus dem CSV-Export einer Discogs-Sammlung eintragen\n"
         "            (ebenso gepr\xC3\xBC" "ft und gesichert)\n"
         "  --dry-run mit --import, --import-discogs: nur zeigen, was eingetragen w\xC3\xBC" "rde\n"
         "  --check   die Kartei pr\xC3\xBC" "fen, ohne etwas zu \xC3\xA4" "ndern\n"
         "  --stats   Zahlen zur Sammlung; --format html als Seite mit Balken\n"
         "  -h, --help diese Hilfe\n"
         "  --version Version anzeigen\n"
         "\n"
         "Status der Befehlszeilen-Modi: 0 erledigt (--check: in Ordnung), 1 Befunde\n"
         "(--check) oder Fehler in der CSV-Datei (--import, --import-discogs: nichts\n"
         "eingetragen), 2 Kartei oder Datei nicht verwendbar (fehlt, ge\xC3\xB6" "ffnet,\n"
         "besch\xC3\xA4" "digt) oder falscher Aufruf.\n"
         "\n"
         "Die Kartei besteht aus den Dateien <Kartei>.DAT, .MUS und .TAG im\n"
         "aktuellen Verzeichnis. Eine besch\xC3\xA4" "digte Kartei stellt plattero-restore wieder her.\n";
}

std::string versionText() { return "Plattero  Version 1.00\n"; }

}  // namespace plattero::shell
