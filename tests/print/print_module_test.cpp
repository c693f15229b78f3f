// The print module: output targets of every mode, the printer check with
// its error box, output errors, and loading and saving driver files.
#include "print/print_module.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/program_exit.h"
#include "print/print_app.h"

namespace plattero::print {
namespace {

using namespace std::string_literals;
using testing::boldDriver;
using testing::PrintApp;
using testing::readBytes;
using testing::writeBytes;
namespace keys = toolkit::keys;

constexpr char kLine[] = "A.BFbold.EF\x01";

class PrintModuleTest : public ::testing::Test {
 protected:
  PrintApp app;
  PrintModule& print = *app.print;
};

TEST_F(PrintModuleTest, EveryOutputModeWritesItsTarget) {
  struct Case {
    std::uint8_t mode;
    const char* name;
    const char* file;
    std::string bytes;
  } cases[] = {
      {1, "DRV", "LPT1",
       "A\x1b"
       "Ebold\x1b"
       "F\x1bI\x01\x01\x1bI\0\r\n"s},
      {2, "DRV", "LPT2",
       "A\x1b"
       "Ebold\x1b"
       "F\x1bI\x01\x01\x1bI\0\r\n"s},
      {3, "DRV", "DRV.TXT", "A.BFbold.EF \r\n"},  // no control sequences, no control bytes
      {4, "DRV", "DRV.ASC",
       "A\x1b"
       "Ebold\x1b"
       "F\x1bI\x01\x01\x1bI\0\r\n"s},
      {3, "", "LPT1", "A.BFbold.EF\x01\r\n"},  // no name: LPT1, nothing sent
  };
  for (const Case& c : cases) {
    app.use(boldDriver(c.name, c.mode));
    EXPECT_EQ(print.outputTarget(), c.file);
    EXPECT_TRUE(print.PrintLine(kLine));
    EXPECT_EQ(app.output(c.file), c.bytes) << c.file;
  }
}

// A print file is added to as a printer adds pages: choosing, loading or
// editing a driver and starting the program empty nothing, and nothing is
// created before something is printed.
TEST_F(PrintModuleTest, FileTargetsAreAddedToAndMadeOnlyByPrinting) {
  writeBytes("LPT1", "printed last week\r\n");
  // A start: the printing layer is made, with the default driver on LPT1.
  const std::shared_ptr<PrintModule> started = registerPrintCommands(app.ctx);
  started->LoadPrinterDriver("NONE");
  EXPECT_EQ(readBytes("LPT1"), "printed last week\r\n");
  EXPECT_TRUE(started->PrintLine("today"));
  started->endJob();
  EXPECT_EQ(readBytes("LPT1"), "printed last week\r\ntoday\r\n");

  print.driver() = boldDriver("DRV", kModeText);
  print.OpenPrinterOutput();
  EXPECT_FALSE(std::filesystem::exists("DRV.TXT"));
  print.PrintLine("one");
  print.endJob();
  print.OpenPrinterOutput();
  print.PrintLine("two");
  EXPECT_EQ(readBytes("DRV.TXT"), "one\r\ntwo\r\n");
}

// A link someone left under a print file's name is not written through, nor
// is a second name (a hard link) of another file; a device reached through
// a link (a printer's device name) is printed to.
TEST_F(PrintModuleTest, APrintTargetThatIsALinkToAFileIsRefused) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    const char* env;     // PLATTERO_LPT1, or nullptr
    const char* name;    // the link's name
    const char* target;  // what the link leads to
    bool hard = false;   // a hard link, not a symbolic one
  } cases[] = {
      {"LPT1 in the folder", kModeLpt1, nullptr, "LPT1", "victim"},
      {"the driver's text file", kModeText, nullptr, "DRV.TXT", "victim"},
      {"the driver's file with codes", kModeAscii, nullptr, "DRV.ASC", "victim"},
      {"a link that leads nowhere", kModeLpt1, nullptr, "LPT1", "new-victim"},
      {"a file named in the environment", kModeLpt1, "printer.out", "printer.out", "victim"},
      {"a second name at LPT1", kModeLpt1, nullptr, "LPT1", "victim", true},
      {"a second name at the driver's text file", kModeText, nullptr, "DRV.TXT", "victim", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintApp fresh;
    writeBytes("victim", "precious");
    if (c.hard) {
      std::filesystem::create_hard_link(c.target, c.name);
    } else {
      std::filesystem::create_symlink(c.target, c.name);
    }
    if (c.env) ::setenv("PLATTERO_LPT1", c.env, 1);
    fresh.print->driver() = boldDriver("DRV", c.mode);
    fresh.print->OpenPrinterOutput();
    fresh.backend.key(keys::kEnter);  // the message
    EXPECT_FALSE(fresh.print->PrintLine("x"));
    EXPECT_FALSE(fresh.print->PrintLine("y"));  // the command stays cancelled
    EXPECT_TRUE(fresh.backend.scriptEmpty());
    EXPECT_EQ(fresh.ctx.dialogs.messageBox.line(0), "Druckausgabe nach " + std::string(c.name) + " abgelehnt:");
    EXPECT_EQ(readBytes("victim"), "precious");
    EXPECT_FALSE(std::filesystem::exists("new-victim"));
  }
  PrintApp device;
  std::filesystem::create_symlink("/dev/null", "LPT1");
  device.print->driver() = boldDriver("DRV", kModeLpt1);
  device.print->OpenPrinterOutput();
  EXPECT_TRUE(device.print->PrintLine("x"));
  EXPECT_TRUE(device.backend.scriptEmpty());
}

TEST_F(PrintModuleTest, EnvironmentNamesADeviceFileOrCommand) {
  const std::string file = (app.dir.path() / "printer.out").string();
  ::setenv("PLATTERO_LPT1", file.c_str(), 1);
  ::setenv("PLATTERO_LPT2", "|cat > piped.txt; echo done >> piped.txt", 1);
  app.use(boldDriver("DRV", kModeLpt1));
  print.PrintLine(".BFx");
  EXPECT_EQ(readBytes(file),
            "\x1b"
            "Ex\r\n");

  app.use(boldDriver("DRV", kModeLpt2));
  // The command starts with the first byte, not at the open.
  EXPECT_FALSE(std::filesystem::exists("piped.txt"));
  print.PrintLine(".BFy");
  print.PrintLine("z");
  print.endJob();  // the job reaches the command
  EXPECT_EQ(readBytes("piped.txt"),
            "\x1b"
            "Ey\r\nz\r\ndone\n");
  // The next job starts the command again.
  print.PrintLine("second");
  print.endJob();
  EXPECT_EQ(readBytes("piped.txt"), "second\r\ndone\n");
}

TEST_F(PrintModuleTest, PrinterErrorBoxUntilEscape) {
  app.use(boldDriver("DRV", kModeLpt1));
  app.platform.printerStatusLpt1 = 0x20 | 0x10;  // out of paper
  app.backend.key(keys::kEscape);
  EXPECT_TRUE(print.PrinterReady());  // the call that saw Escape still answers true
  EXPECT_TRUE(app.backend.shownAnywhere(" Druckerfehler "));
  EXPECT_TRUE(app.backend.shownAnywhere("\"Drucker hat kein Papier mehr\""));
  EXPECT_TRUE(app.backend.shownAnywhere("Fehler beheben oder mit [ESC] abbrechen"));
  EXPECT_TRUE(app.backend.shownAnywhere(std::string(47, '\xC4')));
  EXPECT_EQ(app.console.windowDepth(), 0);
  const int queries = app.platform.printerQueries;
  EXPECT_FALSE(print.PrinterReady());
  EXPECT_FALSE(print.PrintLine("lost"));
  EXPECT_EQ(app.platform.printerQueries, queries);  // no status read while cancelled
  EXPECT_EQ(readBytes("LPT1"), "");

  print.ClearPrintCancel();
  app.platform.printerStatusLpt1 = 0x08 | 0x10;  // off-line
  app.backend.key(toolkit::Key::ch('x'));        // other keys are dropped
  app.backend.key(keys::kEscape);
  EXPECT_TRUE(print.PrinterReady());
  EXPECT_TRUE(app.backend.shownAnywhere("\"Drucker ist Off-Line geschaltet\""));
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST_F(PrintModuleTest, PrintingGoesOnWhenThePrinterIsReadyAgain) {
  app.use(boldDriver("DRV", kModeLpt2));
  int queries = 0;
  app.platform.printerStatusHook = [&](int port) -> std::uint8_t {
    EXPECT_EQ(port, 1);
    return ++queries < 4 ? 0x08 : 0x90;
  };
  EXPECT_TRUE(print.PrintLine("after"));
  EXPECT_FALSE(print.printCancelled());
  EXPECT_EQ(readBytes("LPT2"), "after\r\n");
  EXPECT_TRUE(app.backend.shownAnywhere("\"Drucker ist Off-Line geschaltet\""));
  EXPECT_EQ(app.console.windowDepth(), 0);
}

TEST_F(PrintModuleTest, NoStatusForFilesOrWithNoStat) {
  app.platform.printerStatusLpt1 = 0x20;
  app.platform.printerStatusLpt2 = 0x20;
  app.use(boldDriver("DRV", kModeAscii));
  EXPECT_TRUE(print.PrinterReady());
  app.ctx.noPrinterStatus = true;
  app.use(boldDriver("DRV", kModeLpt1));
  EXPECT_TRUE(print.PrinterReady());
  app.use(boldDriver("DRV", kModeLpt2));
  EXPECT_TRUE(print.PrintLine("x"));
  EXPECT_EQ(app.platform.printerQueries, 0);
  EXPECT_FALSE(app.backend.shownAnywhere("Druckerfehler"));
}

TEST_F(PrintModuleTest, AWriteErrorIsReportedOnceAndCancels) {
  ::setenv("PLATTERO_LPT1", "/dev/full", 1);
  app.use(boldDriver("DRV", kModeLpt1));
  app.backend.key(keys::kEnter);  // the box, and nothing after it
  EXPECT_FALSE(print.PrintLine("one"));
  EXPECT_TRUE(print.printCancelled());
  EXPECT_FALSE(print.PrintLine("two"));
  EXPECT_TRUE(app.backend.scriptEmpty());  // one box only
  EXPECT_TRUE(app.backend.shownAnywhere("Druckausgabe nach /dev/full nicht m\x94glich"));
  // The next command tries again and says so again.
  print.ClearPrintCancel();
  app.backend.key(keys::kEnter);  // the box, and nothing after it
  EXPECT_FALSE(print.writeDirect("x"));
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST_F(PrintModuleTest, AFailedCommandIsReportedAtTheEndOfTheJob) {
  ::setenv("PLATTERO_LPT1", "|exit 3", 1);
  app.use(boldDriver("DRV", kModeLpt1));
  app.backend.key(keys::kEnter);  // the box, and nothing after it
  print.PrintLine("x");
  print.endJob();
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(print.printCancelled());
  EXPECT_TRUE(app.backend.shownAnywhere("Druckausgabe nach |exit 3 nicht m\x94glich"));
}

// A command that takes nothing (a spooler that hangs, a printer that does
// not answer) never holds the program: while the output waits, Escape ends
// the job without waiting for the command, and a termination signal ends
// the program as it does at any prompt.
TEST_F(PrintModuleTest, AnOutputThatTakesNothingCanBeLeft) {
  const std::string job(1 << 20, 'x');  // far more than a pipe holds
  const auto seconds = [](auto since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  };
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "terminate" : "escape");
    PrintApp fresh;
    ::setenv("PLATTERO_LPT1", "|sleep 6", 1);
    fresh.use(boldDriver("DRV", kModeLpt1));
    if (signal)
      fresh.backend.terminate();
    else
      fresh.backend.key(keys::kEscape);
    const auto start = std::chrono::steady_clock::now();
    if (signal) {
      EXPECT_THROW(fresh.print->writeDirect(job), platform::ProgramExit);
    } else {
      EXPECT_FALSE(fresh.print->writeDirect(job));
      EXPECT_TRUE(fresh.print->printCancelled());
      fresh.print->endJob();
      EXPECT_FALSE(fresh.backend.shownAnywhere("nicht m\x94glich"));  // no error box
    }
    EXPECT_LT(seconds(start), 4.0);
    EXPECT_TRUE(fresh.backend.scriptEmpty());
  }
}

// A named pipe that nobody reads (a print daemon that is not running) is an
// output that cannot be opened: it is reported, not waited for.
TEST_F(PrintModuleTest, ANamedPipeWithoutReaderIsNotWaitedFor) {
  const std::string fifo = "no-reader.fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::setenv("PLATTERO_LPT1", fifo.c_str(), 1);
  app.backend.key(keys::kEnter);  // the box
  PrinterDriver d = boldDriver("DRV", kModeLpt1);
  print.driver() = d;
  print.OpenPrinterOutput();
  std::promise<bool> printed;
  std::future<bool> result = printed.get_future();
  std::thread([&print = print, &printed] { printed.set_value(print.PrintLine("x")); }).detach();
  if (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    ADD_FAILURE() << "the open waits for a reader";
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets it go on
    result.wait();
    ::close(reader);
  } else {
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(app.backend.shownAnywhere("Druckausgabe nach no-reader.fifo nicht m\x94glich"));
  }
  ::unlink(fifo.c_str());
}

TEST_F(PrintModuleTest, AnOutputThatCannotBeOpenedIsReportedOncePerCommand) {
  ::setenv("PLATTERO_LPT1", "no-such-folder/out", 1);
  print.driver() = boldDriver("DRV", kModeLpt1);
  print.OpenPrinterOutput();
  // Printing opens it: a box, and the command is cancelled.
  app.backend.key(keys::kEnter);  // the box, and nothing after it
  EXPECT_FALSE(print.PrintLine("x"));
  EXPECT_TRUE(app.backend.shownAnywhere("ACHTUNG: Fehler beim Zugriff auf Disk/Platte"));
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_FALSE(print.PrinterReady());
  EXPECT_FALSE(print.PrintLine("x"));
  // Once the folder is there, the next command prints.
  std::filesystem::create_directory("no-such-folder");
  print.ClearPrintCancel();
  EXPECT_TRUE(print.PrintLine("x"));
  EXPECT_EQ(readBytes("no-such-folder/out"), "x\r\n");
}

TEST_F(PrintModuleTest, LoadFindsTheFileInAnyLetterCase) {
  const PrinterDriver d = boldDriver("MyDrv", kModeAscii);
  writeBytes("mydrv.prn", driverFileBytes(d));
  writeBytes("LongName.prn", driverFileBytes(d));
  EXPECT_TRUE(print.LoadPrinterDriver("MYDRV"));
  EXPECT_EQ(driverFileBytes(print.driver()), driverFileBytes(d));
  EXPECT_EQ(print.PrinterDriverName(), "mydrv");  // the file's base name, for the profile
  EXPECT_FALSE(print.loadedFromProgramDir());
  EXPECT_EQ(print.outputTarget(), "MyDrv.ASC");  // the output was reopened
  // Only 8 characters of the name count.
  EXPECT_TRUE(print.LoadPrinterDriver("LONGNAMEXYZ"));
  EXPECT_EQ(print.PrinterDriverName(), "LongName");
}

TEST_F(PrintModuleTest, LoadOfAMissingFileChangesNothing) {
  app.use(boldDriver("KEEP", kModeText));
  EXPECT_FALSE(print.LoadPrinterDriver("NONE"));
  EXPECT_FALSE(print.LoadPrinterDriver(""));
  EXPECT_EQ(print.driver().name.str(), "KEEP");
  EXPECT_FALSE(app.backend.shownAnywhere("Druckerdatei"));
}

TEST_F(PrintModuleTest, ADamagedFileLeavesTheActiveDriverAndSaysSo) {
  app.use(boldDriver("KEEP", kModeText));
  print.PrintLine("kept");
  std::string bad = driverFileBytes(boldDriver("BAD", kModeAscii));
  bad[13 + 34] = 10;  // a count above 9
  writeBytes("BAD.PRN", bad);
  writeBytes("SHORT.PRN", bad.substr(0, 900));
  for (const char* name : {"BAD", "SHORT"}) {
    app.backend.key(keys::kEnter);  // the box, and nothing after it
    EXPECT_FALSE(print.LoadPrinterDriver(name));
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_TRUE(app.backend.shownAnywhere("Druckerdatei " + std::string(name) +
                                          ".PRN ist besch\x84"
                                          "digt und wurde nicht geladen"));
    EXPECT_EQ(print.driver().name.str(), "KEEP");
    EXPECT_EQ(readBytes("KEEP.TXT"), "kept\r\n");  // its output was not reopened
  }
}

TEST_F(PrintModuleTest, EarlierFileIsConvertedAndNotWrittenBack) {
  PrinterDriver old = boldDriver("OLD", kModeAscii);
  const std::string full = driverFileBytes(old);
  const std::string earlier = full.substr(0, 13 + 16 * 35) + full.substr(748);
  ASSERT_EQ(earlier.size(), 829u);
  writeBytes("OLD.PRN", earlier);
  EXPECT_TRUE(print.LoadPrinterDriver("OLD"));
  EXPECT_EQ(print.ControlSequence(8),
            "\x1b"
            "E");
  EXPECT_EQ(print.ControlSequence(16), "");  // the 16th is the default without codes
  EXPECT_EQ(readBytes("OLD.PRN"), earlier);
  EXPECT_TRUE(print.SavePrinterDriver("OLD"));
  EXPECT_EQ(readBytes("OLD.PRN").size(), 1004u);
}

TEST_F(PrintModuleTest, SaveReplacesTheFileWhole) {
  const PrinterDriver d = boldDriver("NEW", kModeText);
  print.driver() = d;
  EXPECT_TRUE(print.SavePrinterDriver("NEW"));
  EXPECT_EQ(readBytes("NEW.PRN"), driverFileBytes(d));
  EXPECT_FALSE(std::filesystem::exists("NEW.PRN.tmp"));
  // An existing file in another letter case is replaced, not doubled.
  writeBytes("other.prn", "old");
  EXPECT_TRUE(print.SavePrinterDriver("OTHER"));
  EXPECT_EQ(readBytes("other.prn"), driverFileBytes(d));
  EXPECT_FALSE(std::filesystem::exists("OTHER.PRN"));
  EXPECT_EQ(print.PrinterDriverName(), "other");
  // A save that fails leaves the old file as it was.
  std::filesystem::create_directory("NEW.PRN.tmp");
  print.driver().paperLength = 50;
  app.ok();
  EXPECT_FALSE(print.SavePrinterDriver("NEW"));
  EXPECT_TRUE(app.backend.shownAnywhere("ACHTUNG: Fehler beim Zugriff auf Disk/Platte"));
  EXPECT_EQ(readBytes("NEW.PRN"), driverFileBytes(d));
}

TEST_F(PrintModuleTest, ADriverFromTheProgramFolderIsSavedThere) {
  const std::string name = "P" + std::to_string(::getpid() % 10000000);
  const std::string inProgramFolder = std::string(PLATTERO_BIN_DIR) + "/" + name + ".PRN";
  writeBytes(inProgramFolder, driverFileBytes(boldDriver(name, kModeAscii)));
  EXPECT_TRUE(print.LoadPrinterDriver(name));
  EXPECT_TRUE(print.loadedFromProgramDir());
  print.driver().paperLength = 33;
  EXPECT_TRUE(print.SavePrinterDriver(name));
  EXPECT_FALSE(std::filesystem::exists(name + ".PRN"));
  EXPECT_EQ(readBytes(inProgramFolder)[10], 33);
  // A copy in the current folder comes first, and is saved there.
  writeBytes(name + ".PRN", driverFileBytes(boldDriver(name, kModeText)));
  EXPECT_TRUE(print.LoadPrinterDriver(name));
  EXPECT_FALSE(print.loadedFromProgramDir());
  EXPECT_EQ(print.driver().outputMode, kModeText);
  std::filesystem::remove(inProgramFolder);
}

TEST_F(PrintModuleTest, ShippedSampleDrivers) {
  // Found beside the program; the dot-matrix driver prints to LPT1.
  ASSERT_TRUE(print.LoadPrinterDriver("NADEL"));
  EXPECT_TRUE(print.loadedFromProgramDir());
  EXPECT_EQ(print.outputTarget(), "LPT1");
  print.PrintLine(".BFfett.EF .BIkursiv.EI .BUunter.EU .BSschmal.ES .BDbreit.ED .BN");
  print.PrintLine(".BGdoppelt.EG .BEelite.EE H.BH2.EH O.BT2.ET \x10");
  EXPECT_EQ(readBytes("LPT1"),
            "\x1b"
            "Efett\x1b"
            "F \x1b"
            "4kursiv\x1b"
            "5 \x1b-\x01unter\x1b-\0 "
            "\x0fschmal\x12 \x1bW\x01"
            "breit\x1bW\0 \x1b!\0\r\n"
            "\x1bGdoppelt\x1bH \x1bMelite\x1bP H\x1bS\0"
            "2\x1bT O\x1bS\x01"
            "2\x1bT "
            "\x1bI\x01\x10\x1bI\0\r\n"s);
  // The text driver writes TEXT.TXT, markup as typed and no control codes.
  ASSERT_TRUE(print.LoadPrinterDriver("TEXT"));
  EXPECT_EQ(print.outputTarget(), "TEXT.TXT");
  print.PrintLine(".BFfett.EF \x10");
  EXPECT_EQ(readBytes("TEXT.TXT"), ".BFfett.EF  \r\n");
}

}  // namespace
}  // namespace plattero::print
