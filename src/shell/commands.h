// Commands: the registry through which the shell reaches the commands of
// the card, print, editor and profile layers.
//
// The shell (menu dispatch, CommandHook, start-up and shut-down) never calls
// a later layer directly: it calls the members of the Commands object held
// by the AppContext. Every member starts as a no-op (or the neutral answer),
// so a command that is not built yet does nothing, silently. The layers that
// provide commands assign their functions at start-up (and tests assign
// fakes). The registry holds no state of its own.
#pragma once

#include <functional>
#include <string>

#include "toolkit/mouse.h"

namespace plattero::shell {

struct AppContext;

// Which text a word search looks in.
enum class SearchTarget {
  MatchCode,       // the MatchCode
  TitleArtist,     // artist, title and label/source
  TitleDirectory,  // the title directory
};

// Whether a word search shows the cards it finds or marks them.
enum class SearchMode { Search, Mark };

// Which cards a list or a print job covers.
enum class CardSet { All, Marked };

struct Commands {
  using Command = std::function<void(AppContext&)>;

  // --- Card form and card commands (cards layer) ---------------------------
  Command drawCardForm;       // opens the card form window with CurrentCard
  Command closeCardForm;      // closes the card form window (shut-down)
  Command showCurrentCard;    // shows CurrentCard in full in the form
  Command showMarkField;      // redraws the mark field of CurrentCard
  Command firstCardPrompt;    // an empty card file asks for its first card
  Command editCard;
  // A double click on the card form: edits CurrentCard from the field under
  // the click; false when no such field is there (nothing done).
  std::function<bool(AppContext&, const toolkit::MouseEvent&)> editCardAt;
  Command newCard;
  Command deleteCurrentCard;  // deletes without asking
  Command restoreCard;
  Command duplicateCard;
  Command changeMatchCode;

  // --- Browsing, lists, searching ------------------------------------------
  Command showNextCard;
  Command showPreviousCard;
  Command showFirstCard;      // positions only; the dispatcher shows the card
  Command showLastCard;       // positions only; the dispatcher shows the card
  std::function<void(AppContext&, CardSet)> cardList;
  Command findExactMatchCode;
  std::function<void(AppContext&, SearchTarget, SearchMode)> searchCards;

  // --- Marking ---------------------------------------------------------------
  Command markCurrent;        // MarkCard on CurrentCard
  Command unmarkCurrent;      // UnmarkCard on CurrentCard
  Command unmarkAll;
  Command nextMarkedCard;
  Command previousMarkedCard;
  Command deleteMarkedCards;

  // --- Card file management ------------------------------------------------
  Command selectCardFile;
  Command newCardFile;
  Command showDirectory;
  Command deleteCardFile;
  Command renameCardFile;
  Command mergeCardFile;
  Command writeCardToFile;
  Command writeMarkedToFile;
  Command fileDebugger;       // checks and repairs the card index ("~" in a list)

  // --- Printing --------------------------------------------------------------
  // True when the printer is ready (it may ask the user); false: the print
  // command does not run.
  std::function<bool(AppContext&)> printerReady;
  Command printCurrentCard;
  std::function<void(AppContext&, CardSet)> printCardList;
  std::function<void(AppContext&, CardSet)> printCards;
  Command clearPrintCancel;
  // Loads the named printer driver; false when it could not be loaded.
  std::function<bool(AppContext&, const std::string&)> loadPrinterDriver;
  // The base name of the active printer driver (empty: the built-in one),
  // for the Setup entry "Drucker" and the profile.
  std::function<std::string(AppContext&)> printerDriverName;
  Command selectPrinterDriver;  // Setup "Drucker": pick a driver file
  // Setup "Steuercodes": edit the named driver's control codes and table.
  std::function<void(AppContext&, const std::string&)> editPrinterDriver;

  // --- Profile, setup, help, calendar ------------------------------------------
  Command readProfile;        // reads PLATTERO.PRO into the settings
  Command writeProfile;       // writes the settings to PLATTERO.PRO
  // Runs one item (1 to 14) of the Setup menu (the default runs item 14,
  // "Info": the about box, then the information box).
  std::function<void(AppContext&, int)> setupCommand;
  // Shows the help topic of a menu and item (item 0: the menu title).
  std::function<void(AppContext&, int, int)> showHelp;
  Command calendar;           // the pop-up month calendar

  // Every member set to its no-op or neutral answer.
  Commands();
};

}  // namespace plattero::shell
