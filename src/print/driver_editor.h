// The two Setup commands that act on printer drivers: "Drucker" picks a
// driver file, "Steuercodes" creates or changes a driver in four steps (the
// general data in the setup mask, the control codes of the 21 functions,
// the character translation table, and whether to save). Both work on the
// print module's active driver and leave the output channel freshly opened
// on its target.
#pragma once

namespace plattero::print {

class PrintModule;

// "Drucker": the file picker over *.PRN of the current folder; the chosen
// driver is loaded. Escape, or a file that cannot be loaded, makes the
// default driver (plain text to LPT1) active, and a message says so.
void SelectPrinterDriver(PrintModule& print);

// "Steuercodes": the setup mask (the name first: Escape, Up or an empty name
// end the command without any change; a name with a driver file loads it,
// else the active driver goes on under the new name), then the other four
// values, the control-code screen, the translation-table screen and the
// question whether to save ("Nein" loads the file's contents back).
void EditPrinterDriver(PrintModule& print);

// The control-code screen alone (the editor's third step), on the active
// driver.
void EditControlCodes(PrintModule& print);

// The translation-table screen alone (the editor's fourth step); its window
// stays open for the question that follows. Returns with the window open;
// the caller closes it.
void EditTranslationTable(PrintModule& print);

}  // namespace plattero::print
