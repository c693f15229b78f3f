// Helpers shared by the fuzz targets: reading an input piece by piece, a
// scratch folder per process for the readers that work on real files, and
// the check that turns a broken invariant into a crash the fuzzer records.
//
// Every target is one function, LLVMFuzzerTestOneInput, built twice: with
// libFuzzer (fuzz/CMakeLists.txt) and with the replay driver, which feeds
// the seed corpus and the regression inputs through it under ctest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plattero::fuzz {

using Bytes = std::vector<unsigned char>;

// Reads an input from the front: fixed-size numbers and pieces. Reading past
// the end gives zeros and empty pieces, never a failure, so every input is a
// valid one.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Bytes not read yet.
  std::size_t remaining() const { return size_ - pos_; }
  // One byte, 0 after the end.
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // An unsigned little-endian number of `bytes` bytes (at most 4).
  std::uint32_t number(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return v;
  }
  // The next `n` bytes, fewer at the end.
  Bytes take(std::size_t n) {
    n = std::min(n, remaining());
    Bytes out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  // Everything not read yet.
  Bytes rest() { return take(remaining()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A folder of this process for the files of one input, created on first use
// (under /dev/shm where it exists, so file access stays in memory) and
// removed when the process ends. The path is short: the engine cuts file
// names at 66 characters.
const std::string& scratchFolder();

// The path of `name` in the scratch folder.
std::string scratchPath(const std::string& name);

// Removes every file of the scratch folder; returns the names that were
// there besides `expected` (files a reader wrote that it should not have).
std::vector<std::string> clearScratchFolder(const std::vector<std::string>& expected);

// Whole-file access; a missing file reads as empty.
Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
bool fileExists(const std::string& path);

// True when PLATTERO_FUZZ_VERBOSE is set: targets then describe each input
// on standard error (for looking into one input by hand).
bool verbose();

// Ends the process with the message when an invariant does not hold: the
// fuzzer saves the input as a crash, the replay driver fails its test.
// (In loops, test first and build a longer message only for fail().)
[[noreturn]] void fail(const std::string& what);
inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

}  // namespace plattero::fuzz
