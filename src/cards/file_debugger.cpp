#include "cards/file_debugger.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "cards/card_file_check.h"
#include "cards/card_file_management.h"
#include "shell/app_context.h"
#include "shell/progress_line.h"
#include "shell/work_card_file.h"
#include "toolkit/console.h"

namespace plattero::cards {
namespace {

using storage::CardRecord;
using storage::RecordNumber;

constexpr const char* kTitle = "Check File - Plattero 1.00 File Debugger";
constexpr const char* kConfirm = "Wollen Sie die Datei wirklich debuggen?";
constexpr const char* kKeyPass = "Pr\x81" "fe: MatchCode";
constexpr const char* kRecordPass = "Pr\x81" "fe: Datens\x84tze";
constexpr const char* kBrokenKey = "Datensatz zu MatchCode nicht vorhanden!";
constexpr const char* kRemoveKey = "Soll der MatchCode entfernt werden?";
constexpr const char* kLooseRecord = "Datensatz ohne passenden MatchCode!";
constexpr const char* kWhatToDo = "Was soll mit dem Datensatz geschehen?";
constexpr const char* kChoices = "L\x94schen/Eintragen/Beibehalten/Alle Eintragen/";
constexpr const char* kDone = "File-Debuggin' beendet";

// Answers of the choice box.
enum Answer { kFree = 1, kEnter = 2, kKeep = 3, kEnterAll = 4 };

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// The question box of the record pass: a yes/no prompt's kind of window,
// colours and shadow, with the four answers.
class ChoiceBox : public shell::TextWindow {
 public:
  explicit ChoiceBox(shell::AppContext& ctx) : TextWindow(ctx.console) {
    window_.setChoices(kChoices);
    setColours(ctx.settings.messages);
    setShadow(ctx.settings.shadow);
  }
  // Asks with the lines set before; 1 to 4, or 0 for Escape.
  int ask() { return window_.ask(); }
};

// Sets the lines of a window: a headline, the MatchCode in quotes, an empty
// line and the question.
void setQuestion(shell::TextWindow& window, const char* headline, const std::string& key, const char* question) {
  window.setLine(0, headline);
  window.setLine(1, inQuotes(key));
  window.setLine(2, " ");
  window.setLine(3, question);
}

// One run of the debugger: what the passes share.
class DebugRun {
 public:
  explicit DebugRun(shell::AppContext& ctx)
      : ctx_(ctx),
        engine_(ctx.engine),
        cards_(ctx.WorkCardFile),
        free_(ctx.engine, ctx.WorkCardFile.data),
        progress_(ctx.dialogs.messageLine, ctx.console, false),  // the passes read no key
        choice_(ctx) {}

  void keyPass();
  void recordPass();
  // After the passes: the changes on disk, the marks counted again.
  void finish();

 private:
  // True when the card file may be changed now: before the first change
  // it is copied to its backup names; when the copy fails, nothing is
  // changed in this run.
  bool mayChange();
  // Takes the key out of the mark file when it is there and, with a record
  // number, only when its mark names that record.
  void dropMark(const std::string& key, std::optional<RecordNumber> record);

  shell::AppContext& ctx_;
  storage::Engine& engine_;
  storage::CardFile& cards_;
  FreeRecords free_;
  shell::ProgressLine progress_;
  ChoiceBox choice_;
  bool asked_ = false;    // the backup was tried
  bool allowed_ = false;  // changes may be made
  bool changed_ = false;  // something was changed
  bool all_ = false;      // "Alle Eintragen" was answered
};

bool DebugRun::mayChange() {
  if (!asked_) {
    asked_ = true;
    allowed_ = backupWorkCardFile(ctx_) != BackupOutcome::Failed;
  }
  if (allowed_) changed_ = true;
  return allowed_;
}

void DebugRun::dropMark(const std::string& key, std::optional<RecordNumber> record) {
  if (!ctx_.MarkFile.isOpen()) return;
  std::string k = key;
  RecordNumber marked = 0;
  if (!engine_.FindExactKey(ctx_.MarkFile, marked, k)) return;
  if (record && marked != *record) return;
  k = key;
  engine_.RemoveKey(ctx_.MarkFile, marked, k);
}

void DebugRun::keyPass() {
  shell::InfoWindow& info = ctx_.dialogs.infoWindow;
  shell::YesNoPrompt& prompt = ctx_.dialogs.yesNoPrompt;
  CardRecord& current = ctx_.state.CurrentCard;
  info.show(kKeyPass);
  engine_.RewindCursor(cards_.index);
  progress_.start(static_cast<std::uint32_t>(std::max(engine_.LiveRecordCount(cards_.data), 0)));
  CardRecord record{};
  for (;;) {
    progress_.step();
    RecordNumber n = 0;
    std::string key = current.matchCode.str();
    if (!engine_.StepNext(cards_.index, n, key)) break;
    current.matchCode.assign(key);
    record = current;
    if (checkKey(engine_, cards_, free_, n, key, record) == KeyFault::None) continue;
    setQuestion(prompt, kBrokenKey, key, kRemoveKey);
    if (prompt.ask() != 1 || !mayChange()) continue;
    std::string removed = key;
    RecordNumber removedRecord = 0;
    engine_.RemoveKey(cards_.index, removedRecord, removed);
    // No card is reached by this key any more: a mark of it names nothing.
    dropMark(key, std::nullopt);
    // Removing reset the cursor. Looking the removed key up leaves it on
    // the key before (or reset before the first), so the pass goes on with
    // the key after it and asks nothing twice.
    std::string probe = key;
    RecordNumber ignored = 0;
    engine_.FindExactKey(cards_.index, ignored, probe);
  }
  info.close();
}

void DebugRun::recordPass() {
  shell::InfoWindow& info = ctx_.dialogs.infoWindow;
  CardRecord& current = ctx_.state.CurrentCard;
  info.show(kRecordPass);
  const RecordNumber slots = engine_.SlotCount(cards_.data);
  progress_.start(static_cast<std::uint32_t>(std::max(engine_.LiveRecordCount(cards_.data), 0)));
  // One step per record after the header: the last one shows 100 %.
  progress_.setTotal(static_cast<std::uint32_t>(std::max(slots - 1, 0)));
  for (RecordNumber i = 1; i < slots; ++i) {
    progress_.step();
    if (checkRecord(engine_, cards_, free_, i, current) != RecordState::WithoutKey) continue;
    const std::string key = current.matchCode.str();
    int answer = kEnter;
    if (!all_) {
      setQuestion(choice_, kLooseRecord, key, kWhatToDo);
      answer = choice_.ask();  // Escape keeps the record as it is
    }
    if (answer == kEnterAll) all_ = true;
    if (answer == kFree) {
      if (!mayChange()) continue;
      engine_.FreeRecord(cards_.data, i);
      free_.add(i);
      dropMark(key, i);
    } else if (answer == kEnter || answer == kEnterAll) {
      if (!mayChange()) continue;
      // Refused without a word when another record holds the key.
      std::string k = key;
      engine_.InsertKey(cards_.index, i, k);
    }
  }
  info.close();
}

void DebugRun::finish() {
  if (!changed_) return;
  shell::FlushWorkCardFile(ctx_);
  shell::CountMarks(ctx_);
}

// Reads the card of `key` into `card` without trusting the key: a record
// number outside the data file reads nothing. The card index stands on the
// key afterwards.
bool readByKey(shell::AppContext& ctx, std::string key, CardRecord& card) {
  RecordNumber n = 0;
  if (!ctx.engine.FindExactKey(ctx.WorkCardFile.index, n, key)) return false;
  if (n < 1 || n >= ctx.engine.SlotCount(ctx.WorkCardFile.data)) return false;
  ctx.engine.ReadRecord(ctx.WorkCardFile.data, n, &card);
  return true;
}

// CurrentCard after the passes: the card of before, read again; when its
// key is gone, the first card whose key leads to a record; an emptied card
// file asks for a first card.
void showCardAgain(shell::AppContext& ctx, const CardRecord& saved) {
  CardRecord& current = ctx.state.CurrentCard;
  current = saved;
  if (!readByKey(ctx, saved.matchCode.str(), current)) {
    storage::Engine& engine = ctx.engine;
    engine.RewindCursor(ctx.WorkCardFile.index);
    RecordNumber n = 0;
    std::string key;
    bool anyKey = false;
    while (engine.StepNext(ctx.WorkCardFile.index, n, key)) {
      anyKey = true;
      if (n >= 1 && n < engine.SlotCount(ctx.WorkCardFile.data)) {
        readByKey(ctx, key, current);
        break;
      }
    }
    if (!anyKey) ctx.commands.firstCardPrompt(ctx);
  }
  ctx.commands.showCurrentCard(ctx);
}

}  // namespace

std::array<toolkit::Key, 3> debugAccessSequence(const char* setting) {
  const char* keysText = kDefaultDebugKeys;
  if (setting != nullptr && std::strlen(setting) == 3) {
    bool printable = true;
    for (int i = 0; i < 3; ++i) {
      const auto c = static_cast<unsigned char>(setting[i]);
      printable = printable && c >= 32 && c <= 126;
    }
    if (printable) keysText = setting;
  }
  std::array<toolkit::Key, 3> sequence{};
  for (int i = 0; i < 3; ++i)
    sequence[static_cast<std::size_t>(i)] = toolkit::Key::ch(static_cast<std::uint8_t>(keysText[i]));
  return sequence;
}

void RunFileDebugger(shell::AppContext& ctx) {
  if (!ctx.WorkCardFile.index.isOpen()) return;
  for (const toolkit::Key& expected : debugAccessSequence(std::getenv("PLATTERO_DEBUGKEYS")))
    if (ctx.console.readKey() != expected) return;

  shell::ShellState& st = ctx.state;
  const CardRecord saved = st.CurrentCard;
  storage::clearCard(st.CurrentCard);
  shell::YesNoPrompt& prompt = ctx.dialogs.yesNoPrompt;
  prompt.setLine(0, kTitle);
  prompt.setLine(1, " ");
  prompt.setLine(2, kConfirm);
  if (prompt.ask() != 1) {
    st.CurrentCard = saved;
    return;
  }

  {
    DebugRun run(ctx);
    run.keyPass();
    run.recordPass();
    run.finish();
  }  // the choice box goes with the run
  ctx.dialogs.messageBox.showWithOk(kDone);
  showCardAgain(ctx, saved);
}

}  // namespace plattero::cards
