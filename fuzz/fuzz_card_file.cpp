// Fuzz target: card files (<base>.DAT, .MUS, .TAG) through the storage
// engine, as the main program opens, browses, changes and closes them.
//
// Input: three 24-bit little-endian lengths, then the data file, the card
// index and the mark file of those lengths (cut where the input ends), then
// the operations: each a byte, some with a second byte (see runOperation).
//
// A session opens the files as the main program does (fatal path caught:
// the presenter records the status, the DataErrorHook closes the files),
// steps through every card forwards and backwards reading each, finds every
// key, counts the marks, runs the operations (adds, deletes, marks,
// unmarks, updates, finds and steps, flushes, runs of adds or deletes) and
// closes. Then a second engine opens what the first closed and walks it.
//
// Invariants, for every input: no crash, no sanitizer report, no hang;
// when the open refuses a file, that file and the ones after it are left
// byte for byte as they were (the ones accepted before it get their headers
// back as read; only zeros may replace padding after the 14 header bytes);
// a walk that ends in the fatal path writes nothing but those headers; the
// folder holds only the three files afterwards. When the input is a sound
// card file (card_check.h): the engine never takes the fatal path; the
// walks meet exactly the keys, records and cards of the files, in order
// both ways; every operation gives the result of a plain model (a sorted
// map of keys, the set of marks and the free list as a stack); after each
// flush the data file and the card index on disk are sound and hold the
// model; after the close all three files are sound and hold the model; and
// the second engine opens them without complaint and walks the same cards.
// A sound input that comes out damaged is a crash.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "card_check.h"
#include "card_session.h"
#include "fuzz_support.h"
#include "platform/program_exit.h"
#include "storage/card_record.h"

namespace {

using namespace plattero;
using fuzz::Bytes;
using fuzz::check;
using fuzz::fail;

constexpr std::size_t kMaxOperations = 64;
// Cards added or deleted by one input at most (enough to grow the seeds by
// a level), so that no input takes long.
constexpr int kMaxCardChanges = 400;
constexpr std::size_t kKeyLength = 58;

std::string keyCut(std::string key) {
  if (key.size() > kKeyLength) key.resize(kKeyLength);
  return key;
}

Bytes cardBytes(const storage::CardRecord& c) {
  const auto* p = reinterpret_cast<const unsigned char*>(&c);
  return Bytes(p, p + sizeof c);
}

// What a sound card file holds, kept beside the engine.
struct Model {
  struct Card {
    std::int32_t record = 0;
    Bytes bytes;  // the stored record
  };
  std::map<std::string, Card> cards;
  std::set<std::string> marks;
  std::vector<std::int32_t> freeStack;  // back = head of the data file's free list
  std::int32_t slots = 0;               // data file records including the header
  std::optional<std::string> cursor;    // the card index's cursor; none = reset
};

// Generates the keys of new cards (seeded by the number of operation bytes).
struct KeyMaker {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::string fresh() {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefgh-0123456789\x84\x94\x81\xE1\x8E";
    const std::uint32_t r = next();
    std::size_t len = 1 + r % 12;
    if (r % 16 == 0) len = 40 + r % 24;  // long keys, some beyond 58 (cut)
    std::string key;
    for (std::size_t i = 0; i < len; ++i) key.push_back(kChars[next() % (sizeof kChars - 1)]);
    return key;
  }
};

class Run {
 public:
  Run(fuzz::Session& s, Model& m, bool strict, const fuzz::CardFileNames& names)
      : s_(s), e_(s.engine), m_(m), strict_(strict), names_(names) {}

  void expect(bool condition, const char* what) {
    if (strict_ && !condition) fail(std::string("sound card file: ") + what);
  }

  // The key at a position of the model's key order (empty when there is none).
  std::string keyAt(std::uint8_t index) {
    if (m_.cards.empty()) return "";
    auto it = m_.cards.begin();
    std::advance(it, index % m_.cards.size());
    return it->first;
  }

  void add(const std::string& rawKey, int serial) {
    const std::string key = keyCut(rawKey);
    storage::CardRecord card = fuzz::newCard(rawKey, "Neu " + std::to_string(serial));
    std::string var = rawKey;
    const bool exists = m_.cards.count(key) != 0;
    const bool added = e_.AddCard(s_.cards, card, var);
    m_.cursor.reset();
    expect(added == !exists, "AddCard answered against the model");
    if (!added) {
      m_.cursor = key;  // refused: the cursor stands on the existing key
      return;
    }
    std::int32_t expected = m_.slots;
    if (!m_.freeStack.empty()) {
      expected = m_.freeStack.back();
      m_.freeStack.pop_back();
    } else {
      ++m_.slots;
    }
    expect(e_.FoundRecordNumber() == expected, "AddCard did not take the record freed last");
    expect(var == key, "AddCard did not cut the key variable");
    m_.cards[key] = {e_.FoundRecordNumber(), cardBytes(card)};
  }

  // Reads the stored card of the key; false when the engine does not find it.
  bool find(const std::string& key, storage::CardRecord& card) {
    std::string var = key;
    const bool found = e_.FindCard(s_.cards, card, var, true);
    const std::string cut = keyCut(key);
    expect(found == (m_.cards.count(cut) != 0), "FindCard exact answered against the model");
    if (found) {
      m_.cursor = cut;
      expect(cardBytes(card) == m_.cards[cut].bytes, "FindCard read another card");
    } else {
      // An absent key leaves the cursor on the largest smaller key.
      const auto it = m_.cards.lower_bound(cut);
      if (it == m_.cards.begin()) {
        m_.cursor.reset();
      } else {
        m_.cursor = std::prev(it)->first;
      }
    }
    return found;
  }

  void setMark(const std::string& key, bool mark) {
    storage::CardRecord card;
    if (key.empty() || !find(key, card)) return;
    const bool was = m_.marks.count(key) != 0;
    const bool changed =
        mark ? e_.MarkCard(s_.cards, s_.marks, card) : e_.UnmarkCard(s_.cards, s_.marks, card);
    expect(changed == (was != mark), "MarkCard or UnmarkCard answered against the model");
    if (!changed) return;
    if (mark) {
      m_.marks.insert(key);
    } else {
      m_.marks.erase(key);
    }
    Bytes& bytes = m_.cards[key].bytes;
    bytes[0] = 1;
    bytes[1] = mark ? '*' : ' ';
    expect(cardBytes(card) == bytes, "the marked card in memory differs from the stored one");
  }

  void remove(const std::string& key) {
    if (key.empty()) return;
    setMark(key, false);  // the program unmarks a card before it deletes it
    std::string var = key;
    const bool deleted = e_.DeleteCard(s_.cards, var);
    expect(deleted == (m_.cards.count(key) != 0), "DeleteCard answered against the model");
    m_.cursor.reset();
    if (!deleted) return;
    m_.freeStack.push_back(m_.cards[key].record);
    m_.cards.erase(key);
  }

  void update(const std::string& key, int serial) {
    storage::CardRecord card;
    if (key.empty() || !find(key, card)) return;
    card.artist.assign("Ge\x84ndert " + std::to_string(serial));
    std::string var = key;
    const bool stored = e_.StoreCard(s_.cards, card, var);
    expect(stored, "StoreCard of a stored card failed");
    m_.cards[key].bytes = cardBytes(card);
    m_.cursor = key;
  }

  void findNotExact(const std::string& text) {
    storage::CardRecord card;
    std::string var = text;
    const bool found = e_.FindCard(s_.cards, card, var, false);
    const auto it = m_.cards.lower_bound(keyCut(text));
    const bool expected =
        it != m_.cards.end() && !it->first.empty() && it->first.find(text) != std::string::npos;
    expect(found == expected, "FindCard not exact answered against the model");
    if (it != m_.cards.end()) {
      expect(var == it->first, "FindCard not exact left another key in the variable");
      m_.cursor = it->first;
    } else {
      m_.cursor.reset();
    }
    if (found) expect(cardBytes(card) == it->second.bytes, "FindCard not exact read another card");
  }

  void step(bool forward) {
    storage::CardRecord card;
    std::string var;
    const bool ok = forward ? e_.NextCard(s_.cards, card, var) : e_.PrevCard(s_.cards, card, var);
    std::map<std::string, Model::Card>::iterator it;
    if (forward) {
      it = m_.cursor ? m_.cards.upper_bound(*m_.cursor) : m_.cards.begin();
    } else {
      it = m_.cursor ? m_.cards.lower_bound(*m_.cursor) : m_.cards.end();
      it = it == m_.cards.begin() ? m_.cards.end() : std::prev(it);
    }
    const bool expected = it != m_.cards.end();
    expect(ok == expected, "a step answered against the model");
    if (!expected) {
      m_.cursor.reset();
      return;
    }
    m_.cursor = it->first;
    if (ok) {
      expect(var == it->first, "a step reached another key");
      expect(e_.FoundRecordNumber() == it->second.record, "a step reached another record");
      expect(cardBytes(card) == it->second.bytes, "a step read another card");
    }
  }

  void flush() {
    e_.FlushRecordFile(s_.cards.data);
    e_.FlushKeyIndex(s_.cards.index);
    if (!strict_) return;
    // The mark file is not flushed: only the data file and the card index
    // are complete on disk now.
    checkFiles(false, "after a flush");
  }

  // The files on disk are sound and hold the model.
  void checkFiles(bool withMarks, const char* when) {
    const Bytes dat = fuzz::readFile(names_.dat);
    const fuzz::CardFileImage img = fuzz::readCardFileImage(dat, fuzz::readFile(names_.mus),
                                                            fuzz::readFile(names_.tag), withMarks);
    if (!img.sound()) fail(std::string("a sound card file is damaged ") + when + ": " + img.error);
    std::vector<std::int32_t> freeList(m_.freeStack.rbegin(), m_.freeStack.rend());
    if (img.data.freeList != freeList || img.data.slots != m_.slots)
      fail(std::string("the data file's free list differs from the model ") + when);
    if (img.index.keys.size() != m_.cards.size()) fail(std::string("keys lost or gained ") + when);
    std::size_t i = 0;
    for (const auto& [key, card] : m_.cards) {
      const auto& [diskKey, record] = img.index.keys[i++];
      if (diskKey != key || record != card.record) fail(std::string("a key differs ") + when);
      if (fuzz::recordAt(dat, record) != card.bytes) fail(std::string("a card differs ") + when);
    }
    if (!withMarks) return;
    std::set<std::string> marks;
    for (const auto& [key, record] : img.marks.keys) marks.insert(key);
    if (marks != m_.marks) fail(std::string("the marks differ ") + when);
  }

  // Runs one operation; `ops` holds the bytes still to read.
  void runOperation(fuzz::InputReader& ops, KeyMaker& keys, int serial) {
    const std::uint8_t b = ops.byte();
    const int arg = b & 31;
    switch (b >> 5) {
      case 0: {  // add a new key, or one next to an existing one
        std::string key = keys.fresh();
        if (arg & 1 && !m_.cards.empty()) key = keyAt(ops.byte()) + key.substr(0, 1 + arg % 3);
        add(key, serial);
        break;
      }
      case 1:
        remove(keyAt(ops.byte()));
        break;
      case 2:
        setMark(keyAt(ops.byte()), true);
        break;
      case 3:
        setMark(keyAt(ops.byte()), false);
        break;
      case 4:
        update(keyAt(ops.byte()), serial);
        break;
      case 5: {  // a find not exact, or an exact find and steps from it
        const std::string key = keyAt(ops.byte());
        if (arg & 1) {
          findNotExact(arg & 2 ? key.substr(0, 1 + arg % 5) : keys.fresh());
        } else {
          storage::CardRecord card;
          if (arg & 2) {
            find(key, card);
          } else {
            find(keys.fresh() + "~", card);  // most likely absent: the cursor on the key before
          }
          const std::uint8_t moves = ops.byte();
          for (int i = 0; i < 1 + arg % 8; ++i) step((moves >> i) & 1);
        }
        break;
      }
      case 6:
        flush();
        break;
      case 7: {  // a run of adds or deletes, to split and merge pages
        const std::uint8_t how = ops.byte();
        const int n = std::min((arg + 1) * 8, kMaxCardChanges - bulk_);
        bulk_ += n;
        for (int i = 0; i < n; ++i) {
          if (how & 1) {
            add(keys.fresh(), serial);
          } else {
            remove(keyAt(static_cast<std::uint8_t>(how + i * 37)));
          }
        }
        break;
      }
    }
  }

 private:
  fuzz::Session& s_;
  storage::Engine& e_;
  Model& m_;
  bool strict_;
  const fuzz::CardFileNames& names_;
  int bulk_ = 0;  // cards the runs of adds and deletes have changed
};

enum class Phase { Open, Walk, Operations, Close, Done };

// Bytes of the files equal apart from zeros written over the header's padding.
bool sameButHeaderPadding(const Bytes& before, const Bytes& after, std::size_t recordLength) {
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    if (i < 14 || i >= recordLength || after[i] != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint32_t lengths[3] = {in.number(3), in.number(3), in.number(3)};
  const Bytes dat = in.take(lengths[0]);
  const Bytes mus = in.take(lengths[1]);
  const Bytes tag = in.take(lengths[2]);
  const Bytes opBytes = in.rest();

  const fuzz::CardFileNames names = fuzz::CardFileNames::in(fuzz::scratchPath("FUZZ"));
  fuzz::clearScratchFolder({});
  fuzz::writeFile(names.dat, dat);
  fuzz::writeFile(names.mus, mus);
  fuzz::writeFile(names.tag, tag);

  const fuzz::CardFileImage image = fuzz::readCardFileImage(dat, mus, tag);
  const bool sound = image.sound();
  Model model;
  if (sound) {
    for (const auto& [key, record] : image.index.keys)
      model.cards[key] = {record, fuzz::recordAt(dat, record)};
    for (const auto& [key, record] : image.marks.keys) model.marks.insert(key);
    model.freeStack.assign(image.data.freeList.rbegin(), image.data.freeList.rend());
    model.slots = image.data.slots;
  }
  // No walk meets more cards than the card index has room for, unless the
  // index is damaged in a way no check at open sees.
  const std::size_t limit = (mus.size() / fuzz::kIndexPageLength + 1) * 20 + 2;

  Phase phase = Phase::Open;
  bool closed = false;
  int accepted = 0;  // files the open accepted before it refused one
  {
    fuzz::Session s;
    Run run(s, model, sound, names);
    try {
      if (!s.open(names)) {
        accepted = s.accepted();
        check(!sound, "a sound card file was refused at open");
        phase = Phase::Done;
      } else {
        phase = Phase::Walk;
        bool ended = false;
        const std::vector<fuzz::WalkedCard> forward = s.walk(true, limit, ended);
        if (sound) {
          check(ended, "a walk over a sound card file did not end");
          check(forward.size() == image.index.keys.size(),
                "a forward walk met another number of cards");
          for (std::size_t i = 0; i < forward.size(); ++i) {
            const auto& [key, record] = image.index.keys[i];
            if (forward[i].key != key || forward[i].record != record ||
                cardBytes(forward[i].card) != fuzz::recordAt(dat, record))
              fail("a forward walk met another card at position " + std::to_string(i));
          }
        }
        const std::vector<fuzz::WalkedCard> backward = s.walk(false, limit, ended);
        if (sound) {
          check(backward.size() == forward.size(), "the walks met different numbers of cards");
          for (std::size_t i = 0; i < backward.size(); ++i) {
            const fuzz::WalkedCard& f = forward[forward.size() - 1 - i];
            if (backward[i].key != f.key || backward[i].record != f.record)
              fail("a backward walk met another card at position " + std::to_string(i));
          }
        }
        for (const fuzz::WalkedCard& w : forward) {
          storage::CardRecord card;
          std::string var = w.key;
          const bool found = s.engine.FindCard(s.cards, card, var, true);
          if (sound && (!found || s.engine.FoundRecordNumber() != w.record))
            fail("a key met in the walk was not found");
        }
        if (!forward.empty()) model.cursor = forward.back().key;
        const std::int32_t marked = s.engine.CountMarks(s.marks);
        if (sound)
          check(marked == static_cast<std::int32_t>(image.marks.keys.size()), "CountMarks");

        phase = Phase::Operations;
        if (!sound) {
          // Choose among the keys the walk met.
          for (const fuzz::WalkedCard& w : forward)
            model.cards[w.key] = {w.record, cardBytes(w.card)};
        }
        fuzz::InputReader ops(opBytes.data(), opBytes.size());
        KeyMaker keys{0x9E3779B9u ^ static_cast<std::uint32_t>(opBytes.size())};
        for (std::size_t i = 0; i < kMaxOperations && ops.remaining() > 0; ++i)
          run.runOperation(ops, keys, static_cast<int>(i));

        phase = Phase::Close;
        s.close();
        closed = true;
        phase = Phase::Done;
      }
    } catch (const platform::ProgramExit& exit) {
      accepted = s.accepted();
      check(exit.status == platform::kExitDataError,
            "the fatal path ended with a status other than that of a data error");
      if (sound) {
        fail("a sound card file ended in the fatal path with status " +
             std::to_string(s.fatalStatuses().empty() ? 0 : s.fatalStatuses().back()));
      }
      check(s.fatalStatuses().size() == 1, "the fatal window was not shown exactly once");
    }
  }

  if (phase == Phase::Open || (phase == Phase::Done && !closed)) {
    // Refused at open: the refused file and those after it are not written
    // at all; the files accepted before it are closed, which rewrites their
    // headers as they were read.
    const struct {
      const std::string& name;
      const Bytes& before;
      std::size_t length;
      const char* what;
    } files[] = {
        {names.dat, dat, fuzz::kDataRecordLength, "a refused card file's data file was changed"},
        {names.mus, mus, fuzz::kIndexPageLength, "a refused card file's card index was changed"},
        {names.tag, tag, fuzz::kIndexPageLength, "a refused card file's mark file was changed"}};
    for (int i = 0; i < 3; ++i) {
      const Bytes after = fuzz::readFile(files[i].name);
      check(i < accepted ? sameButHeaderPadding(files[i].before, after, files[i].length)
                         : after == files[i].before,
            files[i].what);
    }
  } else if (phase == Phase::Walk) {
    // Only reading happened: closing on the fatal path rewrites the headers as read.
    check(sameButHeaderPadding(dat, fuzz::readFile(names.dat), fuzz::kDataRecordLength),
          "a walk that ended in the fatal path changed the data file");
    check(sameButHeaderPadding(mus, fuzz::readFile(names.mus), fuzz::kIndexPageLength),
          "a walk that ended in the fatal path changed the card index");
    check(sameButHeaderPadding(tag, fuzz::readFile(names.tag), fuzz::kIndexPageLength),
          "a walk that ended in the fatal path changed the mark file");
  }

  if (closed) {
    if (sound) {
      fuzz::Session probe;
      Run(probe, model, true, names).checkFiles(true, "after the close");
    }
    if (fuzz::verbose()) {
      const fuzz::CardFileImage out = fuzz::readCardFileImage(
          fuzz::readFile(names.dat), fuzz::readFile(names.mus), fuzz::readFile(names.tag));
      std::fprintf(stderr, "  written: %s%s\n",
                   out.sound() ? "sound" : "damaged: ", out.error.c_str());
    }
    // What the run closed opens again and walks; after a sound input without
    // a single complaint.
    fuzz::Session again;
    try {
      check(again.open(names) || !sound, "a card file the engine closed was refused");
      if (again.cards.data.isOpen()) {
        bool ended = false;
        const std::vector<fuzz::WalkedCard> forward =
            again.walk(true, limit + kMaxCardChanges + kMaxOperations, ended);
        const std::vector<fuzz::WalkedCard> backward =
            again.walk(false, limit + kMaxCardChanges + kMaxOperations, ended);
        const std::int32_t marked = again.engine.CountMarks(again.marks);
        if (sound) {
          check(forward.size() == model.cards.size() && backward.size() == forward.size(),
                "the reopened card file has another number of cards");
          std::size_t i = 0;
          for (const auto& [key, card] : model.cards) {
            const fuzz::WalkedCard& w = forward[i];
            const fuzz::WalkedCard& v = backward[forward.size() - 1 - i];
            ++i;
            if (w.key != key || w.record != card.record || cardBytes(w.card) != card.bytes ||
                v.key != key)
              fail("the reopened card file holds another card at position " + std::to_string(i));
          }
          check(marked == static_cast<std::int32_t>(model.marks.size()),
                "marks counted after reopening");
        }
        again.close();
      }
    } catch (const platform::ProgramExit&) {
      if (sound) fail("a card file the engine wrote from a sound one ended in the fatal path");
      if (fuzz::verbose())
        std::fprintf(stderr, "  reopened after the run: fatal %u\n",
                     again.fatalStatuses().empty() ? 0u : again.fatalStatuses().back());
    }
  }

  if (fuzz::verbose()) {
    static constexpr const char* kPhases[] = {"open", "walk", "operations", "close", "done"};
    std::fprintf(stderr, "  %s%s; ended in phase %s%s; %zu cards at the end\n",
                 sound ? "sound" : "damaged: ", image.error.c_str(),
                 kPhases[static_cast<int>(phase)], closed ? " after the close" : "",
                 model.cards.size());
  }
  const std::vector<std::string> strays =
      fuzz::clearScratchFolder({"FUZZ.DAT", "FUZZ.MUS", "FUZZ.TAG"});
  if (!strays.empty()) fail("the engine left a file it should not have written: " + strays[0]);
  return 0;
}
