// Plugs the record editor's windows into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers with `r`:
//   "frmAddEdit"    WindowArgs.id = the person to edit (edited_id()), .page = the page to show first (1..6, 0
//   = 1) "frmSort"       .id = the person whose list is ordered, .text = "S" (partners) or "C" (children)
//   "frmAddParents" .id = the child
// and the procedure "AddParents" (the Add Parents gate, taking the child's ID_NUM; it uses r.app()).
void RegisterEditorWindows(WindowRegistry& r);

}  // namespace wrenlow
