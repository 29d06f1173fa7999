// How long the search and tree windows take to show a large result, on Qt's offscreen platform (set here
// unless QT_QPA_PLATFORM is already set). Each is measured from the user's action until the first paint of
// the grid or tree that shows the result.
//
// BM_TreeViewShown: opening the tree view on a person with 100,000 descendants (benchui-descendants-100000):
//   the window made (the tree built into its model), shown, and the tree painted.
// BM_SearchEveryPersonShown: on the 1,000,000-person tree (benchui-pages-1000000), the last name "%" searched
//   in an open search window, and the grid painted with its first rows; then the grid scrolled to the end
//   and painted again ("scroll_ms"). The first search also makes the name order ("first_ms"); "last_ms" is
//   the last search's time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

#include <cstdint>
#include <memory>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "search/search_window.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"
#include "testing/scripted_prompter.h"
#include "views/tree_view_window.h"

using wrenlow::Database;

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "window_show_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// Notes the first paint of a widget after Arm.
class PaintWatch : public QObject {
 public:
  void Arm(QWidget* w) {
    painted_ = false;
    w->installEventFilter(this);
  }
  bool painted() const { return painted_; }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted_ = true;
    return false;
  }

 private:
  bool painted_ = false;
};

void WaitPainted(const PaintWatch& watch) {
  QElapsedTimer guard;
  guard.start();
  while (!watch.painted() && guard.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Session {
  std::unique_ptr<Database> db;
  wrenlow::testing::ScriptedPrompter prompter;
  wrenlow::AppState app;
  std::unique_ptr<wrenlow::WindowRegistry> windows;
  int64_t base = 0;
  explicit Session(const std::filesystem::path& dir) {
    db = wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadOnly);
    app.db = db.get();
    app.prompter = &prompter;
    windows = std::make_unique<wrenlow::WindowRegistry>(&app);
    app.windows = windows.get();
  }
};

void BM_TreeViewShown(benchmark::State& state) {
  App();
  int64_t base = 0;
  Session s(wrenlow::bench::DescendantsTree(&base));
  PaintWatch watch;
  for (auto _ : state) {
    auto* w = new wrenlow::TreeViewWindow(s.app, base);
    watch.Arm(w->findChild<QTreeView*>("oTree")->viewport());
    w->show();
    WaitPainted(watch);
    state.PauseTiming();
    delete w;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TreeViewShown)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchEveryPersonShown(benchmark::State& state) {
  App();
  int64_t family = 0;
  Session s(wrenlow::bench::PagesTree(1000000, &family));
  auto* w = new wrenlow::SearchWindow(s.app);
  w->show();
  QApplication::processEvents();
  QTableView* grid = w->findChild<QTableView*>("Grid1");
  PaintWatch watch;
  double scroll_ms = 0, first_ms = 0, last_ms = 0;
  for (auto _ : state) {
    QElapsedTimer shown;
    shown.start();
    w->findChild<QLineEdit*>("txtLNAME")->setText("%");
    watch.Arm(grid->viewport());
    w->Search();
    WaitPainted(watch);
    state.PauseTiming();
    last_ms = static_cast<double>(shown.nsecsElapsed()) / 1e6;
    if (first_ms == 0) first_ms = last_ms;
    QElapsedTimer t;
    t.start();
    watch.Arm(grid->viewport());
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    WaitPainted(watch);
    scroll_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    grid->scrollToTop();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rows"] = w->findChild<QTableView*>("Grid1")->model()->rowCount();
  state.counters["scroll_ms"] = scroll_ms;
  state.counters["first_ms"] = first_ms;  // the first search makes the window's name order
  state.counters["last_ms"] = last_ms;
  delete w;
}
BENCHMARK(BM_SearchEveryPersonShown)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
