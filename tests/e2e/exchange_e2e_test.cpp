// The command-line modes of the built program: run from scripts without a
// terminal, and refused on a card file that the interactive program has
// open in a real terminal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "restore/killed_run.h"

namespace plattero::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPlattero = std::string(PLATTERO_BIN_DIR) + "/plattero";
const std::string kRestore = std::string(PLATTERO_BIN_DIR) + "/plattero-restore";
const std::string kFixtures = PLATTERO_FIXTURES_DIR;

// Reads in binary mode, so the bytes come back unaltered for exact comparison. A file that cannot
// be opened gives an empty string rather than an error.
std::string fileBytes(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The status stays -1, outside the range 0 to 255 of a shell exit status, when the shell could not
// be started or no "rc=" line came back.
struct Outcome {
  std::string out;  // standard output and error together
  int status = -1;
};

class ExchangeEndToEnd : public ::testing::Test {
 protected:
  // Only the built program is needed here; tmux is checked in the one test that uses it, so the
  // script test also runs without it. mkdtemp writes the final name over the X's in place, hence
  // the mutable templ.data(). dir_ is set only after that succeeds, so TearDown has nothing to
  // remove after a skip.
  void SetUp() override {
    if (!fs::exists(kPlattero)) GTEST_SKIP() << "plattero is not built";
    std::string templ = (fs::temp_directory_path() / "plattero-exchange-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    for (const char* ext : {".DAT", ".MUS", ".TAG"})
      fs::copy_file(kFixtures + "/legacy/SAMMLUNG" + ext, dir_ / (std::string("SAMMLUNG") + ext));
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // The program with the arguments in the folder, without a terminal: no
  // TERM, standard input from /dev/null, output into a pipe.
  Outcome run(const std::string& args) {
    // args goes in unquoted so that the shell splits it into words. The exit status is echoed as a
    // last line because pclose would report only that of the echo.
    const std::string cmd = "cd " + shellQuote(dir_.string()) + " && env -u TERM " +
                            shellQuote(kPlattero) + " " + args + " </dev/null 2>&1; echo \"rc=$?\"";
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    ::pclose(p);
    // Searching from the end finds the echoed line even if the program itself printed "rc=". From
    // "abc\nrc=2\n" the status becomes 2 and out is cut back to "abc\n".
    const std::size_t at = r.out.rfind("rc=");
    if (at != std::string::npos) {
      r.status = std::stoi(r.out.substr(at + 3));
      r.out.erase(at);
    }
    return r;
  }

  fs::path dir_;
};

TEST_F(ExchangeEndToEnd, TheModesRunFromAScriptWithoutATerminal) {
  Outcome r = run("--export csv --output alle.csv sammlung");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  r = run("--import alle.csv NEU");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("600 Karten aus alle.csv in die Kartei NEU eingetragen, davon 41 markiert."),
            std::string::npos)
      << r.out;
  // Without --output the CSV goes to standard output. It must equal the first export byte for
  // byte, so the round trip through NEU loses nothing; as run() mixes in standard error, a stray
  // message would fail this too.
  r = run("--export csv NEU.DAT");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fileBytes(dir_ / "alle.csv"));
  r = run("--check NEU");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Kartei NEU: in Ordnung (600 Karten, 41 markiert).\n");
  r = run("--stats NEU");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Karten: 600\nmarkierte Karten: 41\n"), std::string::npos) << r.out;
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  r = run("--export json --marked SAMMLUNG");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("[\n{\"mark\": \"*\", \"matchCode\": \"BRAHMS - MESSE NR. 12\"", 0), 0u)
      << r.out.substr(0, 80);
  // No banner, no terminal sequences, no profile, no lock left behind.
  EXPECT_EQ(r.out.find("Plattero  Version"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "PLATTERO.PRO"));
  EXPECT_FALSE(fs::exists(dir_ / "SAMMLUNG.LCK"));
  EXPECT_FALSE(fs::exists(dir_ / "NEU.LCK"));
  // Wrong calls and missing card files end with status 2.
  EXPECT_EQ(run("--export xml SAMMLUNG").status, 2);
  // Checking a missing card file must not create it.
  EXPECT_EQ(run("--check FEHLT").status, 2);
  EXPECT_FALSE(fs::exists(dir_ / "FEHLT.DAT"));
}

TEST_F(ExchangeEndToEnd, ACardFileOpenInTheProgramIsLeftAlone) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  std::ofstream(dir_ / "neu.csv") << "matchCode\r\nNEUE KARTE\r\n";
  TmuxSession tmux("cd " + shellQuote(dir_.string()) + " && TERM=xterm " + shellQuote(kPlattero) +
                       " SAMMLUNG; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600",
                   80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("SAMMLUNG")) << tmux.capture();
  ASSERT_TRUE(fs::exists(dir_ / "SAMMLUNG.LCK"));
  const std::string dat = fileBytes(dir_ / "SAMMLUNG.DAT");
  const std::string mus = fileBytes(dir_ / "SAMMLUNG.MUS");

  std::ofstream(dir_ / "discogs.csv") << "Artist,Title\r\nAu Pairs,Diet\r\n";
  for (const char* args :
       {"--import neu.csv SAMMLUNG", "--import-discogs discogs.csv SAMMLUNG",
        "--export csv SAMMLUNG", "--export html SAMMLUNG", "--check SAMMLUNG", "--stats SAMMLUNG"}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.out;
    EXPECT_NE(r.out.find("Die Kartei SAMMLUNG ist gerade ge\xC3\xB6"
                         "ffnet"),
              std::string::npos)
        << r.out;
  }
  EXPECT_EQ(fileBytes(dir_ / "SAMMLUNG.DAT"), dat);
  EXPECT_EQ(fileBytes(dir_ / "SAMMLUNG.MUS"), mus);
  EXPECT_FALSE(fs::exists(dir_ / "SAMMLUNG.DA~"));

  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
  const Outcome r = run("--import neu.csv SAMMLUNG");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(run("--check SAMMLUNG").status, 0);
}

TEST_F(ExchangeEndToEnd, ADiscogsExportArrivesAsCardsOfTheForm) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  std::ofstream(dir_ / "discogs.csv")
      << "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,"
         "Date Added,Collection Media Condition,Collection Sleeve Condition,Collection Notes\r\n"
         "HUMAN 1,Au Pairs,Playing With A Different Sex,\"021 Records, Human Records (2)\","
         "\"LP, Album\",4,1981,123456,Uncategorized,2020-11-12 12:24:52,Very Good Plus (VG+),"
         "Near Mint (NM or M-),\"Gatefold \xE2\x80\x94 with the insert.\"\r\n";
  Outcome r = run("--import-discogs discogs.csv --dry-run DISCO");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Zeile 2: MatchCode \"Au Pairs - Playing With A Different Sex\""),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "DISCO.DAT"));
  r = run("--import-discogs discogs.csv DISCO");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Zeile 2 (Au Pairs - Playing With A Different Sex): ersetzt"),
            std::string::npos)
      << r.out;
  r = run("--export html --output katalog.html DISCO");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(fileBytes(dir_ / "katalog.html").find(">Au Pairs - Playing With A Different Sex</a>"),
            std::string::npos);

  // The card as the program shows it.
  TmuxSession tmux("cd " + shellQuote(dir_.string()) + " && TERM=xterm " + shellQuote(kPlattero) +
                       " DISCO; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600",
                   80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("Kat.-Nr.: HUMAN 1")) << tmux.capture();
  const std::string screen = tmux.capture();
  for (const char* shown : {"Au Pairs - Playing With A Different Sex", "021 Records, Human Records",
                            "12.11.20", "Zustand: VG+ / NM or M-", "Discogs: 123456",
                            "Gatefold - with the insert."})
    EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
}

// The modes that only read, killed before each of their changes to the
// folder in turn (the only ones are those of the lock file): the card file
// stays as it was and counts as closed, so the next mode (or start) neither
// refuses it nor rebuilds it, and no lock file stays behind.
TEST_F(ExchangeEndToEnd, AReadingModeKilledAtAnyChangeLeavesTheCardFileClosed) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir_))
    files[e.path().filename().string()] = fileBytes(e.path());
  const std::vector<std::vector<std::string>> modes = {
      {"--export", "csv", "SAMMLUNG"}, {"--stats", "SAMMLUNG"}, {"--check", "SAMMLUNG"}};
  for (const std::vector<std::string>& args : modes) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(args.front() + " killed before change " + std::to_string(n));
      const int status =
          plattero::testing::runKilledAt(dir_.string(), kPlattero, "", n, SIGKILL, args);
      ASSERT_NE(status, -2);
      const Outcome next = run("--stats SAMMLUNG");
      EXPECT_EQ(next.status, 0) << next.out;
      std::map<std::string, std::string> now;
      for (const auto& e : fs::directory_iterator(dir_))
        now[e.path().filename().string()] = fileBytes(e.path());
      EXPECT_EQ(now, files);
      if (status != plattero::testing::kKilled) break;
    }
  }
}

// The cards of an export in CSV, each key with its mark ("*" or "").
std::map<std::string, std::string> marksOfExport(const std::string& csv) {
  std::map<std::string, std::string> cards;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header: mark,matchCode,...
  while (std::getline(lines, line)) {
    const std::size_t comma = line.find(',');
    const std::size_t next = line.find(',', comma + 1);
    if (comma == std::string::npos || next == std::string::npos) continue;
    cards[line.substr(comma + 1, next - comma - 1)] = line.substr(0, comma);
  }
  return cards;
}

// An import killed before each of its changes to the folder in turn, into
// an existing card file and into a new one, and the card file rebuilt from
// its data file as the next start (or plattero-restore) rebuilds it: every
// card that was there is there with its mark, and a card of the CSV file is
// either missing or there with the mark the file gives it. A new card file
// is either not there at all, and the same import run again brings every
// card in once, or whole with every card.
TEST_F(ExchangeEndToEnd, AnImportKilledAtAnyChangeLosesNoCardAndNoMark) {
  std::ofstream(dir_ / "alt.csv") << "matchCode,mark\r\nALT1,*\r\nALT2,\r\nALT3,*\r\n";
  std::ofstream(dir_ / "neu.csv") << "matchCode,mark\r\nNEU1,*\r\nNEU2,\r\nNEU3,*\r\nNEU4,*\r\n";
  std::ofstream(dir_ / "discogs.csv") << "Artist,Title\r\nKraftwerk,Radioaktivitaet\r\n"
                                         "Kraftwerk,Computerwelt\r\nCan,Tago Mago\r\n";
  struct Run {
    const char* what;
    bool existing;  // into the card file alt.csv made
    std::vector<std::string> args;
    std::map<std::string, std::string> arriving;  // key -> mark
  };
  const std::map<std::string, std::string> fromCsv = {
      {"NEU1", "*"}, {"NEU2", ""}, {"NEU3", "*"}, {"NEU4", "*"}};
  const std::vector<Run> runs = {
      {"into an existing card file", true, {"--import", "neu.csv", "KARTEI"}, fromCsv},
      {"into a new card file", false, {"--import", "neu.csv", "KARTEI"}, fromCsv},
      {"from Discogs into a new card file",
       false,
       {"--import-discogs", "discogs.csv", "KARTEI"},
       {{"Kraftwerk - Radioaktivitaet", ""},
        {"Kraftwerk - Computerwelt", ""},
        {"Can - Tago Mago", ""}}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.what);
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("KARTEI.", 0) == 0) fs::remove(e.path());
    std::map<std::string, std::string> before;
    if (r.existing) {
      ASSERT_EQ(run("--import alt.csv KARTEI").status, 0);
      before = marksOfExport(run("--export csv KARTEI").out);
      ASSERT_EQ(before.size(), 3u);
    }
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir_))
      files[e.path().filename().string()] = fileBytes(e.path());
    for (long n = 1;; ++n) {
      SCOPED_TRACE("killed before change " + std::to_string(n));
      for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
      for (const auto& [name, bytes] : files) std::ofstream(dir_ / name, std::ios::binary) << bytes;
      const int status =
          plattero::testing::runKilledAt(dir_.string(), kPlattero, "", n, SIGKILL, r.args);
      ASSERT_NE(status, -2);
      const bool killed = status == plattero::testing::kKilled;
      const bool dataFile = fs::exists(dir_ / "KARTEI.DAT");
      if (killed && !r.existing && !dataFile) {
        for (const char* name : {"KARTEI.MUS", "KARTEI.TAG"})
          EXPECT_FALSE(fs::exists(dir_ / name)) << name;
        std::string args;
        for (const std::string& a : r.args) args += " " + a;
        const Outcome again = run(args);
        EXPECT_EQ(again.status, 0) << again.out;
      } else if (killed && dataFile) {
        ASSERT_EQ(plattero::testing::runKilledAt(dir_.string(), kRestore, "KARTEI\n", 0), 0);
      }
      const std::map<std::string, std::string> after =
          marksOfExport(run("--export csv KARTEI").out);
      for (const auto& [key, mark] : before) {
        EXPECT_EQ(after.count(key) ? after.at(key) : "lost", mark) << key;
      }
      for (const auto& [key, mark] : after) {
        if (!before.count(key)) {
          EXPECT_EQ(r.arriving.count(key) ? r.arriving.at(key) : "stray", mark) << key;
        }
      }
      if (!r.existing) {
        EXPECT_EQ(after.size(), r.arriving.size());
      }
      if (!killed) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(after.size(), before.size() + r.arriving.size());
        break;
      }
    }
  }
}

}  // namespace
}  // namespace plattero::e2e
