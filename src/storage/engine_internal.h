// Internal pieces shared by the engine's source files: the page buffer of
// the cache and little-endian field access. Not for callers of the engine.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "storage/engine.h"
#include "storage/key_index.h"

namespace plattero::storage {

// One buffer of the shared page cache.
struct Engine::PageBuffer {
  std::unique_ptr<IndexPage> image;  // the page in memory layout (never null)
  KeyIndex* owner = nullptr;  // index the page belongs to, nullptr = free
  std::int32_t pageNumber = 0;  // its page record number
  bool dirty = false;         // changed since it was read or last left the buffers
  bool unwritten = false;     // its bytes are newer than the file's
  bool filled = false;        // holds a page: read, or a new page marked dirty

  IndexPage& page() { return *image; }
};

// A page kept beyond the buffers, with the bytes it has or will have in
// its file; linked in use order.
struct Engine::KeptPage {
  std::unique_ptr<IndexPage> image;  // the page in memory layout (null in a free slot)
  KeyIndex* owner = nullptr;   // nullptr: a free slot
  std::int32_t pageNumber = 0;
  bool unwritten = false;      // its bytes are newer than the file's
  std::int32_t older = -1;     // slot used before this one, -1 = none
  std::int32_t newer = -1;     // slot used after this one, -1 = none
};

// Opens an existing record file for reading and writing. Reads do not touch
// its access time where the system allows it (the owner's files), which
// spares every read a clock query; the file's contents are the same.
int openRecordFileDescriptor(const std::string& name);

// Reads a little-endian 32-bit signed number.
inline std::int32_t getInt32(const unsigned char* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 |
                          static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(v);
}

// Writes a little-endian 32-bit signed number.
inline void putInt32(unsigned char* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Reads a little-endian 16-bit unsigned number.
inline std::uint16_t getUint16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Writes a little-endian 16-bit unsigned number.
inline void putUint16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace plattero::storage
