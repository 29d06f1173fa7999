// Plugs the full search window and quick find into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers with `r`:
//   "frmSearch"  the full search window (its WindowArgs are not read);
//   "QuickFind"  a procedure (its argument is not read): runs the modal quick-find dialog frmLookUp and,
//                when it closes, leaves quick find's result in app.current.id (and the number found in
//                app.current.number); nothing when no tables are open.
void RegisterSearchWindows(WindowRegistry& r);

}  // namespace wrenlow
