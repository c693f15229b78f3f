// The cards of a benchmark, in workload order, a chunk at a time.
//
// From a workload file of the peer benchmark (make_workload.py: one card a
// line, 22 fields separated by TABs: key, artist, title, label, 9 left and
// 9 right title lines; printable ASCII, which is code page 437 as it
// stands), or, without one, made here: keys in no particular order, texts
// with some hits of the words "love" and "interlude".
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "storage/card_record.h"

namespace plattero::bench {

class CardSource {
 public:
  // The first `cards` cards of the workload file (empty: made here).
  // Throws std::runtime_error when the file cannot be opened.
  CardSource(long cards, const std::string& workload);

  // Fills `out` with up to `chunk` further cards; false at the end. Throws
  // std::runtime_error when the file has fewer cards or a malformed line.
  bool nextChunk(std::vector<storage::CardRecord>& out, std::size_t chunk);

 private:
  bool parse(storage::CardRecord& card);
  static void make(long i, storage::CardRecord& card);

  long cards_;
  bool fromFile_;
  std::ifstream in_;
  std::string line_;
  long made_ = 0;
};

}  // namespace plattero::bench
