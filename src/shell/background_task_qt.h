// Runs a long task (the GEDCOM import and export) off the windows' thread, so that the windows keep
// painting, with a progress dialog and its Cancel once the task takes longer than a moment.
//
//   Status s = RunInBackground(main_window, "Export GEDCOM", "Exporting ...",
//                              [&](const TaskProgress& progress) { return Export(..., progress); });
//
// While the task runs, this thread goes on handling window events, but input meant for any window other
// than the progress dialog (keys, mouse buttons, closing) is dropped: nothing the user does can change
// the family tree or start other work meanwhile. The progress dialog (Qt's QProgressDialog, object name
// "dlgProgress") shows, window-modal over `owner`, once the task has run kShowProgressAfterMs.
#pragma once

#include <QString>

#include <functional>

#include "data/status.h"

class QWidget;

namespace wrenlow {

// Told the share of the task done so far, in thousandths (0 to 1000); answers false once the user has
// cancelled. Called on the task's thread.
using TaskProgress = std::function<bool(int done_thousandths)>;

inline constexpr int kShowProgressAfterMs = 333;

// Runs `task` on a thread of its own and returns its Status once it has ended. Cancel (the button,
// Escape or the dialog's close box) makes `progress` answer false; the task is expected to stop then,
// undo what it made and return (typically Status::Cancelled), and the call waits for it.
Status RunInBackground(QWidget* owner, const QString& title, const QString& label,
                       const std::function<Status(const TaskProgress& progress)>& task);

}  // namespace wrenlow
