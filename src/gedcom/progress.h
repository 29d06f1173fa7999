// How a long import or export tells its caller how far it has come, and learns that it is to stop.
#pragma once

#include <functional>

#include "data/status.h"

namespace wrenlow::gedcom {

// Called on the thread that runs the import or export, between its steps and every few thousand records,
// with the share of the work done so far in thousandths (0 to 1000, never going back). Returning false
// stops the call: it removes what it made and fails with Status::Cancelled. Empty: the call runs to its
// end.
using Progress = std::function<bool(int done_thousandths)>;

// Reports `done_thousandths` to `progress` (when set); Cancelled when it answers to stop.
inline Status ReportProgress(const Progress& progress, int done_thousandths) {
  if (progress && !progress(done_thousandths)) return Status::Cancelled("stopped at the user's request");
  return Status::OK();
}

}  // namespace wrenlow::gedcom
