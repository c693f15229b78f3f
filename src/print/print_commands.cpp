// The print layer's command slots.
#include "print/driver_editor.h"
#include "print/print_jobs.h"
#include "print/print_module.h"
#include "shell/app_context.h"

namespace plattero::print {

// Every slot captures the shared pointer by value, so the module lives on as long as a slot or the
// returned pointer holds it; a reference to the local would dangle after the return. The slots
// ignore the context they are called with and work through the module, which was built on `ctx`.
// Registering again on the same context points these slots at a new module.
std::shared_ptr<PrintModule> registerPrintCommands(shell::AppContext& ctx) {
  auto module = std::make_shared<PrintModule>(ctx);
  shell::Commands& c = ctx.commands;
  c.printerReady = [module](shell::AppContext&) { return module->PrinterReady(); };
  c.clearPrintCancel = [module](shell::AppContext&) { module->ClearPrintCancel(); };
  c.printCurrentCard = [module](shell::AppContext&) { PrintCurrentCard(*module); };
  c.printCards = [module](shell::AppContext&, shell::CardSet set) { PrintCards(*module, set); };
  c.printCardList = [module](shell::AppContext&, shell::CardSet set) {
    PrintCardList(*module, set);
  };
  c.loadPrinterDriver = [module](shell::AppContext&, const std::string& name) {
    return module->LoadPrinterDriver(name);
  };
  c.printerDriverName = [module](shell::AppContext&) { return module->PrinterDriverName(); };
  c.selectPrinterDriver = [module](shell::AppContext&) { SelectPrinterDriver(*module); };
  // The profile's driver name is passed but not needed: the editor starts
  // from the active driver.
  c.editPrinterDriver = [module](shell::AppContext&, const std::string&) {
    EditPrinterDriver(*module);
  };
  return module;
}

}  // namespace plattero::print
