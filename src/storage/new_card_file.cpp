#include "storage/new_card_file.h"

#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/leftovers.h"

namespace plattero::storage {
namespace {

constexpr const char* const kTrio[] = {".DAT", ".MUS", ".TAG"};
// The renames in their order: the data file first (from then on the
// leftover sweep completes the card file), the card index last.
constexpr const char* const kRenameOrder[] = {".DAT", ".TAG", ".MUS"};

}  // namespace

NewCardFile::NewCardFile(Engine& engine, std::string base)
    : engine_(engine), base_(std::move(base)) {}

NewCardFile::~NewCardFile() {
  if (committed_) return;
  // The handles go unwritten; then their files.
  marks_.reset();
  cards_.reset();
  removeBuilding();
}

std::string NewCardFile::building(const char* ext) const {
  return platform::buildingName(base_ + ext);
}

void NewCardFile::removeBuilding() const {
  for (const char* ext : kTrio) platform::removeFile(building(ext));
}

bool NewCardFile::create() {
  removeBuilding();
  cards_ = std::make_unique<CardFile>();
  marks_ = std::make_unique<KeyIndex>();
  engine_.CreateCardFile(*cards_, building(".DAT"), kCardRecordLength, building(".MUS"),
                         kCardKeyLength);
  if (!engine_.IoOk()) return false;
  engine_.CreateKeyIndex(*marks_, building(".TAG"), kCardKeyLength);
  return engine_.IoOk();
}

int NewCardFile::commit() {
  engine_.FlushRecordFile(cards_->data);
  engine_.FlushKeyIndex(cards_->index);
  engine_.FlushKeyIndex(*marks_);
  engine_.CloseKeyIndex(*marks_);
  engine_.CloseCardFile(*cards_);
  std::vector<const char*> done;
  for (const char* ext : kRenameOrder) {
    const int err = platform::renameNoReplace(building(ext), base_ + ext);
    if (err == 0) {
      done.push_back(ext);
      continue;
    }
    for (auto it = done.rbegin(); it != done.rend(); ++it)
      if (platform::renameNoReplace(base_ + *it, building(*it)) != 0)
        platform::removeFile(base_ + *it);  // our own new file, never the user's
    return err;
  }
  committed_ = true;
  platform::syncFolderOf(base_ + ".MUS");
  return 0;
}

}  // namespace plattero::storage
