/*
 * Keeps MarkedCount in step with the mark file by changing it only after the engine reports
 * success. MarkCard runs its guards first and then leaves the marking and counting to remarkCard.
 */
#include "cards/marks.h"

#include "shell/app_context.h"
#include "shell/shell_services.h"

namespace plattero::cards {

namespace {
constexpr std::uint32_t kMarkSpaceKilobytes = 10;
}

bool IsMarked(shell::AppContext& ctx, const storage::CardRecord& card) {
  return ctx.engine.IsMarked(ctx.MarkFile, card);
}

bool remarkCard(shell::AppContext& ctx, storage::CardRecord& card) {
  if (!ctx.engine.MarkCard(ctx.WorkCardFile, ctx.MarkFile, card)) return false;
  ++ctx.state.MarkedCount;
  return true;
}

bool MarkCard(shell::AppContext& ctx, storage::CardRecord& card) {
  if (!shell::checkDiskSpace(ctx, kMarkSpaceKilobytes)) return false;
  // A card already marked adds no key, so it skips the room check.
  if (!IsMarked(ctx, card) && !shell::checkIndexRoom(ctx, true)) return false;
  return remarkCard(ctx, card);
}

bool UnmarkCard(shell::AppContext& ctx, storage::CardRecord& card) {
  if (!ctx.engine.UnmarkCard(ctx.WorkCardFile, ctx.MarkFile, card)) return false;
  // A count already at 0 stays 0 instead of dropping below it.
  if (ctx.state.MarkedCount > 0) --ctx.state.MarkedCount;
  return true;
}

bool forgetMarkOfDeletedCard(shell::AppContext& ctx, const storage::CardRecord& card) {
  if (!IsMarked(ctx, card)) return false;
  storage::RecordNumber removed = 0;
  std::string key = card.matchCode.str();
  // If the removal fails, the count stays as it was.
  if (!ctx.engine.RemoveKey(ctx.MarkFile, removed, key)) return false;
  if (ctx.state.MarkedCount > 0) --ctx.state.MarkedCount;
  return true;
}

}  // namespace plattero::cards
