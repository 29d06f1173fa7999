// Plugs the full search window into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers frmSearch with `r`.
void RegisterSearchWindows(WindowRegistry& r);

}  // namespace wrenlow
