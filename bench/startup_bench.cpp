// Time from launch to the main window shown, on generated trees of 1,000 and 100,000 persons whose
// preference row has SHOWSPLASH 0, with the windows on Qt's offscreen platform (set here unless
// QT_QPA_PLATFORM is already set).
//
// BM_StartToShown: in this process, from the start of start-up (Startup::Start, which first opens the
//   tables) until frmMain receives its Show event; "painted_ms" is until its first paint (the event loop
//   runs after Start returns) and "start_ms" until Start returns.
// BM_StartPhases: the steps of start-up done one by one the way Startup::Start does them, each timed:
//   opening the tables, the hidden long-lived windows, the hidden splash, making the main window, showing
//   it, and its first paint. Where the time goes when the whole is slow.
// BM_ProcessToShown: the program itself, from starting the process until frmMain is shown. A small probe
//   library (startup_probe.cpp, loaded with LD_PRELOAD) reports the moment of the Show event and of the
//   first paint on its standard output and then closes the main window, which ends the program normally.
// BM_ActivateMainWindow: what each later activation of the main window costs with a large family shown.
//
// The trees are cached as benchui-start-N and benchui-pages-N (see bench_tree_cache.h).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "editor/editor_registration_qt.h"
#include "mainscreen/main_window.h"
#include "shell/app_state.h"
#include "shell/splash_window.h"
#include "shell/startup_qt.h"
#include "shell/window_registry_qt.h"
#include "testing/scripted_common_dialog.h"
#include "testing/scripted_link_opener.h"
#include "testing/scripted_printer.h"
#include "testing/scripted_prompter.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using wrenlow::Database;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

fs::path StartTree(int64_t n) {
  return wrenlow::bench::CachedTree("benchui-start-" + std::to_string(n), n, [](Database& db) -> int64_t {
    wrenlow::Prefs p = db.GetPrefs();
    p.showsplash = 0;
    wrenlow::bench::DieUnless(db.UpdatePrefs(p), "updating the preference row");
    return 0;
  });
}

// Notes when the window named frmMain is first shown and first painted (any paint of it or its children).
class MainShownWatch : public QObject {
 public:
  std::optional<Clock::time_point> shown, painted;
  void Reset() {
    shown.reset();
    painted.reset();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show || e->type() == QEvent::Paint) {
      if (o->isWidgetType()) {
        QWidget* top = static_cast<QWidget*>(o)->window();
        if (top->objectName() == QLatin1String("frmMain")) {
          if (e->type() == QEvent::Show && o == top && !shown) shown = Clock::now();
          if (e->type() == QEvent::Paint && shown && !painted) painted = Clock::now();
        }
      }
    }
    return false;
  }
};

MainShownWatch* Watch() {
  static MainShownWatch* w = [] {
    auto* m = new MainShownWatch;
    qApp->installEventFilter(m);
    return m;
  }();
  return w;
}

// Runs the event loop until `done` or ten seconds have passed.
template <class Pred>
void SpinUntil(Pred done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void DisposeClosedWindows() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

struct Services {
  wrenlow::testing::ScriptedPrompter prompter;
  wrenlow::testing::ScriptedCommonDialog dialogs;
  wrenlow::testing::ScriptedLinkOpener links;
  wrenlow::testing::ScriptedPrinter printer;
};

// The window kinds the program registers; keep in step with main.cpp (BM_ProcessToShown runs the program
// itself and so always has them all).
void RegisterWindows(wrenlow::WindowRegistry& windows) {
  windows.Register("frmMain", [](wrenlow::AppState& app, const wrenlow::WindowArgs&) {
    return new wrenlow::MainWindow(app);
  });
  wrenlow::RegisterEditorWindows(windows);
}

void BM_StartToShown(benchmark::State& state) {
  const fs::path dir = StartTree(state.range(0));
  MainShownWatch* watch = Watch();
  double start_ms = 0, painted_ms = 0;
  for (auto _ : state) {
    Services sv;
    auto s = std::make_unique<wrenlow::Startup>();
    s->UseServices(&sv.prompter, &sv.dialogs, &sv.links, &sv.printer);
    RegisterWindows(s->windows());
    watch->Reset();
    const Clock::time_point t0 = Clock::now();
    const bool ok = s->Start(dir);
    const Clock::time_point returned = Clock::now();
    SpinUntil([&] { return watch->painted.has_value(); });
    if (!ok || !watch->shown || !watch->painted || !sv.prompter.asked().empty()) {
      state.SkipWithError("start-up did not show and paint frmMain without a prompt");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*watch->shown - t0).count());
    start_ms += Ms(returned - t0);
    painted_ms += Ms(*watch->painted - t0);
    s->Cleanup();
    DisposeClosedWindows();  // the closed windows still reach the registry when they go
    s.reset();
  }
  state.counters["start_ms"] = benchmark::Counter(start_ms, benchmark::Counter::kAvgIterations);
  state.counters["painted_ms"] = benchmark::Counter(painted_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToShown)
    ->ArgNames({"persons"})
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_StartPhases(benchmark::State& state) {
  const fs::path dir = StartTree(state.range(0));
  MainShownWatch* watch = Watch();
  double open = 0, hidden = 0, splash = 0, make_main = 0, show_main = 0, paint = 0;
  for (auto _ : state) {
    Services sv;
    wrenlow::AppState app;
    std::unique_ptr<Database> db;  // outlives the windows, which read it
    wrenlow::WindowRegistry windows(&app);
    app.prompter = &sv.prompter;
    app.dialogs = &sv.dialogs;
    app.links = &sv.links;
    app.printer = &sv.printer;
    app.windows = &windows;
    app.unsaved_light = ":/imagesfiles/save.svg";
    app.saved_light = ":/imagesfiles/saved.svg";
    RegisterWindows(windows);
    watch->Reset();

    Clock::time_point t = Clock::now();
    auto lap = [&t](double* sum) {
      const Clock::time_point now = Clock::now();
      *sum += Ms(now - t);
      t = now;
    };
    const Clock::time_point t0 = t;
    db = wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadWrite);
    app.db = db.get();
    lap(&open);
    for (const char* name : wrenlow::Startup::kHiddenAtStart) windows.CreateHidden(name);
    lap(&hidden);
    const wrenlow::Prefs prefs = db->GetPrefs();
    auto* splash_window = new wrenlow::SplashWindow(dir);
    splash_window->setAttribute(Qt::WA_DeleteOnClose);
    windows.Track(splash_window);
    benchmark::DoNotOptimize(prefs.showsplash);
    lap(&splash);
    QWidget* main = windows.Open("frmMain", wrenlow::WindowArgs{}, wrenlow::WindowRegistry::Show::kHidden);
    lap(&make_main);
    if (QScreen* scr = QGuiApplication::primaryScreen())
      main->move(scr->availableGeometry().center() - main->rect().center());
    main->show();
    main->raise();
    main->activateWindow();
    lap(&show_main);
    SpinUntil([&] { return watch->painted.has_value(); });
    lap(&paint);
    if (!watch->shown || !watch->painted) {
      state.SkipWithError("frmMain was not shown and painted");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*watch->shown - t0).count());
    for (const char* name : wrenlow::Startup::kCleanupOrder) windows.Close(name);
    windows.CheckSplash();
    for (const char* name : wrenlow::Startup::kHiddenAtStart) windows.Close(name);
    DisposeClosedWindows();
    app.db = nullptr;
    wrenlow::bench::DieUnless(db->Close(), "closing the tables");
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["1_open_ms"] = benchmark::Counter(open, avg);
  state.counters["2_hidden_ms"] = benchmark::Counter(hidden, avg);
  state.counters["3_splash_ms"] = benchmark::Counter(splash, avg);
  state.counters["4_make_main_ms"] = benchmark::Counter(make_main, avg);
  state.counters["5_show_main_ms"] = benchmark::Counter(show_main, avg);
  state.counters["6_to_paint_ms"] = benchmark::Counter(paint, avg);
}
BENCHMARK(BM_StartPhases)
    ->ArgNames({"persons"})
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The main window's activation with the large family of page_texts_bench as the current person (the
// preference row's display modes, the defaults): the rebuild, the four texts put into their pages and the
// resize rule, timed until Activate returns. args: tree size; 0 the same person each time (the texts are
// unchanged and kept), 1 the man and his first wife in turn (the texts are replaced each time;
// "painted_ms" is until the window has painted them).
void BM_ActivateMainWindow(benchmark::State& state) {
  int64_t family = 0;
  const fs::path dir = wrenlow::bench::PagesTree(state.range(0), &family);
  const bool alternate = state.range(1) == 1;
  std::unique_ptr<Database> db = wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadOnly);
  MainShownWatch* watch = Watch();
  watch->Reset();
  Services sv;
  wrenlow::AppState app;
  app.db = db.get();
  app.prompter = &sv.prompter;
  app.dialogs = &sv.dialogs;
  app.links = &sv.links;
  app.printer = &sv.printer;
  wrenlow::WindowRegistry windows(&app);
  app.windows = &windows;
  RegisterWindows(windows);
  auto* main = static_cast<wrenlow::MainWindow*>(
      windows.Open("frmMain", wrenlow::WindowArgs{}, wrenlow::WindowRegistry::Show::kHidden));
  main->show();
  SpinUntil([&] { return watch->painted.has_value(); });
  app.current.id = family;
  main->Activate();
  QApplication::processEvents();
  double painted_ms = 0;
  size_t bytes = 0;
  int64_t turn = 0;
  for (auto _ : state) {
    // The first wife was appended right after the man.
    if (alternate) app.current.id = family + (++turn % 2);
    watch->painted.reset();
    const Clock::time_point t0 = Clock::now();
    main->Activate();
    const Clock::time_point t1 = Clock::now();
    if (alternate) {
      SpinUntil([&] { return watch->painted.has_value(); });
      if (!watch->painted) {
        state.SkipWithError("frmMain did not paint the new texts");
        break;
      }
      painted_ms += Ms(*watch->painted - t0);
    } else {
      QApplication::processEvents();
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    bytes = std::max(bytes, main->genptr().family.size());
  }
  if (alternate)
    state.counters["painted_ms"] = benchmark::Counter(painted_ms, benchmark::Counter::kAvgIterations);
  state.SetLabel("person " + std::to_string(family) +
                 (alternate ? " and " + std::to_string(family + 1) : "") + ", family page up to " +
                 std::to_string(bytes) + " bytes");
  windows.Close("frmMain");
  DisposeClosedWindows();
}
BENCHMARK(BM_ActivateMainWindow)
    ->ArgNames({"persons", "change"})
    ->ArgsProduct({{1000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

#if defined(WRENLOW_EXE) && defined(WRENLOW_STARTUP_PROBE)
// One line "<what> <steady clock in ns>" of the probe's output, or -1.
int64_t ProbeTime(const QByteArray& out, const char* what) {
  for (const QByteArray& line : out.split('\n')) {
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() == 2 && parts[0] == what) return parts[1].toLongLong();
  }
  return -1;
}

void BM_ProcessToShown(benchmark::State& state) {
  const fs::path dir = StartTree(state.range(0));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LD_PRELOAD", WRENLOW_STARTUP_PROBE);
  double painted_ms = 0;
  for (auto _ : state) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(dir.string()));
    p.setProgram(WRENLOW_EXE);
    const int64_t t0 =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    p.start();
    const bool finished = p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    const int64_t shown = ProbeTime(out, "shown"), painted = ProbeTime(out, "painted");
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || shown < 0 ||
        painted < 0) {
      std::fprintf(stderr, "%s\n%s\n", out.constData(), p.readAllStandardError().constData());
      state.SkipWithError("the program did not report frmMain shown, painted and a normal end");
      break;
    }
    state.SetIterationTime(static_cast<double>(shown - t0) / 1e9);
    painted_ms += static_cast<double>(painted - t0) / 1e6;
  }
  state.counters["painted_ms"] = benchmark::Counter(painted_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProcessToShown)
    ->ArgNames({"persons"})
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QApplication qapp(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
