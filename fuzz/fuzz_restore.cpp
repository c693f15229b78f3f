// Fuzz target: a damaged data file through both rebuilds of a card file,
// the restore program's run and the main program's rebuild at start-up.
//
// Input: the bytes of <base>.DAT. Old <base>.MUS and <base>.TAG (and, for
// the restore program, an old <base>.BAK) lie beside it.
//
// The restore program runs whole, in-process (the typed name from a string,
// a fake platform with room on the disk); the rebuild runs on a copy in a
// second folder. Invariants: the restore program ends with status 0 and no
// fatal window; its <base>.BAK is the input byte for byte; the new data file
// is the header of an empty free list followed by exactly the records of the
// input that look like cards, in their order; the card index is a sound
// B-tree holding the first record of every key, the mark file those of them
// marked "*"; the rebuild reports the same counts and leaves the same three
// files byte for byte, and no temporary file; the engine opens the new card
// file and walks it in both directions, meeting every key once.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "card_check.h"
#include "card_session.h"
#include "fuzz_support.h"
#include "platform/fake_platform.h"
#include "platform/program_exit.h"
#include "restore/rebuild.h"
#include "restore/restore.h"
#include "storage/card_record.h"

namespace {

using namespace plattero;
using fuzz::Bytes;
using fuzz::check;
using fuzz::fail;

constexpr std::size_t kRecord = fuzz::kDataRecordLength;

const Bytes kOldIndex = {'a', 'l', 't'};

// What a rebuild of `dat` must give.
struct Expected {
  Bytes data;                                // the new data file
  std::map<std::string, std::int32_t> keys;  // key -> record of the new file
  std::map<std::string, std::int32_t> marks;
  std::int32_t cards = 0;
};

Expected expectedRebuild(const Bytes& dat) {
  Expected e;
  e.data.assign(kRecord, 0);
  fuzz::putInt32At(e.data, 0, -1);
  e.data[12] = kRecord & 0xFF;
  e.data[13] = kRecord >> 8;
  const std::size_t records = dat.size() / kRecord;
  for (std::size_t i = 0; i < records; ++i) {
    storage::CardRecord card;
    std::memcpy(static_cast<void*>(&card), &dat[i * kRecord], kRecord);
    if (!restore::isUsableRecord(card)) continue;
    e.data.insert(e.data.end(), dat.begin() + static_cast<std::ptrdiff_t>(i * kRecord),
                  dat.begin() + static_cast<std::ptrdiff_t>((i + 1) * kRecord));
    ++e.cards;
    const std::string key = card.matchCode.str();
    if (e.keys.emplace(key, e.cards).second && restore::isMarkedRecord(card))
      e.marks.emplace(key, e.cards);
  }
  return e;
}

// The index file holds exactly these keys with these records, as a sound tree.
void checkIndex(const Bytes& file, const std::map<std::string, std::int32_t>& keys,
                const char* what) {
  const fuzz::IndexImage img = fuzz::readIndexImage(file);
  if (!img.error.empty()) fail(std::string(what) + " is damaged: " + img.error);
  if (img.keys.size() != keys.size()) fail(std::string(what) + " holds another number of keys");
  std::size_t i = 0;
  for (const auto& [key, record] : keys) {
    if (img.keys[i].first != key || img.keys[i].second != record)
      fail(std::string(what) + " holds another key or record at position " + std::to_string(i));
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes dat(data, data + size);
  const Expected expected = expectedRebuild(dat);
  fuzz::clearScratchFolder({});
  namespace fs = std::filesystem;
  const std::string folderA = fuzz::scratchPath("A");
  const std::string folderB = fuzz::scratchPath("B");
  fs::create_directory(folderA);
  fs::create_directory(folderB);
  const fuzz::CardFileNames a = fuzz::CardFileNames::in(folderA + "/FUZZ");
  const fuzz::CardFileNames b = fuzz::CardFileNames::in(folderB + "/FUZZ");
  for (const fuzz::CardFileNames* n : {&a, &b}) {
    fuzz::writeFile(n->dat, dat);
    fuzz::writeFile(n->mus, kOldIndex);
    fuzz::writeFile(n->tag, kOldIndex);
  }
  fuzz::writeFile(folderA + "/FUZZ.BAK", kOldIndex);

  // The restore program.
  platform::FakePlatform platform;
  {
    fuzz::Session s;
    s.engine.SetDataErrorHook({});  // the restore program registers none
    std::istringstream in(folderA + "/FUZZ\n");
    std::ostringstream out;
    restore::Console console{in, out, false};
    check(restore::runRestore(s.engine, platform, console) == restore::kRestored,
          "the restore program ended with a status");
    if (!s.fatalStatuses().empty())
      fail("the restore program showed the fatal window with " +
           std::to_string(s.fatalStatuses()[0]));
    check(out.str().find("restauriert sein.") != std::string::npos,
          "the restore program did not reach its closing notes");
  }
  check(fuzz::readFile(folderA + "/FUZZ.BAK") == dat, "the backup is not the old data file");
  const Bytes newDat = fuzz::readFile(a.dat);
  check(newDat == expected.data, "the new data file is not the records that look like cards");
  const Bytes newMus = fuzz::readFile(a.mus);
  const Bytes newTag = fuzz::readFile(a.tag);
  checkIndex(newMus, expected.keys, "the new card index");
  checkIndex(newTag, expected.marks, "the new mark file");

  // The main program's rebuild.
  {
    fuzz::Session s;
    const restore::RebuildOutcome outcome =
        restore::rebuildCardFile(s.engine, platform, folderB + "/FUZZ", {});
    check(outcome.status == 0, "the rebuild failed");
    check(s.fatalStatuses().empty(), "the rebuild showed the fatal window");
    check(outcome.cards == expected.cards, "the rebuild counted other cards");
    check(outcome.marked == static_cast<std::int32_t>(expected.marks.size()),
          "the rebuild counted other marks");
    check(outcome.unkeyed == expected.cards - static_cast<std::int32_t>(expected.keys.size()),
          "the rebuild counted other cards without a key");
  }
  check(fuzz::readFile(b.dat) == newDat,
        "the rebuild wrote another data file than the restore program");
  check(fuzz::readFile(b.mus) == newMus,
        "the rebuild wrote another card index than the restore program");
  check(fuzz::readFile(b.tag) == newTag,
        "the rebuild wrote another mark file than the restore program");

  // The engine opens the new card file and walks it.
  {
    fuzz::Session s;
    try {
      check(s.open(a), "the rebuilt card file was refused");
      const std::size_t limit = expected.keys.size() + 1;
      bool endedForward = false;
      bool endedBackward = false;
      const std::vector<fuzz::WalkedCard> forward = s.walk(true, limit, endedForward);
      const std::vector<fuzz::WalkedCard> backward = s.walk(false, limit, endedBackward);
      check(endedForward && endedBackward && forward.size() == expected.keys.size() &&
                backward.size() == forward.size(),
            "a walk over the rebuilt card file met another number of cards");
      std::size_t i = 0;
      for (const auto& [key, record] : expected.keys) {
        const fuzz::WalkedCard& w = forward[i];
        const fuzz::WalkedCard& v = backward[forward.size() - 1 - i];
        ++i;
        if (w.key != key || w.record != record || v.key != key || w.card.matchCode.str() != key)
          fail("the rebuilt card file walks to another card at position " + std::to_string(i));
      }
      check(s.engine.CountMarks(s.marks) == static_cast<std::int32_t>(expected.marks.size()),
            "the rebuilt mark file counts other marks");
      s.close();
    } catch (const platform::ProgramExit&) {
      fail("the rebuilt card file ended in the fatal path");
    }
  }

  std::vector<std::string> strays;
  for (const auto& entry : fs::directory_iterator(folderA)) {
    const std::string name = entry.path().filename().string();
    if (name != "FUZZ.DAT" && name != "FUZZ.MUS" && name != "FUZZ.TAG" && name != "FUZZ.BAK")
      strays.push_back("A/" + name);
  }
  for (const auto& entry : fs::directory_iterator(folderB)) {
    const std::string name = entry.path().filename().string();
    if (name != "FUZZ.DAT" && name != "FUZZ.MUS" && name != "FUZZ.TAG")
      strays.push_back("B/" + name);
  }
  if (!strays.empty()) fail("a rebuild left the file " + strays[0]);
  return 0;
}
