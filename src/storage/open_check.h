// Open checks: whether a data file or key index would open, asked before a
// command relies on it.
//
// Opening a damaged file ends in the engine's fatal path (engine.h). A
// command that switches the program to another card file, or reads one,
// asks first with these checks, so that a card file that cannot be used is
// refused with a message while the open one stays open. Each check opens
// the file on a handle of its own with the fatal path trapped and lets the
// handle go without writing anything.
#pragma once

#include <cstdint>
#include <string>

namespace plattero::storage {

class Engine;

// Why a file would not open.
enum class OpenProblem {
  None,      // it opens
  Missing,   // no such file
  NoAccess,  // it exists but cannot be opened for reading and writing
  Damaged,   // the engine's open would end in its fatal path
};

struct OpenCheck {
  OpenProblem problem = OpenProblem::None;
  std::uint16_t status = 0;  // the system's error number or the engine's damage code
};

// The outcome OpenRecordFile would have for this data file. Leaves IoOk and
// IoStatus as the trial open left them.
OpenCheck checkRecordFileOpens(Engine& engine, const std::string& name, int recordLength);

// The outcome OpenKeyIndex would have for this index file.
OpenCheck checkKeyIndexOpens(Engine& engine, const std::string& name, int keyLength);

}  // namespace plattero::storage
