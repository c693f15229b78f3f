// The storage engine as the main program uses it, for the card file
// targets: a fresh engine per session with a presenter that records the
// fatal window's status, the program's DataErrorHook (close whichever of
// the work card file's handles are open), the program's way of opening the
// work card file, and a walk over every card in both directions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/card_record.h"
#include "storage/engine.h"

namespace plattero::fuzz {

// The three file names of the card file the targets work on.
struct CardFileNames {
  std::string dat, mus, tag;
  static CardFileNames in(const std::string& base) {
    return {base + ".DAT", base + ".MUS", base + ".TAG"};
  }
};

// One card as a walk met it.
struct WalkedCard {
  std::string key;
  std::int32_t record = 0;
  storage::CardRecord card;
};

class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the card file as the main program's OpenWorkCardFile does when
  // all three files exist: the data file with the card index (the two steps
  // of OpenCardFile), then the mark file. False when the engine refused one
  // of them (soft); a damaged file ends in the fatal path (ProgramExit)
  // after the hook closed what was open.
  bool open(const CardFileNames& names);
  // How many of the three files (data file, card index, mark file, in that
  // order) the last open accepted; the next one is the one it refused.
  int accepted() const { return accepted_; }
  // Closes as CloseWorkCardFile does: card index, data file, mark file.
  void close();
  // The program's DataErrorHook: closes whichever handles are open.
  void closeOpened();

  // Steps through the card index from the first card on (backwards: from
  // the last), reading every card, until the step fails or `limit` cards
  // were met. Returns the cards; `ended` tells whether the step failed.
  std::vector<WalkedCard> walk(bool forward, std::size_t limit, bool& ended);

  // The fatal windows shown, their statuses in order.
  const std::vector<std::uint16_t>& fatalStatuses() const { return presenter_.shown; }

  storage::Engine engine;  // first: outlives the handles below
  storage::CardFile cards;
  storage::KeyIndex marks;

 private:
  class Presenter : public storage::FatalPresenter {
   public:
    void showFatalError(std::uint16_t status) override { shown.push_back(status); }
    std::vector<std::uint16_t> shown;
  };
  Presenter presenter_;
  int accepted_ = 0;
};

// A card with every field empty (their leftovers zero) and the key.
storage::CardRecord newCard(const std::string& key, const std::string& artist);

}  // namespace plattero::fuzz
