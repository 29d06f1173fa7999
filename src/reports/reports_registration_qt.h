// Plugs the printouts and exports into the program: the File > Print procedures ("PrintFamily",
// "FamilyToText", "FamilyToHtml", "PrintHistory", "HistoryToHtml", "PrintMisc", "MiscToHtml",
// "PrintOutline"), each taking the current person's identifier, and the real Printer.
#pragma once

#include <memory>

namespace wrenlow {

struct AppState;
class Printer;
class WindowRegistry;

// Registers the procedures with `r`; they read the current values and services of r.app() when they run.
void RegisterReportsWindows(WindowRegistry& r);

// The real printer for the program, using the message boxes, link opener and printer set-up of `app`.
std::unique_ptr<Printer> MakeSystemPrinter(AppState& app);

}  // namespace wrenlow
