#include "cards/marked_cards.h"

#include "shell/app_context.h"

namespace plattero::cards {

namespace {

using storage::CardRecord;
using storage::RecordNumber;

// From a key `found` just reached going forward: the first key, from it on,
// whose card can be read. Stale keys are removed; the key after a removed
// one is the smallest key not less than it.
bool forwardFrom(shell::AppContext& ctx, bool found, std::string key, CardRecord& card) {
  while (found) {
    if (readMarkedCard(ctx, key, card)) return true;
    RecordNumber n = 0;
    found = ctx.engine.FindKeyAtLeast(ctx.MarkFile, n, key);
  }
  return false;
}

// The same going backward from a key just reached by a backward step.
bool backwardFrom(shell::AppContext& ctx, bool found, std::string key, CardRecord& card) {
  while (found) {
    if (readMarkedCard(ctx, key, card)) return true;
    // Removing the key reset the cursor: stand on the key after it (or, with
    // none, on nothing, so the step back yields the last key).
    RecordNumber n = 0;
    std::string probe = key;
    ctx.engine.FindKeyAtLeast(ctx.MarkFile, n, probe);
    found = ctx.engine.StepPrev(ctx.MarkFile, n, key);
  }
  return false;
}

}  // namespace

bool readMarkedCard(shell::AppContext& ctx, const std::string& key, CardRecord& card) {
  std::string k = key;
  if (ctx.engine.FindCard(ctx.WorkCardFile, card, k, true)) {
    // Reading the card moved nothing in the mark file; put its cursor on the
    // key again for callers that step on from it.
    RecordNumber n = 0;
    std::string m = key;
    ctx.engine.FindExactKey(ctx.MarkFile, n, m);
    return true;
  }
  RecordNumber removed = 0;
  std::string stale = key;
  if (ctx.engine.RemoveKey(ctx.MarkFile, removed, stale) && ctx.state.MarkedCount > 0)
    --ctx.state.MarkedCount;
  return false;
}

bool firstMarkedCard(shell::AppContext& ctx, CardRecord& card) {
  ctx.engine.RewindCursor(ctx.MarkFile);
  RecordNumber n = 0;
  std::string key;
  const bool found = ctx.engine.StepNext(ctx.MarkFile, n, key);
  return forwardFrom(ctx, found, key, card);
}

bool lastMarkedCard(shell::AppContext& ctx, CardRecord& card) {
  ctx.engine.RewindCursor(ctx.MarkFile);
  RecordNumber n = 0;
  std::string key;
  const bool found = ctx.engine.StepPrev(ctx.MarkFile, n, key);
  return backwardFrom(ctx, found, key, card);
}

bool markedCardAfter(shell::AppContext& ctx, const std::string& key, CardRecord& card) {
  RecordNumber n = 0;
  std::string k = key;
  bool found = false;
  if (ctx.engine.FindExactKey(ctx.MarkFile, n, k)) {
    found = ctx.engine.StepNext(ctx.MarkFile, n, k);
  } else {
    k = key;
    found = ctx.engine.FindKeyAtLeast(ctx.MarkFile, n, k);
  }
  return forwardFrom(ctx, found, k, card);
}

bool markedCardBefore(shell::AppContext& ctx, const std::string& key, CardRecord& card) {
  RecordNumber n = 0;
  std::string k = key;
  // On the key or the one after it; with none the cursor is reset and the
  // step back yields the last key.
  ctx.engine.FindKeyAtLeast(ctx.MarkFile, n, k);
  const bool found = ctx.engine.StepPrev(ctx.MarkFile, n, k);
  return backwardFrom(ctx, found, k, card);
}

bool markedCardAtLeast(shell::AppContext& ctx, const std::string& text, CardRecord& card) {
  RecordNumber n = 0;
  std::string k = text;
  const bool found = ctx.engine.FindKeyAtLeast(ctx.MarkFile, n, k);
  return forwardFrom(ctx, found, k, card);
}

}  // namespace plattero::cards
