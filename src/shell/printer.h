// Runs the two report layouts, the plain-text report ("rptPrint") and the pedigree page
// ("rptPedPageView"), to the job's target: the printer or the PDF file chosen in the print dialog, else the
// current printer; where no printer is installed and no file was chosen the real one writes a PDF in the
// working folder and opens it. The scripted one of the tests (src/testing) records the jobs.
#pragma once

#include <string>
#include <vector>

#include "data/status.h"
#include "shell/print_target.h"

namespace wrenlow {

// One box of the pedigree page: its place in the chart by Ahnentafel position within the page (1 = the
// base person, 2 its father, 3 its mother, ... up to 15 or 31) and its lines of text.
struct PrintBox {
  int slot = 0;
  std::vector<std::string> lines;  // code page 1252; the first line is the name
};

struct PrintJob {
  std::string layout;  // "rptPrint" or "rptPedPageView"
  std::string title;   // UTF-8, the document's name
  std::string text;    // code page 1252, lines ended by "\r" (the report text the layout places)
  std::string font;    // family name
  int size = 10;       // points
  // "rptPedPageView" only: the boxes of the chart (15 or 31 slots; a slot without a box is left empty).
  std::vector<PrintBox> boxes;
  int generations = 0;  // 4 (15 boxes) or 5 (31 boxes)
  // Where the job goes, as the print dialog chose it (the pedigree pages ask first; the reports print at
  // once on the printer set up, so theirs is empty).
  PrintTarget target;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints the job. Failure: a Status saying what went wrong; nothing half-printed is reported as done.
  // The real printer tells the user (through the Prompter) where a PDF went when it had to write one; a
  // failure it only returns, and the caller tells the user. A print dialog the user cancels prints nothing
  // and returns OK.
  virtual Status Print(const PrintJob& job) = 0;
};

}  // namespace wrenlow
