// The real font picker: it opens on the installed family that stands in for a stored name, and what it
// stores is the family alone, without the foundry the font list adds.
#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "shell/common_dialog_qt.h"

namespace wrenlow {

class FontPickerTest : public QObject {
  Q_OBJECT

 private:
  // Runs the picker on `font`; from inside its event loop hands the dialog to `act`, then accepts it.
  static bool PickAndAccept(FontChoice* font, const std::function<void(QFontDialog*)>& act) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      poll.stop();
      act(d);
      d->accept();
    });
    poll.start();
    QtCommonDialog dialogs;
    return dialogs.PickFont(font);
  }

 private slots:
  void theStoredNameIsTheFamilyAlone_data() {
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("stored");
    QTest::newRow("with foundry") << "P052 [urw]"
                                  << "P052";
    QTest::newRow("blanks in both") << "Nimbus Mono PS [UKWN]"
                                    << "Nimbus Mono PS";
    QTest::newRow("plain") << "Liberation Mono"
                           << "Liberation Mono";
    QTest::newRow("brackets inside") << "Odd [x] Sans"
                                     << "Odd [x] Sans";
  }
  void theStoredNameIsTheFamilyAlone() {
    QFETCH(QString, picked);
    QFETCH(QString, stored);
    QCOMPARE(QString::fromStdString(StoredFontFamily(picked)), stored);
  }

  void thePickerOpensOnTheStandInOfAStoredFontThatIsNotInstalled() {
    if (QFontDatabase::families().contains("Courier New")) QSKIP("Courier New itself is installed");
    FontChoice font{"Courier New", 12, false, false};
    QString opened;
    QVERIFY(PickAndAccept(&font, [&](QFontDialog* d) { opened = d->currentFont().family(); }));
    // Its metric stand-in, a fixed-pitch family, not the picker's fallback.
    QCOMPARE(opened, QFontInfo(QFont("Courier New")).family());
    QVERIFY(QFontInfo(QFont(opened)).fixedPitch());
    QCOMPARE(QString::fromStdString(font.name), QString::fromStdString(StoredFontFamily(opened)));
    QCOMPARE(font.size, int64_t{12});
  }

  void aFamilyListedWithItsFoundryIsStoredWithout() {
    QString listed;
    for (const QString& f : QFontDatabase::families())
      if (f.endsWith(']') && f.contains(" [")) listed = f;
    if (listed.isEmpty()) QSKIP("no family here is listed with its foundry");
    FontChoice font{"Liberation Mono", 10, false, false};
    QVERIFY(PickAndAccept(&font, [&](QFontDialog* d) { d->setCurrentFont(QFont(listed)); }));
    QCOMPARE(QString::fromStdString(font.name), listed.left(listed.indexOf(" [")));
  }
};

}  // namespace wrenlow

QTEST_MAIN(wrenlow::FontPickerTest)
#include "font_picker_qt_test.moc"
