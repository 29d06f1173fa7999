// Plugs the GEDCOM commands and the import report into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers with `r`:
//   "frmImportReport"  WindowArgs.text = the report's text (gedcom::ImportReportWindowText)
// and sets the procedures (their argument is not used):
//   "ExportGedcom"     File > Utilities > Export GEDCOM...
//   "ImportGedcom"     File > Utilities > Import GEDCOM...
void RegisterGedcomWindows(WindowRegistry& r);

}  // namespace wrenlow
