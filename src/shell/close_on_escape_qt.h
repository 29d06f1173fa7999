// Escape closes a window, as it closes a dialog.
#pragma once

class QWidget;

namespace wrenlow {

// From now on Escape, pressed anywhere in `window` (a top-level window), closes it as its close box does.
// A control that uses Escape itself (an open drop-down list) keeps it.
void CloseOnEscape(QWidget* window);

}  // namespace wrenlow
