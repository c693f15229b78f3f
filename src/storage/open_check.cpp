#include "storage/open_check.h"

#include "platform/errors.h"
#include "storage/engine.h"

namespace plattero::storage {
namespace {

// The outcome of a soft open failure.
OpenCheck softFailure(const Engine& engine) {
  const std::uint16_t status = engine.IoStatus();
  return OpenCheck{status == platform::kDosFileNotFound ? OpenProblem::Missing : OpenProblem::NoAccess, status};
}

}  // namespace

OpenCheck checkRecordFileOpens(Engine& engine, const std::string& name, int recordLength) {
  RecordFile file;  // closed unwritten when it goes
  try {
    Engine::FailureTrap trap(engine);
    engine.OpenRecordFile(file, name, recordLength);
  } catch (const StorageFailure& failure) {
    return OpenCheck{OpenProblem::Damaged, failure.status};
  }
  if (!engine.IoOk()) return softFailure(engine);
  return {};
}

OpenCheck checkKeyIndexOpens(Engine& engine, const std::string& name, int keyLength) {
  KeyIndex index;  // detached from the cache and closed unwritten when it goes
  try {
    Engine::FailureTrap trap(engine);
    engine.OpenKeyIndex(index, name, keyLength);
  } catch (const StorageFailure& failure) {
    return OpenCheck{OpenProblem::Damaged, failure.status};
  }
  if (!engine.IoOk()) return softFailure(engine);
  return {};
}

}  // namespace plattero::storage
