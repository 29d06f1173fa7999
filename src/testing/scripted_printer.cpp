#include "testing/scripted_printer.h"

namespace wrenlow::testing {

Status ScriptedPrinter::Print(const PrintJob& job) {
  jobs.push_back(job);
  return Status::OK();
}

}  // namespace wrenlow::testing
