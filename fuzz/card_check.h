// An independent reader of card files: it reads the three files of a card
// file straight from their bytes (not through the storage engine) and
// checks every invariant a sound card file keeps. The card file targets use
// it to tell a sound input from a damaged one and to check what the engine
// wrote.
//
// Sound means: the data file is whole records of 967 bytes with a header of
// that length and an intact free list; both index files are whole pages of
// 1,345 bytes with a header of that length, a B-tree of at most 6 levels
// (keys of at most 58 characters strictly ascending, 1 to 20 keys in the
// root and 10 to 20 in every other page, all leaves at one depth), every
// page either in the tree or in the free list exactly once, and at most
// 32,767 pages; every key of the card index names a record in use whose
// matchCode is the key, every record in use has exactly one key, and every
// key of the mark file is a key of the card index with the same record.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"

namespace plattero::fuzz {

inline constexpr int kDataRecordLength = 967;
inline constexpr int kIndexPageLength = 1345;  // key length 58

// A record file read from its bytes.
struct RecordFileImage {
  std::int32_t freeHead = 0;
  std::int32_t freeCount = 0;
  std::int32_t rootPage = 0;
  std::int32_t slots = 0;              // records including the header
  std::vector<std::int32_t> freeList;  // from the head
  std::string error;                   // empty when sound
};

// An index file read from its bytes.
struct IndexImage {
  RecordFileImage file;
  std::vector<std::pair<std::string, std::int32_t>> keys;  // in key order, with record numbers
  int depth = 0;
  std::string error;  // empty when sound (the file's own error included)
};

// A whole card file.
struct CardFileImage {
  RecordFileImage data;
  IndexImage index;
  IndexImage marks;
  std::string error;  // the first invariant that does not hold; empty when sound
  bool sound() const { return error.empty(); }
};

RecordFileImage readRecordFileImage(const Bytes& file, int recordLength);
IndexImage readIndexImage(const Bytes& file);

// Reads the card file; `withMarks` false leaves the mark file out of the
// check (it is not flushed with the others, so between flushes it may lag).
CardFileImage readCardFileImage(const Bytes& dat, const Bytes& mus, const Bytes& tag,
                                bool withMarks = true);

// The matchCode of record n of a data file (as the engine reads it: at most
// 58 characters).
std::string matchCodeAt(const Bytes& dat, std::int32_t n);
// Record n of a data file, 967 bytes.
Bytes recordAt(const Bytes& dat, std::int32_t n);

// Little-endian numbers.
std::int32_t int32At(const Bytes& b, std::size_t offset);
void putInt32At(Bytes& b, std::size_t offset, std::int32_t value);

}  // namespace plattero::fuzz
