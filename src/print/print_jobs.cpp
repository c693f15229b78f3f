#include "print/print_jobs.h"

#include <algorithm>
#include <optional>

#include "cards/card_commands.h"
#include "cards/card_form.h"
#include "cards/marked_cards.h"
#include "print/print_module.h"
#include "shell/app_context.h"
#include "toolkit/console.h"

namespace plattero::print {
namespace {

using storage::CardRecord;

constexpr int kListColumn = 39;      // characters of artist and of title in the list
constexpr int kListBlankLines = 3;   // blank lines at the top and the foot of a page
constexpr int kListHeaderLines = 5;  // the top blank lines, header and rule
constexpr int kShortPaper = 10;      // paper lengths up to this get no pages
constexpr int kImageRows = 19;       // screen rows of a card image
constexpr int kImageColumns = 74;

// Steps through all cards or the marked cards in MatchCode order. Each step
// finds the card after the one it reached last by its key, so whatever the
// job does between two steps with the index cursors does not matter.
class CardSequence {
 public:
  CardSequence(shell::AppContext& ctx, shell::CardSet set) : ctx_(ctx), set_(set) {}

  // The next card into `card`; false at the end.
  bool next(CardRecord& card) {
    storage::Engine& engine = ctx_.engine;
    if (!ctx_.WorkCardFile.index.isOpen()) return false;
    if (set_ == shell::CardSet::All) {
      position(ctx_.WorkCardFile.index);
      std::string key;
      if (!engine.NextCard(ctx_.WorkCardFile, card, key)) return false;
      last_ = key;
      return true;
    }
    if (!ctx_.MarkFile.isOpen()) return false;
    const bool found =
        last_ ? cards::markedCardAfter(ctx_, *last_, card) : cards::firstMarkedCard(ctx_, card);
    if (found) last_ = card.matchCode.str();
    return found;
  }

 private:
  // Puts the card index cursor on the key reached last (before the first
  // key at the start).
  void position(storage::KeyIndex& index) {
    if (!last_) {
      ctx_.engine.RewindCursor(index);
      return;
    }
    // Found or not, the cursor then stands where the next step reaches the
    // first key after it.
    storage::RecordNumber number = 0;
    std::string key = *last_;
    ctx_.engine.FindExactKey(index, number, key);
  }

  shell::AppContext& ctx_;
  shell::CardSet set_;
  std::optional<std::string> last_;  // the key reached last; none before the first step
};

// Puts the saved card back as CurrentCard, read again from the card file.
void restoreCurrentCard(shell::AppContext& ctx, const CardRecord& saved) {
  ctx.state.CurrentCard = saved;
  cards::rereadCurrentCard(ctx);
}

std::string fitted(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

}  // namespace

std::string listRule() { return std::string(kListColumn, '-') + " " + std::string(45, '-'); }

std::string listLine(const CardRecord& card) {
  return fitted(card.artist.view(), kListColumn) + " " + fitted(card.title.view(), kListColumn);
}

void PrintCardImage(PrintModule& print) {
  if (print.PrinterReady()) print.writeDirect(print.ControlSequence(kFunctionEliteOn));
  print.PrintScreenRows(1, 1, kImageColumns, kImageRows);
  if (print.PrinterReady()) print.writeDirect(print.ControlSequence(kFunctionEliteOff));
  // One empty line for each row number from 19 up to the card size: a card
  // takes card size + 1 lines, and a card size below 19 adds none.
  const int emptyLines = std::max(0, print.context().settings.cardSize - (kImageRows - 1));
  for (int i = 0; i < emptyLines; ++i) print.PrintLine("");
}

void PrintCurrentCard(PrintModule& print) {
  toolkit::Console& console = print.context().console;
  const toolkit::Rect before = console.outputWindow();
  console.setOutputWindow(cards::kCardArea);
  PrintCardImage(print);
  console.setOutputWindow(before);
  print.endJob();
}

void PrintCards(PrintModule& print, shell::CardSet set) {
  shell::AppContext& ctx = print.context();
  const CardRecord saved = ctx.state.CurrentCard;
  CardSequence cards(ctx, set);
  const toolkit::Rect before = ctx.console.outputWindow();
  int n = 0;
  bool found = true;
  while (found && print.PrinterReady()) {
    CardRecord card{};
    found = cards.next(card);
    if (!found) break;
    ++n;
    ctx.dialogs.messageLine.show("Drucke Karte Nr. " + std::to_string(n));
    if (print.PrinterReady()) {
      ctx.state.CurrentCard = card;
      ctx.commands.showCurrentCard(ctx);
      ctx.console.setOutputWindow(cards::kCardArea);
      PrintCardImage(print);
    }
  }
  restoreCurrentCard(ctx, saved);
  // The form shows the card that is current again, not the last one printed.
  if (n > 0) ctx.commands.showCurrentCard(ctx);
  ctx.console.setOutputWindow(before);
  print.endJob();
}

void PrintCardList(PrintModule& print, shell::CardSet set) {
  shell::AppContext& ctx = print.context();
  print.ClearPrintCancel();
  const CardRecord saved = ctx.state.CurrentCard;
  CardSequence cards(ctx, set);
  const int paperLength = print.driver().paperLength;
  int cardCounter = 0;
  int lineCounter = 0;
  shell::InfoWindow& info = ctx.dialogs.infoWindow;
  info.setLine(0, "- Ausdruck einer Liste -");
  info.setLine(1, " ");
  info.show();

  // A blank line goes straight to the channel, without margin or driver.
  const auto blankLines = [&](int count) {
    for (int i = 0; i < count; ++i) {
      if (print.PrinterReady()) print.writeDirect(print.lineEnd());
      ++lineCounter;
    }
  };

  bool fetch = true;
  bool found = true;
  CardRecord card{};
  while (found && print.PrinterReady()) {
    const bool fetched = fetch;
    if (fetch) found = cards.next(card);
    if (found) {
      if (fetched) ++cardCounter;
      info.setLine(1, "Karte Nr.: " + std::to_string(cardCounter));
      info.show();
      if (print.PrinterReady()) {
        fetch = true;
        if (paperLength > kShortPaper) {
          if (lineCounter == 0) {
            blankLines(kListBlankLines);
            print.PrintLine(kListHeader);
            print.PrintLine(listRule());
            lineCounter = kListHeaderLines;
          }
          if (lineCounter == paperLength - kListBlankLines) {
            blankLines(kListBlankLines);
            lineCounter = 0;
            fetch = false;  // this card opens the next page
          }
        }
        if (fetch && print.PrinterReady()) {
          print.PrintLine(listLine(card));
          ++lineCounter;
        }
      }
    }
    if (const std::optional<toolkit::Key> key = ctx.console.pollKey();
        key && *key == toolkit::keys::kEscape) {
      ctx.dialogs.messageBox.showWithOk("Ausdruck vom Benutzer abgebrochen");
      break;
    }
  }
  info.close();
  restoreCurrentCard(ctx, saved);
  print.endJob();
}

}  // namespace plattero::print
