// The window hints of the program's dialogs and tool windows.
#pragma once

#include <Qt>

namespace wrenlow {

// A dialog's title bar: the caption and a close box, no minimise or maximise button. CustomizeWindowHint
// makes the desktop take these hints instead of its defaults for the window type.
inline constexpr Qt::WindowFlags kCloseBoxOnly =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace wrenlow
