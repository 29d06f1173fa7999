#include "views/views_registration_qt.h"

#include "shell/app_state.h"
#include "shell/window_registry_qt.h"
#include "views/ped_chart_dialog.h"
#include "views/ped_page_view_window.h"
#include "views/tree_view_window.h"

namespace wrenlow {

void RegisterViewsWindows(WindowRegistry& reg) {
  WindowRegistry* r = &reg;
  // The descendancy tree.
  r->Register("frmTreeView",
              [](AppState& a, const WindowArgs& args) -> QWidget* { return new TreeViewWindow(a, args.id); });
  // The pedigree views and the HTML chart.
  r->Register("frmPedPageView", [](AppState& a, const WindowArgs& args) -> QWidget* {
    return new PedPageViewWindow(a, args.id, PedPageViewWindow::Kind::kPage);
  });
  r->Register("frmPedPageViewLg", [](AppState& a, const WindowArgs& args) -> QWidget* {
    return new PedPageViewWindow(a, args.id, PedPageViewWindow::Kind::kExpanded);
  });
  // The three views stand where the user last put them, for the rest of the run.
  for (const char* name : {"frmTreeView", "frmPedPageView", "frmPedPageViewLg"}) r->KeepPlace(name);
  r->Register("frmPedChart", [](AppState& a, const WindowArgs& args) -> QWidget* {
    return new PedChartDialog(a, args.id, args.number);
  });
  // File > Print > "Pedigree (Page View)" (Print_Tree): a new page view of the current person (the root
  // person when there is none) replaces any open one, prints, and closes.
  r->SetProc("PrintPedigree", [r](int64_t id) {
    auto* view = qobject_cast<PedPageViewWindow*>(
        r->Open("frmPedPageView", WindowArgs{id, 0, 0, {}}, WindowRegistry::Show::kHidden));
    if (!view) return;
    view->Print();
    r->Close("frmPedPageView");
  });
}

}  // namespace wrenlow
