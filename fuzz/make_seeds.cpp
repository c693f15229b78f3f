// Writes the seed corpus of every fuzz target from the project's fixtures:
// fuzz_make_seeds <folder> <fixtures folder> <data folder> (the files the
// program ships: help file, sample drivers). Each target gets a subfolder
// <folder>/<name> of inputs in that target's input format. The card file
// seeds are made with the storage engine (small card files of the shapes
// the tests use) and packed from the legacy card file; the key decoder's
// seeds are the sequences of each terminal family.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "card_check.h"
#include "card_session.h"
#include "exchange/card_format.h"
#include "fuzz_support.h"
#include "shell/profile.h"
#include "shell/profile_settings.h"
#include "storage/card_record.h"

namespace fs = std::filesystem;
using plattero::fuzz::Bytes;

namespace {

std::string gOut;

void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = fs::path(gOut) / target;
  fs::create_directories(dir);
  plattero::fuzz::writeFile((dir / name).string(), bytes);
}

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// ---- key decoder: settings byte, then the stream ----

void keyDecoderSeeds() {
  struct Family {
    const char* name;
    std::uint8_t settings;
    std::string stream;
  };
  const std::vector<Family> families = {
      {"xterm", 0,
       "\x1bOP\x1bOQ\x1b[15~\x1b[21;2~\x1b[17;5~\x1b[1;3P\x1b[A\x1b[1;5D\x1b[H\x1b[F"
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6;5~\x1b[Z\x1bOA\x1bOH"},
      {"konsole", 0, "\x1bO2P\x1bO5Q\x1bO3S\x1b[1;5C\x1b[3;2~"},
      {"linux", 1, "\x1b[[A\x1b[[E\x1b[23~\x1b[25~\x1b[34~\x1b[1~\x1b[4~\x1b\t"},
      {"rxvt", 1, "\x1b[11~\x1b[2$\x1b[5^\x1b[3@\x1bOa\x1bOd\x1b[c\x1b[7~\x1b[8^"},
      {"tmux", 0, "\x1b[1;2A\x1b[5;3~\x1b\x1b[A\x1b\x1bOP\x1bx\x1b\x1b"},
      {"csi_u", 0, "\x1b[13;5u\x1b[97;3u\x1b[27;5;106~\x1b[57399u\x1b[57414u\x1b[9;2u"},
      {"mouse", 0,
       "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<32;30;9M\x1b[<64;1;1M\x1b[<2;5;5M"
       "\x1b[M !!\x1b[32;20;20M"},
      {"paste", 0, "\x1b[200~Zeile 1\r\nZeile 2\t\xc3\xa4\x1b[A\x1b[201~x"},
      {"text", 0, "Plattero \xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f \xe2\x82\xac\x7f\x08\r\n\x01\x0b\x1b"},
  };
  for (const Family& f : families) {
    seed("key_decoder", f.name, bytesOf(std::string(1, static_cast<char>(f.settings)) + f.stream));
  }
}

// ---- block files: field geometry (width, lines, column, row), then the file ----

void blockFileSeeds() {
  struct Block {
    const char* name;
    std::string geometry;
    std::string file;
  };
  // The card form's fields: the head block (59 x 3) and the two columns of
  // the title directory (35 x 9, 34 x 9).
  const std::vector<Block> blocks = {
      {"titles_crlf", std::string("\x22\x08\x00\x00", 4),
       "1. Allegro con brio\r\n2. Andante\r\n3. Scherzo\r\n4. Finale\r\n"},
      {"head_lf", std::string("\x3a\x02\x05\x01", 4),
       "Berliner Philharmoniker\nSinfonie Nr. 5\nPlattenfirma"},
      {"frame", std::string("\x0b\x03\x02\x01", 4),
       "\xda\xc4\xc4\xc4\xbf\r\n\xb3   \xb3\r\n\xc0\xc4\xc4\xc4\xd9\r\n"},
      {"empty", std::string("\x10\x05\x00\x00", 4), ""},
      {"long_lines", std::string("\x63\x18\x00\x00", 4),
       std::string(150, 'x') + "\r\n\r\r\n" + std::string(120, ' ') + "y"},
  };
  for (const Block& b : blocks) seed("block_file", b.name, bytesOf(b.geometry + b.file));
}

// ---- card files: three 24-bit lengths, the three files, the operations ----

// Operations that touch every kind once (see fuzz_card_file.cpp).
const Bytes kCardOperations = {
    0x00, 0x03, 0x01, 0x21, 0x02, 0x40, 0x03, 0x41, 0x05, 0x60, 0x03, 0x80, 0x04, 0xA3,
    0x01, 0xA6, 0x02, 0x55, 0xA8, 0x00, 0xAA, 0xC0, 0xE1, 0x01, 0xC0, 0xE0, 0x06,
};

Bytes packCardFile(const Bytes& dat, const Bytes& mus, const Bytes& tag, const Bytes& ops) {
  Bytes out;
  for (const Bytes* f : {&dat, &mus, &tag}) {
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<unsigned char>(f->size() >> (8 * i)));
  }
  for (const Bytes* f : {&dat, &mus, &tag, &ops}) out.insert(out.end(), f->begin(), f->end());
  return out;
}

// A card file made with the engine: `count` cards (keys in a shuffled
// order, so pages split at many positions), every `markEvery`-th marked,
// every `deleteEvery`-th deleted again (into the free list).
Bytes madeCardFile(int count, int markEvery, int deleteEvery, const Bytes& ops) {
  const plattero::fuzz::CardFileNames names =
      plattero::fuzz::CardFileNames::in(plattero::fuzz::scratchPath("SEED"));
  {
    plattero::fuzz::Session s;
    s.engine.CreateCardFile(s.cards, names.dat, 967, names.mus, 58);
    s.engine.CreateKeyIndex(s.marks, names.tag, 58);
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
      const int n = (i * 37) % count;
      keys.push_back(std::string(n % 2 ? "Bach - Kantate " : "BEATLES - ") + std::to_string(n));
    }
    for (int i = 0; i < count; ++i) {
      plattero::storage::CardRecord card;
      std::memset(static_cast<void*>(&card), 0xB0, sizeof card);
      plattero::storage::clearCard(card);
      card.matchCode.assign(keys[static_cast<std::size_t>(i)]);
      card.artist.assign("Interpret " + std::to_string(i));
      card.titleListLeft[0].assign("1. Satz");
      std::string key = keys[static_cast<std::size_t>(i)];
      s.engine.AddCard(s.cards, card, key);
      if (markEvery > 0 && i % markEvery == 0) s.engine.MarkCard(s.cards, s.marks, card);
    }
    for (int i = 1; deleteEvery > 0 && i < count; i += deleteEvery) {
      plattero::storage::CardRecord card;
      std::string key = keys[static_cast<std::size_t>(i)];
      if (s.engine.FindCard(s.cards, card, key, true)) s.engine.UnmarkCard(s.cards, s.marks, card);
      key = keys[static_cast<std::size_t>(i)];
      s.engine.DeleteCard(s.cards, key);
    }
    s.close();
  }
  using plattero::fuzz::readFile;
  return packCardFile(readFile(names.dat), readFile(names.mus), readFile(names.tag), ops);
}

void cardFileSeeds(const std::string& fixtures) {
  seed("card_file", "empty", madeCardFile(0, 0, 0, kCardOperations));
  seed("card_file", "three_cards", madeCardFile(3, 2, 2, kCardOperations));
  seed("card_file", "one_page_full", madeCardFile(20, 3, 0, kCardOperations));
  seed("card_file", "two_levels", madeCardFile(30, 4, 7, kCardOperations));
  seed("card_file", "two_levels_wide", madeCardFile(90, 5, 9, kCardOperations));
  const std::string legacy = fixtures + "/legacy/SAMMLUNG.";
  using plattero::fuzz::readFile;
  const Bytes dat = readFile(legacy + "DAT");
  const Bytes mus = readFile(legacy + "MUS");
  const Bytes tag = readFile(legacy + "TAG");
  seed("card_file", "legacy", packCardFile(dat, mus, tag, kCardOperations));
  // The legacy mark file (two levels) as a card index of its own data file
  // is a damaged card file: its keys name records of other keys.
  seed("card_file", "legacy_marks_as_index", packCardFile(dat, tag, tag, {}));
}

// ---- restore: the bytes of a data file ----

void restoreSeeds(const std::string& fixtures) {
  using plattero::fuzz::readFile;
  seed("restore", "legacy", readFile(fixtures + "/legacy/SAMMLUNG.DAT"));
  // The data files of the card file seeds, and a few shapes of damage.
  const Bytes made = madeCardFile(30, 4, 7, {});
  const std::size_t datLength = made[0] | made[1] << 8 | made[2] << 16;
  const Bytes dat(made.begin() + 9, made.begin() + 9 + static_cast<std::ptrdiff_t>(datLength));
  seed("restore", "two_levels", dat);
  seed("restore", "cut_in_a_record", Bytes(dat.begin(), dat.begin() + 5 * 967 + 100));
  seed("restore", "empty", {});
  Bytes twice = dat;
  twice.insert(twice.end(), dat.begin() + 967, dat.end());  // every card twice
  seed("restore", "duplicate_keys", twice);
}

// ---- printer drivers: 16-bit length, the driver file, lines to print ----

Bytes driverInput(const Bytes& file, std::string_view text) {
  Bytes out{static_cast<unsigned char>(file.size()), static_cast<unsigned char>(file.size() >> 8)};
  out.insert(out.end(), file.begin(), file.end());
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

void driverSeeds(const std::string& data) {
  using plattero::fuzz::readFile;
  const std::string_view text =
      ".BFFett.EF und .BUunterstrichen.EU\n\x0c\n\x84rger \x01\x1b .BE.EE\n\nEnde";
  for (const char* name : {"NADEL", "TEXT"}) {
    const Bytes file = readFile(data + "/" + name + ".PRN");
    seed("driver", name, driverInput(file, text));
    // The earlier 829-byte form of the same driver: the leading bytes, 16
    // functions, the table.
    if (file.size() == 1004) {
      Bytes earlier(file.begin(), file.begin() + 13 + 16 * 35);
      earlier.insert(earlier.end(), file.begin() + 748, file.end());
      seed("driver", std::string(name) + "_earlier", driverInput(earlier, text));
    }
  }
}

// ---- profiles: the bytes of PLATTERO.PRO ----

void profileSeeds() {
  using plattero::shell::ProfileSettings;
  const ProfileSettings defaults;
  seed("profile", "defaults", bytesOf(plattero::shell::profileText(defaults)));
  ProfileSettings changed;
  plattero::shell::applyColourScheme(changed);
  changed.workFileName = "OPERN";
  changed.printerDriverName = "NADEL";
  changed.lastCardKey = "Bach - Messe h-Moll (Live)";
  changed.cardSize = 30;
  changed.clock = true;
  changed.keyClick = true;
  changed.flush = true;
  changed.shadow = false;
  seed("profile", "changed", bytesOf(plattero::shell::profileText(changed)));
  plattero::shell::applyMonoScheme(changed);
  seed("profile", "mono", bytesOf(plattero::shell::profileText(changed)));
  // Edited by hand: other letter cases, LF alone, blanks in numbers, two
  // keys on a line, signs and long numbers.
  seed("profile", "by_hand",
       bytesOf(".uhr:  1 \n.CardKey :Mixed Case  \n.BACKFORE: 1 4\n.pullfore:-3 .pullback:+300\n"
               ".CARDSIZE:5\n.workfile: ../ETC \n.Drucker :  \n.SCRNSAVE:ja\n"));
}

// ---- help files: menu, item, keys, then the file ----

void helpSeeds(const std::string& data) {
  const Bytes file = plattero::fuzz::readFile(data + "/PLATTERO.HLP");
  const struct {
    const char* name;
    std::uint8_t menu, item;
  } topics[] = {{"whole_file", 0, 0}, {"menu_1", 1, 0}, {"item_3_2", 3, 2}, {"missing", 42, 99}};
  for (const auto& t : topics) {
    Bytes b{t.menu, t.item, 6, 0, 0, 1, 2, 0, 0};
    b.insert(b.end(), file.begin(), file.end());
    seed("help", t.name, b);
  }
  Bytes small{2, 1, 3, 0, 0, 1};
  for (char c : std::string_view("* 2 1\r\n.Titel\r\neins\r\n\r\n.Neu\nzwei\n* 2 2\rdrei"))
    small.push_back(static_cast<unsigned char>(c));
  seed("help", "small", small);
}

// ---- CSV imports: settings byte, then the CSV file ----

void csvSeeds(const std::string& fixtures) {
  // The legacy card file's first cards exported, as the export mode writes
  // them (leftover bytes and all).
  const Bytes dat = plattero::fuzz::readFile(fixtures + "/legacy/SAMMLUNG.DAT");
  std::string csv;
  plattero::exchange::appendExportStart(csv, plattero::exchange::ExportFormat::Csv);
  bool first = true;
  for (std::size_t n = 1; n <= 12 && (n + 1) * 967 <= dat.size(); ++n) {
    plattero::storage::CardRecord card;
    std::memcpy(static_cast<void*>(&card), &dat[n * 967], sizeof card);
    if (card.matchCode.empty() || static_cast<unsigned char>(card.matchCode.text[0]) < 0x20)
      continue;
    card.mark.clear();
    plattero::exchange::appendExportCard(csv, plattero::exchange::ExportFormat::Csv, card, first);
    first = false;
  }
  seed("csv_import", "legacy_export", bytesOf(std::string(1, '\0') + csv));
  seed("csv_import", "legacy_export_into_existing", bytesOf(std::string(1, '\1') + csv));
  const std::string byHand =
      "\xEF\xBB\xBFmatchCode,artist,mark,titleListLeft,year\r\n"
      "\"ABBA, Arrival\",ABBA,*,\"Dancing Queen\nKnowing Me\",1976\n"
      "\"Queen \"\"Live\"\"\",Queen, ,,1986\r\n\r\n";
  seed("csv_import", "by_hand", bytesOf("\1" + byHand));
  seed("csv_import", "by_hand_with_problems",
       bytesOf("\1" + byHand + "AIDA,Verdi,,,\n\"offen,Zeile\r\n"));
}

// ---- Discogs exports: settings byte, then the CSV file ----

void discogsSeeds() {
  const std::string header =
      "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date "
      "Added,Collection Media Condition,Collection Sleeve Condition,Collection Notes\r\n";
  const std::string rows =
      "HUMAN 1,Au Pairs,Playing With A Different Sex,\"021 Records, Human Records (2)\","
      "\"LP, Album\",4,1981,123456,Uncategorized,2020-11-12 12:24:52,Very Good Plus (VG+),"
      "Near Mint (NM or M-),\"First pressing.\nWith the \"\"Diet\"\" insert.\"\r\n"
      "KMS 1,Moodymann (2),Silentintroduction,Planet E,\"7\"\", EP\",,,22,,"
      "2019-01-02 00:00:00,,,\r\n"
      "R 1,R\xC3\xB8yksopp,Melody A.M. \xE2\x80\x94 Remastered,Wall Of Sound,CD,0,0,33,,,,,\r\n"
      ",A,B,,,,,,,,,,\r\n,A,B,,,,,,,,,,\r\n";
  seed("discogs_import", "export", bytesOf("\1" + header + rows));
  seed("discogs_import", "export_new", bytesOf("\0" + header + rows));
  seed("discogs_import", "with_problems",
       bytesOf("\1" + header + rows + ",Caf\xE9,X,,,,,,,12.11.2020,,,\r\n,\"open\r\n"));
  seed("discogs_import", "other_header", bytesOf("\1mark,matchCode,artist\r\n,K,A\r\n"));
}

// ---- terminfo entries: name length, name, the entry ----

void terminfoSeeds() {
  // An entry as the terminfo compiler writes it (tic -x): flags AX and XT,
  // strings Se=\E[2 q and Ss=\E[%p1%d q (the terminal tests' entry).
  const Bytes test = {0x1a, 0x01, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x70, 0x6c, 0x61, 0x74, 0x74, 0x65, 0x72, 0x6f, 0x2d, 0x74, 0x65, 0x73,
                      0x74, 0x7c, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                      0x02, 0x00, 0x06, 0x00, 0x1c, 0x00, 0x01, 0x01, 0x00, 0x00, 0x06, 0x00,
                      0x00, 0x00, 0x03, 0x00, 0x06, 0x00, 0x09, 0x00, 0x1b, 0x5b, 0x32, 0x20,
                      0x71, 0x00, 0x1b, 0x5b, 0x25, 0x70, 0x31, 0x25, 0x64, 0x20, 0x71, 0x00,
                      0x41, 0x58, 0x00, 0x58, 0x54, 0x00, 0x53, 0x65, 0x00, 0x53, 0x73, 0x00};
  const auto withName = [](std::string_view name, const Bytes& entry) {
    Bytes b{static_cast<unsigned char>(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), entry.begin(), entry.end());
    return b;
  };
  seed("terminfo", "test_Se", withName("Se", test));
  seed("terminfo", "test_Ss", withName("Ss", test));
  // The system's entries of common terminals, where the system has them.
  for (const char* path : {"/lib/terminfo/x/xterm-256color", "/usr/share/terminfo/x/xterm-256color",
                           "/lib/terminfo/l/linux", "/usr/share/terminfo/l/linux",
                           "/usr/share/terminfo/t/tmux-256color", "/lib/terminfo/s/screen"}) {
    const Bytes entry = plattero::fuzz::readFile(path);
    if (entry.empty()) continue;
    std::string name(path);
    for (char& c : name)
      if (c == '/') c = '_';
    seed("terminfo", name, withName("Se", entry));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <folder> <fixtures folder> <data folder>\n");
    return 2;
  }
  gOut = argv[1];
  keyDecoderSeeds();
  blockFileSeeds();
  cardFileSeeds(argv[2]);
  restoreSeeds(argv[2]);
  driverSeeds(argv[3]);
  profileSeeds();
  helpSeeds(argv[3]);
  csvSeeds(argv[2]);
  discogsSeeds();
  terminfoSeeds();
  return 0;
}
