// The registry of windows: the single-instance rule, hidden instances, unregistered names, procedures.
#include <QtTest>

#include <string>
#include <vector>

#include "shell/app_state.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

// Each slot builds its own AppState and registry, so no window or procedure carries over to the
// next test. A QPointer turns null when its widget is destroyed, which is how the slots see
// disposal; the QTRY_ macros run the event loop while they wait for it.
class WindowRegistryTest : public QObject {
  Q_OBJECT

 private slots:
  void aSecondOpeningTakesThePlaceOfTheFirst() {
    AppState app;
    WindowRegistry r(&app);
    app.windows = &r;
    std::vector<int64_t> made;
    r.Register("frmSearch", [&made](AppState&, const WindowArgs& a) -> QWidget* {
      made.push_back(a.id);
      auto* w = new QWidget();
      w->resize(200, 100);
      return w;
    });
    QPointer<QWidget> first = r.Open("frmSearch", WindowArgs{7, 0, 0, {}});
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->objectName(), QString("frmSearch"));
    first->move(123, 77);
    // The move must have taken effect before the second Open, or the place compared below could
    // still be the old one.
    QTRY_COMPARE(first->pos(), QPoint(123, 77));
    QPointer<QWidget> second = r.Open("frmSearch", WindowArgs{8, 0, 0, {}});
    QVERIFY(second && second != first);
    QCOMPARE(second->pos(), QPoint(123, 77));
    QTRY_VERIFY(!first);  // closed and disposed of
    QCOMPARE(r.Find("frmSearch"), second.data());
    // The factory ran once per Open, each time with the arguments of that call.
    QCOMPARE(made, (std::vector<int64_t>{7, 8}));
    QVERIFY(r.Close("frmSearch"));
    QTRY_VERIFY(!second);
    QVERIFY(!r.Find("frmSearch"));
    QVERIFY(!r.Close("frmSearch"));
  }

  void aHiddenStartUpInstanceIsReplacedWithoutLendingItsPlace() {
    AppState app;
    WindowRegistry r(&app);
    r.Register("frmTreeView", [](AppState&, const WindowArgs&) -> QWidget* { return new QWidget(); });
    QPointer<QWidget> hidden = r.CreateHidden("frmTreeView");
    QVERIFY(hidden && !hidden->isVisible());
    hidden->move(500, 400);
    QPointer<QWidget> shown = r.Open("frmTreeView");
    QVERIFY(shown->isVisible());
    // The hidden instance was moved to a recognisable place, so an inherited position would show
    // up here.
    QVERIFY(shown->pos() != QPoint(500, 400));
    QTRY_VERIFY(!hidden);
    r.Close("frmTreeView");
  }

  void aNewWindowOpensCentredOverTheMainWindow() {
    AppState app;
    WindowRegistry r(&app);
    QWidget main;
    main.setObjectName("frmMain");
    main.setGeometry(60, 50, 600, 400);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // This window was not made by a registered factory, so the registry learns of it only through
    // Track.
    r.Track(&main);
    r.Register("frmAddParents", [](AppState&, const WindowArgs&) -> QWidget* {
      auto* w = new QWidget();
      w->resize(300, 200);
      return w;
    });
    // A window that places itself keeps its own place.
    r.Register("frmHelp", [](AppState&, const WindowArgs&) -> QWidget* {
      auto* w = new QWidget();
      w->resize(300, 200);
      w->move(5, 6);
      return w;
    });
    QPointer<QWidget> w = r.Open("frmAddParents");
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Centres are compared in whole pixels, hence the tolerance of 2. Leaving frames aside, the
    // main window's centre is (359, 249), and a 300 by 200 window at (210, 150) has the same one.
    QVERIFY((w->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 2);
    QPointer<QWidget> help = r.Open("frmHelp");
    QCOMPARE(help->pos(), QPoint(5, 6));
    r.Close("frmAddParents");
    r.Close("frmHelp");
  }

  void aKeptPlaceOutlivesTheWindowOtherNamesOpenOverTheMainWindowAgain() {
    AppState app;
    WindowRegistry r(&app);
    r.KeepPlace("frmAddEdit");
    auto small = [](AppState&, const WindowArgs&) -> QWidget* {
      auto* w = new QWidget();
      w->resize(200, 100);
      return w;
    };
    r.Register("frmAddEdit", small);
    r.Register("frmAddParents", small);
    // Both names go through the same steps with the same factory; only KeepPlace tells them apart.
    for (const char* name : {"frmAddEdit", "frmAddParents"}) {
      QPointer<QWidget> first = r.Open(name);
      QVERIFY(QTest::qWaitForWindowExposed(first));
      const QPoint opened = first->pos();
      first->move(opened + QPoint(37, 23));
      QTRY_COMPARE(first->pos(), opened + QPoint(37, 23));
      first->close();  // the user's close
      // The first window must be gone before the name is opened again: replacing a live window
      // hands its place on for any name, which would hide the effect of KeepPlace.
      QTRY_VERIFY(!first);
      QPointer<QWidget> second = r.Open(name);
      QVERIFY(QTest::qWaitForWindowExposed(second));
      // If the first opened at (100, 80), frmAddEdit comes back at (137, 103) and frmAddParents at
      // (100, 80).
      QCOMPARE(second->pos(), std::string(name) == "frmAddEdit" ? opened + QPoint(37, 23) : opened);
      r.Close(name);
    }
  }

  void closingAWindowRefreshesTheMainWindowButReplacingOrClosingItFromCodeDoesNot() {
    AppState app;
    WindowRegistry r(&app);
    int refreshes = 0;
    r.SetProc("RefreshMain", [&refreshes](int64_t) { ++refreshes; });
    r.Register("frmAddEdit", [](AppState&, const WindowArgs&) -> QWidget* { return new QWidget(); });
    QPointer<QWidget> first = r.Open("frmAddEdit");
    QPointer<QWidget> second = r.Open("frmAddEdit");  // replaces the first
    QTRY_VERIFY(!first);
    // Lets a refresh still waiting in the event queue run, so that a count of 0 means none was
    // asked for.
    QCoreApplication::processEvents();
    QCOMPARE(refreshes, 0);
    second->close();  // the user's close
    QTRY_COMPARE(refreshes, 1);
    QVERIFY(!r.Find("frmAddEdit"));
    QPointer<QWidget> third = r.Open("frmAddEdit");
    r.Close("frmAddEdit");  // Cleanup, CheckSplash
    QTRY_VERIFY(!third);
    QCoreApplication::processEvents();
    // Still 1, from the user's close alone.
    QCOMPARE(refreshes, 1);
  }

  void unknownWindowsAndProceduresDoNothing() {
    AppState app;
    WindowRegistry r(&app);
    QVERIFY(!r.Open("frmAddEdit"));
    QVERIFY(!r.Call("AddParents", 3));
    r.CheckSplash();  // no splash: nothing
    std::vector<int64_t> got;
    r.SetProc("AddParents", [&got](int64_t id) { got.push_back(id); });
    // The same call that returned false above succeeds once a procedure has the name, and 3
    // reaches it unchanged.
    QVERIFY(r.Call("AddParents", 3));
    QCOMPARE(got, (std::vector<int64_t>{3}));
  }

  void theSplashGoesWhenTheFirstOtherWindowIsShown() {
    AppState app;
    WindowRegistry r(&app);
    r.Register("frmSearch", [](AppState&, const WindowArgs&) -> QWidget* { return new QWidget(); });
    QPointer<QWidget> splash = new QWidget();
    splash->setObjectName("frmSplash");
    // With this attribute closing also deletes the widget, so the QPointer can turn null below.
    splash->setAttribute(Qt::WA_DeleteOnClose);
    r.Track(splash);
    r.CreateHidden("frmSearch");  // start-up's hidden windows leave it alone
    QVERIFY(r.Find("frmSplash"));
    r.Open("frmSearch");
    QTRY_VERIFY(!splash);
    QVERIFY(!r.Find("frmSplash"));
    r.CheckSplash();  // gone already: nothing
    r.Close("frmSearch");
  }
};

}  // namespace wrenlow

// Supplies main with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(wrenlow::WindowRegistryTest)
#include "window_registry_qt_test.moc"
