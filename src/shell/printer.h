// Runs the two report layouts, the plain-text report ("rptPrint") and the pedigree page
// ("rptPedPageView"), to the current printer; where no printer is installed the real one writes a PDF in
// the working folder and opens it. The scripted one (tests) records the jobs.
#pragma once

#include <string>
#include <vector>

#include "data/status.h"

namespace wrenlow {

struct PrintJob {
  std::string layout;  // "rptPrint" or "rptPedPageView"
  std::string title;   // UTF-8, the document's name
  std::string text;    // code page 1252, lines ended by "\r" (the report text the layout places)
  std::string font;    // family name
  int size = 10;       // points
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints the job. Failure: a Status saying what went wrong; nothing half-printed is reported as done.
  virtual Status Print(const PrintJob& job) = 0;
};

class ScriptedPrinter : public Printer {
 public:
  Status Print(const PrintJob& job) override {
    jobs.push_back(job);
    return Status::OK();
  }
  std::vector<PrintJob> jobs;
};

}  // namespace wrenlow
