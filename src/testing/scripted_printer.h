// For tests: a Printer that records the jobs it was given and prints nothing.
#pragma once

#include <vector>

#include "shell/printer.h"

namespace wrenlow::testing {

class ScriptedPrinter : public Printer {
 public:
  Status Print(const PrintJob& job) override;
  std::vector<PrintJob> jobs;
};

}  // namespace wrenlow::testing
