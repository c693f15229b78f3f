// MappedFile: the first bytes of an open file, mapped read-only into memory,
// for reading many scattered records without a system call each.
//
// The mapping shows the file's contents as they are, writes through the
// file's descriptor included (both are the system's cache of the file). A
// read that fails underneath (an I/O error, or the file cut shorter by
// another program) raises SIGBUS in the process; copy() catches it for the
// bytes it copies and reports false, and leaves any other SIGBUS to the
// handler that was there before. The owner keeps the descriptor open while
// the mapping is used; the mapping is removed by unmap() or the destructor.
// Not copyable.
#pragma once

#include <cstddef>

namespace plattero::platform {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first `length` bytes of the open file `fd` in place of an
  // earlier mapping; false (nothing mapped) when the system refuses.
  // Requires: the file holds at least `length` bytes.
  bool map(int fd, std::size_t length);
  // Removes the mapping; nothing when there is none.
  void unmap();
  // Bytes mapped; 0 when nothing is.
  std::size_t length() const { return length_; }

  // Copies `n` bytes from `offset` of the file into `to`; false when they
  // lie outside the mapping or could not be read.
  bool copy(void* to, std::size_t offset, std::size_t n) const;

 private:
  const unsigned char* bytes_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace plattero::platform
