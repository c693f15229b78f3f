/*
 * Drives the storage engine through opening, walking and closing a card file. A refused open and
 * the engine's data error hook both end in closeOpened, so handles are released however far
 * opening got.
 */
#include "card_session.h"

#include <algorithm>
#include <cstring>

#include "storage/card_file.h"

namespace plattero::fuzz {

Session::Session() {
  engine.SetFatalPresenter(&presenter_);
  engine.startUp(1ull << 30);
  // The hook captures this, so it stays bound to this very session object.
  engine.SetDataErrorHook([this] { closeOpened(); });
}

bool Session::open(const CardFileNames& names) {
  accepted_ = 0;
  engine.OpenRecordFile(cards.data, names.dat, storage::kCardRecordLength);
  if (engine.IoOk()) {
    accepted_ = 1;
    engine.OpenKeyIndex(cards.index, names.mus, storage::kCardKeyLength);
  }
  // One test covers both steps: if the data file was refused, the index was never tried and
  // accepted_ is still 0.
  if (!engine.IoOk()) {
    closeOpened();
    return false;
  }
  accepted_ = 2;
  engine.OpenKeyIndex(marks, names.tag, storage::kCardKeyLength);
  if (!engine.IoOk()) {
    closeOpened();
    return false;
  }
  accepted_ = 3;
  return true;
}

void Session::close() {
  engine.CloseCardFile(cards);
  engine.CloseKeyIndex(marks);
}

void Session::closeOpened() {
  // The isOpen tests are needed because opening may have stopped after any file.
  if (cards.index.isOpen()) engine.CloseKeyIndex(cards.index);
  if (cards.data.isOpen()) engine.CloseRecordFile(cards.data);
  if (marks.isOpen()) engine.CloseKeyIndex(marks);
}

std::vector<WalkedCard> Session::walk(bool forward, std::size_t limit, bool& ended) {
  std::vector<WalkedCard> out;
  out.reserve(std::min<std::size_t>(limit, 1024));
  engine.RewindCards(cards);
  // With 5 cards, limit 5 leaves ended false, as no failing step is tried; limit 6 sets it.
  ended = false;
  std::string key;
  while (out.size() < limit) {
    WalkedCard w;
    const bool ok =
        forward ? engine.NextCard(cards, w.card, key) : engine.PrevCard(cards, w.card, key);
    if (!ok) {
      ended = true;
      break;
    }
    w.key = key;
    w.record = engine.FoundRecordNumber();
    out.push_back(w);
  }
  return out;
}

storage::CardRecord newCard(const std::string& key, const std::string& artist) {
  storage::CardRecord c;
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  c.matchCode.assign(key);
  c.artist.assign(artist);
  return c;
}

}  // namespace plattero::fuzz
