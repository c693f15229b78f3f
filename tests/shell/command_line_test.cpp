// The command-line rules: colour switches, /NOSTAT, the card file name.
#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace plattero::shell {
namespace {

// Each row runs through parseCommandLine and then workFileNameFor, so the expected name shows both
// steps together: "jazzarchiv" is put in capitals and cut to eight characters, giving JAZZARCH.
// Position matters for the colour switches but not for /NOSTAT, which still counts as the fourth
// parameter.
TEST(CommandLine, SwitchesAndName) {
  struct Case {
    std::vector<std::string> args;
    // The two colour flags are independent: giving both switches sets both, in either order. Which
    // one wins is settled later, when the settings are applied.
    bool colour, mono, noStatus;
    // A parameter that leaves no base name, such as "" or ".dat", falls back to the profile's
    // name.
    std::string workFile;  // with the profile's name "PLATTERO"
  } cases[] = {
      {{}, false, false, false, "PLATTERO"},
      {{"/COLOR"}, true, false, false, "PLATTERO"},  // not a card file name
      {{"/mono", "/Color"}, true, true, false, "PLATTERO"},
      {{"/COLOR", "/MONO"}, true, true, false, "PLATTERO"},
      {{"OPERN", "X", "/COLOR"}, false, false, false, "OPERN"},  // third: ignored
      {{"opern", "x", "y", "/nostat"}, false, false, true, "OPERN"},
      {{"/NoStat"}, false, false, true, "PLATTERO"},
      {{"opern.dat"}, false, false, false, "OPERN"},  // OPERN.DA, then cut at "."
      {{"C:\\DATEN\\OPERN"}, false, false, false, "C:\\DATEN"},  // first 8, unchanged
      {{"A.B\\CDE"}, false, false, false, "A.B\\CDE"},  // the scan stops at "\"
      {{"jazzarchiv"}, false, false, false, "JAZZARCH"},
      {{""}, false, false, false, "PLATTERO"},
      {{".dat"}, false, false, false, "PLATTERO"},  // no base name left
      {{".."}, false, false, false, "PLATTERO"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep an empty parameter visible in a failure: {""} is traced as "[]", no
    // parameters as nothing.
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.colour, c.colour);
    EXPECT_EQ(cl.mono, c.mono);
    EXPECT_EQ(cl.noStatus, c.noStatus);
    EXPECT_EQ(workFileNameFor("PLATTERO", cl), c.workFile);
  }
}

TEST(CommandLine, ProfileNameIsCutAtItsExtensionToo) {
  EXPECT_EQ(workFileNameFor("MUSIK.DAT", CommandLine{}), "MUSIK");
  EXPECT_EQ(workFileNameFor("JAZZ", parseCommandLine({"/COLOR"})), "JAZZ");
}

// Unlike the slash switches, these are case-sensitive: "/mono" is accepted, but "-H" is unknown
// although "-h" asks for help.
TEST(CommandLine, ParametersStartingWithAMinusAreOptions) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    const char* unknown;  // "" for none
  } cases[] = {
      {{"-h"}, true, ""},
      {{"--help"}, true, ""},
      {{"OPERN", "-h"}, true, ""},
      {{"-H"}, false, "-H"},
      {{"-x", "OPERN"}, false, "-x"},
      {{"--farbe"}, false, "--farbe"},
      {{"-"}, false, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.help, c.help);
    EXPECT_EQ(cl.unknownOption.value_or(""), c.unknown);
    // The row that starts with OPERN is left out because it does name a card file. For "-x OPERN"
    // no name may be set, even though one follows the unknown option.
    if (c.args[0][0] == '-') {
      EXPECT_FALSE(cl.cardFileName.has_value());
    }
  }
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_TRUE(parseCommandLine({"--help"}).help);
  EXPECT_TRUE(parseCommandLine({"/MONO", "--version"}).version);
  EXPECT_FALSE(parseCommandLine({"--help"}).cardFileName.has_value());
  EXPECT_NE(usageText().find("Aufruf: plattero"), std::string::npos);
  EXPECT_EQ(versionText(), "Plattero  Version 1.00\n");
}

TEST(CommandLine, TheModesAreKnownAndNamedInTheUsage) {
  EXPECT_TRUE(parseCommandLine({"SAMMLUNG", "--check"}).mode);
  EXPECT_TRUE(parseCommandLine({"--export", "csv"}).mode);
  EXPECT_FALSE(parseCommandLine({"SAMMLUNG"}).mode);
  // The word after --import-discogs is taken as its value even with a leading minus, so
  // "-sammlung.csv" must not end up in unknownOption.
  EXPECT_TRUE(parseCommandLine({"--import-discogs", "-sammlung.csv", "--dry-run"}).mode);
  EXPECT_FALSE(parseCommandLine({"--import-discogs", "-sammlung.csv"}).unknownOption);
  for (const char* option : {"--export", "--import", "--import-discogs", "--check", "--stats",
                             "--marked", "--output", "--dry-run", "--format"}) {
    EXPECT_TRUE(isModeCommandOption(option)) << option;
    EXPECT_NE(usageText().find(option), std::string::npos) << option;
  }
  // Two leading dashes alone do not make a mode option.
  EXPECT_FALSE(isModeCommandOption("--colour"));
}

}  // namespace
}  // namespace plattero::shell
