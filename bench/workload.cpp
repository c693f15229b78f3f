/*
 * Supplies cards either parsed from tab-separated lines or computed from a running number. The
 * constructor fixes the source once; nextChunk then calls parse or make for one card after another
 * until the chunk is full or the requested count is reached. Made cards depend only on their
 * number, so repeated runs get the same ones.
 */
#include "workload.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace plattero::bench {

CardSource::CardSource(long cards, const std::string& workload)
    : cards_(cards), fromFile_(!workload.empty()) {
  if (fromFile_) {
    in_.open(workload, std::ios::binary);
    if (!in_) throw std::runtime_error("cannot open workload " + workload);
  }
}

bool CardSource::nextChunk(std::vector<storage::CardRecord>& out, std::size_t chunk) {
  out.clear();
  while (out.size() < chunk && made_ < cards_) {
    storage::CardRecord card;
    // Zeroed first because neither source sets every field of the record.
    std::memset(static_cast<void*>(&card), 0, sizeof card);
    if (!fromFile_) {
      make(made_, card);
    } else if (!parse(card)) {
      throw std::runtime_error("the workload has fewer than " + std::to_string(cards_) + " cards");
    }
    out.push_back(card);
    ++made_;
  }
  // A short last chunk still returns true; the call after it returns false.
  return !out.empty();
}

bool CardSource::parse(storage::CardRecord& card) {
  if (!std::getline(in_, line_)) return false;
  std::string_view rest(line_);
  // These views point into line_ and hold only until the next getline.
  std::string_view field[22];
  int n = 0;
  while (n < 22) {
    const std::size_t tab = rest.find('\t');
    field[n++] = rest.substr(0, tab);
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (n != 22) throw std::runtime_error("a workload line without 22 fields");
  card.matchCode.assign(field[0]);
  card.artist.assign(field[1]);
  card.title.assign(field[2]);
  card.labelSource.assign(field[3]);
  for (int i = 0; i < storage::kTitleLines; ++i) {
    card.titleListLeft[i].assign(field[4 + i]);
    card.titleListRight[i].assign(field[13 + i]);
  }
  return true;
}

void CardSource::make(long i, storage::CardRecord& card) {
  static const char* const kArtists[] = {"BACH", "BEETHOVEN", "BRAHMS", "CHOPIN", "DVORAK",
                                         "GRIEG", "HAYDN", "MAHLER", "MOZART", "SCHUBERT",
                                         "ABBA", "BEATLES", "GENESIS", "QUEEN", "PINK FLOYD"};
  static const char* const kWorks[] = {"SINFONIE", "KONZERT", "MESSE", "SUITE", "LIEDER",
                                       "SONATE", "ALBUM", "LIVE", "LOVE SONGS", "BALLADEN"};
  // Scatters consecutive numbers: i = 1 gives h = 427799, so h % 15 = 14 and (h / 15) % 10 = 9,
  // and the key is "PINK FLOYD - BALLADEN NR. 1". The number i in the key keeps keys distinct.
  const unsigned long h = static_cast<unsigned long>(i) * 2654435761UL % 1000003UL;
  const std::string key = std::string(kArtists[h % 15]) + " - " + kWorks[(h / 15) % 10] +
                          " NR. " + std::to_string(i) + (h % 3 == 0 ? " (Live)" : "");
  card.matchCode.assign(key);
  card.artist.assign(std::string(kArtists[h % 15]) + " mit Orchester " + std::to_string(h % 97));
  card.title.assign(std::string(kWorks[(h / 15) % 10]) + " Nr. " + std::to_string(i));
  card.labelSource.assign(h % 7 == 0 ? "Eigenaufnahme Radio" : "Deutsche Grammophon");
  card.carrier.assign(h % 2 ? "CD" : "LP");
  for (int t = 0; t < 6; ++t) {
    // At most one of the six lines reads Interlude; remainders 6 to 10 give none.
    card.titleListLeft[t].assign(std::to_string(t + 1) +
                                 (h % 11 == static_cast<unsigned long>(t) ? " Interlude" : " Allegro"));
  }
}

}  // namespace plattero::bench
