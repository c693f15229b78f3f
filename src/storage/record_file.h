// RecordFile: the handle of one open record file.
//
// The caller owns the handle (a CardFile or KeyIndex embeds it); the Engine
// works on it. While the file is open the four header fields live here and
// record 0 on disk is rewritten only at close and flush. A handle is closed
// or open; it cannot be copied or moved, because the engine's page cache
// refers to index handles by address. Destroying an open handle closes the
// operating-system file without writing the header (as a program that ends
// without closing its files).
#pragma once

#include <cstdint>
#include <string>

#include "platform/mapped_file.h"
#include "storage/record_format.h"

namespace plattero::storage {

class Engine;

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // True while the handle holds an operating-system file: from a create or
  // open that got one (even when the engine then refused the file) to the
  // close.
  bool isOpen() const { return fd_ >= 0; }
  // True when the header was loaded and accepted (or written by create):
  // only then do close and flush write it back.
  bool isLoaded() const { return loaded_; }
  // The file name the handle is bound to, cut to 66 characters.
  const std::string& name() const { return name_; }
  // First record of the free list, -1 when it is empty.
  RecordNumber freeHead() const { return freeHead_; }
  // Records in the free list.
  std::int32_t freeCount() const { return freeCount_; }
  // The header's rootPage field (root page of an index file).
  std::int32_t rootPage() const { return rootPage_; }
  // The record length L.
  std::uint16_t recordLength() const { return recordLength_; }

 private:
  friend class Engine;

  // Closes the operating-system file (if open) and zero-fills the fields.
  void reset();

  int fd_ = -1;                   // operating-system file, -1 when closed
  bool loaded_ = false;           // header accepted; close and flush may write
  std::string name_;              // bound file name, cut to 66 characters
  RecordNumber freeHead_ = 0;     // header field freeHead
  std::int32_t freeCount_ = 0;    // header field freeCount
  std::int32_t rootPage_ = 0;     // header field rootPage
  std::uint16_t recordLength_ = 0;  // L
  std::int32_t slotCount_ = 0;    // record slots including record 0; never stored
  std::uint64_t diskSize_ = 0;    // bytes the file has on disk now
  std::uint64_t reservedTo_ = 0;  // disk space taken up to here (beyond diskSize_: not yet written)
  bool canReserve_ = true;        // the file system takes space ahead of writes
  platform::MappedFile mapped_;   // the file in memory for many reads, when made (Engine::mapFor)
};

}  // namespace plattero::storage
