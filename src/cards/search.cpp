#include "cards/search.h"

#include <array>
#include <string>

#include "cards/card_commands.h"
#include "cards/card_form.h"
#include "cards/marks.h"
#include "cards/word_scan.h"
#include "shell/app_context.h"
#include "shell/progress_line.h"
#include "toolkit/console.h"

namespace plattero::cards {

namespace {

using shell::SearchMode;
using shell::SearchTarget;
using storage::CardRecord;
using storage::RecordNumber;

constexpr std::size_t kWordLength = 35;
constexpr std::size_t kKeyInputLength = 58;
constexpr std::uint8_t kFoundAttr = toolkit::makeAttr(15, 0);
constexpr const char* kExactLine = "Geben Sie den gesuchten MatchCode ein!";
constexpr const char* kExactPrompt = "MatchCode";
constexpr const char* kNoSuchKey = "MatchCode nicht vorhanden!";
constexpr const char* kWordLine = "Bitte geben Sie das Suchwort ein!";
constexpr const char* kGoOnChoices = "Weitersuchen/Abbrechen/";
constexpr int kGoOn = 1;  // "Weitersuchen"

const char* promptOf(SearchTarget target) {
  switch (target) {
    case SearchTarget::MatchCode:
      return "Suchwort im MatchCode";
    case SearchTarget::TitleArtist:
      return "Suchwort in Interpret/Titel/Firma/Quelle:";
    case SearchTarget::TitleDirectory:
      return "Suchwort im Titelverzeichnis:";
  }
  return "";
}

const char* endMessageOf(SearchTarget target) {
  return target == SearchTarget::MatchCode ? "Es wurden keine (weiteren) Karten gefunden!"
                                           : "Keine (weiteren) Karten gefunden!";
}

constexpr char upper(char c) { return foldLetter(c); }

std::string folded(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper(c);
  return result;
}

// findWord for a word already folded; the texts of a card are at most 255
// characters, so they are folded into a buffer on the stack.
std::size_t findFolded(std::string_view text, std::string_view word) {
  if (text.empty()) return 0;
  if (word.empty()) return 1;
  if (word.size() > text.size()) return 0;
  std::array<char, 256> buffer;
  std::string longText;
  char* out = buffer.data();
  if (text.size() > buffer.size()) {
    longText.resize(text.size());
    out = longText.data();
  }
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = upper(text[i]);
  const std::size_t at = std::string_view(out, text.size()).find(word);
  return at == std::string_view::npos ? 0 : at + 1;
}

// Where a word was found: the searched text, the position in it, and the
// card-area column and row of the text's first character.
struct Hit {
  std::string_view text;
  std::size_t position = 0;
  int col = 0;
  int row = 0;
};

// Tests the searched texts of the kind in their order; true at the first
// that holds the word.
bool testCard(const CardRecord& card, SearchTarget target, std::string_view word, Hit& hit) {
  const auto tryText = [&](std::string_view text, int colBefore, int row) {
    const std::size_t at = findFolded(text, word);
    if (at == 0) return false;
    hit = Hit{text, at, colBefore + static_cast<int>(at), row};
    return true;
  };
  switch (target) {
    case SearchTarget::MatchCode:
      return tryText(card.matchCode.view(), 15, 1);
    case SearchTarget::TitleArtist:
      return tryText(card.artist.view(), 14, 3) || tryText(card.title.view(), 14, 4) ||
             tryText(card.labelSource.view(), 14, 5);
    case SearchTarget::TitleDirectory:
      for (int i = 1; i <= storage::kTitleLines; ++i) {
        const auto line = static_cast<std::size_t>(i - 1);
        if (tryText(card.titleListLeft[line].view(), 1, i + 10)) return true;
        if (tryText(card.titleListRight[line].view(), 39, i + 10)) return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::string& SearchWords::of(SearchTarget target) {
  switch (target) {
    case SearchTarget::MatchCode:
      return MatchCodeSearchWord;
    case SearchTarget::TitleArtist:
      return TextSearchWord;
    case SearchTarget::TitleDirectory:
      break;
  }
  return DirectorySearchWord;
}

std::size_t findWord(std::string_view text, std::string_view word) {
  return findFolded(text, folded(word));
}

void findExactMatchCode(shell::AppContext& ctx, CardForm& form) {
  CardRecord& current = ctx.state.CurrentCard;
  const CardRecord before = current;
  current.matchCode.clear();
  ctx.dialogs.messageLine.show(kExactLine);
  const std::string typed =
      ctx.dialogs.inputBox.ask(kExactPrompt, std::string(kKeyInputLength, 'X'), "");
  if (ctx.dialogs.inputBox.escaped()) {
    current = before;
    return;
  }
  current.matchCode.assign(typed);
  std::string key = current.matchCode.str();
  if (!ctx.engine.FindCard(ctx.WorkCardFile, current, key, true)) {
    current = before;
    rereadCurrentCard(ctx);
    ctx.dialogs.messageBox.showWithOk(kNoSuchKey);
  }
  form.showCurrentCard(ctx);
}

void searchCards(shell::AppContext& ctx, CardForm& form, SearchWords& words, SearchTarget target,
                 SearchMode mode) {
  toolkit::Console& console = ctx.console;
  CardRecord& current = ctx.state.CurrentCard;
  CardRecord back = current;  // the card to come back to
  current.matchCode.clear();
  ctx.engine.RewindCards(ctx.WorkCardFile);

  console.showCursor(true);
  ctx.dialogs.messageLine.show(kWordLine);
  std::string& word = words.of(target);
  const std::string typed =
      ctx.dialogs.inputBox.ask(promptOf(target), std::string(kWordLength, 'X'), word);
  const bool noSearch = ctx.dialogs.inputBox.escaped();
  if (!noSearch) word = typed;
  console.showCursor(false);
  console.setOutputWindow(kCardArea);

  shell::ProgressLine progress(ctx.dialogs.messageLine, console);
  progress.start(static_cast<std::uint32_t>(ctx.engine.LiveRecordCount(ctx.WorkCardFile.data)));
  if (!noSearch) {
    const std::string foldedWord = folded(word);
    bool goOn = true;
    bool escapePressed = false;
    WordScan scan(ctx.engine, ctx.WorkCardFile, target, word);
    std::string key;  // the key variable of the steps
    Hit hit;
    while (goOn) {
      // Typed keys are looked at whenever the screen goes out (every 40 ms):
      // Escape ends the pass after this card, other keys are dropped.
      if (progress.step()) {
        while (const auto typedKey = console.pollKey()) {
          if (*typedKey == toolkit::keys::kEscape) {
            goOn = false;
            escapePressed = true;
          }
        }
      }
      // A card is read only when its texts hold the word.
      const WordScan::Step step = scan.next(current, key);
      if (step == WordScan::Step::End) {
        if (mode == SearchMode::Search && !escapePressed) {
          ctx.dialogs.messageLine.show("");
          ctx.dialogs.messageBox.showWithOk(endMessageOf(target));
        }
        break;
      }
      if (step == WordScan::Step::Other || !testCard(current, target, foldedWord, hit)) continue;
      if (mode == SearchMode::Mark) {
        // Only the disk-space guard refuses to mark a stored card that is
        // not marked: then the pass ends with its one warning.
        if (!IsMarked(ctx, current) && !MarkCard(ctx, current)) goOn = false;
        continue;
      }
      form.showCurrentCard(ctx);
      back = current;
      console.setOutputWindow(kCardArea);
      console.writeAt(hit.col, hit.row, hit.text.substr(hit.position - 1, word.size()), kFoundAttr);
      shell::SearchChoiceBar& choice = ctx.dialogs.searchChoiceBar;
      choice.setChoices(kGoOnChoices);
      if (choice.ask() != kGoOn) goOn = false;
    }
  }

  current = back;
  std::string key = back.matchCode.str();
  ctx.engine.FindCard(ctx.WorkCardFile, current, key, false);
  if (mode == SearchMode::Search)
    form.showCurrentCard(ctx);
  else
    form.showMarkField(ctx);
}

}  // namespace plattero::cards
