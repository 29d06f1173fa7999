// The real common dialog's print dialog on Qt's own dialog: what the user chooses there (a file with the
// user's characters, the pages, the copies) comes back as the job's target, and Cancel changes nothing.
#include <QApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "shell/common_dialog_qt.h"

namespace wrenlow {

class CommonDialogTest : public QObject {
  Q_OBJECT

 private:
  // Runs the print dialog and, from inside its own event loop, hands it to `use`, which accepts or rejects
  // it.
  static bool RunPrintDialog(QtCommonDialog& dialogs, const std::string& proposed, PrintTarget* target,
                             const std::function<void(QPrintDialog*)>& use) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      poll.stop();
      use(d);
    });
    poll.start();
    return dialogs.ChoosePrintTarget("Pedigree of Martí Line", proposed, target);
  }

  template <typename W>
  static W* Child(QWidget* d, const char* name) {
    W* w = d->findChild<W*>(name);
    if (!w) qFatal("the print dialog has no %s", name);
    return w;
  }

 private slots:
  void printToFileComesBackAsTheTarget() {
    QTemporaryDir dir;
    const QString proposed = dir.filePath(QString::fromUtf8("Pedigree of Martí Line.pdf"));
    const QString chosen = dir.filePath(QString::fromUtf8("Pedigree Martí €.pdf"));
    QtCommonDialog dialogs;
    PrintTarget target;
    target.orientation = PrintTarget::Orientation::kLandscape;
    QString shown;
    const bool ok = RunPrintDialog(dialogs, proposed.toStdString(), &target, [&](QPrintDialog* d) {
      auto* file = Child<QLineEdit>(d, "filename");
      shown = file->text();
      file->setText(chosen);
      Child<QRadioButton>(d, "printRange")->setChecked(true);
      Child<QSpinBox>(d, "from")->setValue(1);
      Child<QSpinBox>(d, "to")->setValue(1);
      Child<QSpinBox>(d, "copies")->setValue(2);
      d->accept();
    });
    QVERIFY(ok);
    // With no printer installed a file is all the dialog offers, and it starts on the proposed one.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) QCOMPARE(shown, proposed);
    QCOMPARE(QString::fromStdString(target.output_file), chosen);
    QVERIFY(target.printer.empty());
    QCOMPARE(target.from_page, 1);
    QCOMPARE(target.to_page, 1);
    QCOMPARE(target.copies, 2);
    QCOMPARE(target.orientation, PrintTarget::Orientation::kLandscape);

    // Cancel: false, and the target stays as it was.
    const PrintTarget before = target;
    QVERIFY(!RunPrintDialog(dialogs, proposed.toStdString(), &target, [](QPrintDialog* d) { d->reject(); }));
    QCOMPARE(target.output_file, before.output_file);
    QCOMPARE(target.copies, before.copies);
  }
};

}  // namespace wrenlow

QTEST_MAIN(wrenlow::CommonDialogTest)
#include "common_dialog_qt_test.moc"
