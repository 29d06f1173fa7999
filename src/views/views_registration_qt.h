// Plugs the pedigree views, the descendancy tree and the HTML chart into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers the view windows and their procedures with `r`.
void RegisterViewsWindows(WindowRegistry& r);

}  // namespace wrenlow
