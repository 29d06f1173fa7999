#include "shell/common_dialog_qt.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "shell/pref_colour_qt.h"

namespace wrenlow {
namespace {

// The file types as one Qt filter string ("A (*.a);;B (*.b)").
QString Filters(const std::vector<std::string>& types) {
  QStringList list;
  for (const std::string& t : types) list << QString::fromStdString(t);
  return list.join(";;");
}

// The extension of the first pattern of a file type: "ged" for "GEDCOM 5.5.1 (*.ged)"; empty for "(*)".
QString DefaultSuffix(const std::string& type) {
  const QString t = QString::fromStdString(type);
  const int at = t.indexOf("(*.");
  if (at < 0) return QString();
  QString ext = t.mid(at + 3);
  const int end = ext.indexOf(QRegularExpression("[ );]"));
  return end < 0 ? ext : ext.left(end);
}

}  // namespace

std::string QtCommonDialog::SaveFile(const std::string& title, const std::string& start,
                                     const std::string& file_name, const std::vector<std::string>& types,
                                     std::string* chosen_type) {
  QFileDialog d(QApplication::activeWindow(), QString::fromStdString(title),
                QDir(QString::fromStdString(start)).filePath(QString::fromStdString(file_name)),
                Filters(types));
  d.setObjectName("dlgSaveFile");
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  if (!types.empty()) d.setDefaultSuffix(DefaultSuffix(types.front()));
  // The suffix added follows the file type chosen.
  QObject::connect(&d, &QFileDialog::filterSelected, &d,
                   [&d](const QString& f) { d.setDefaultSuffix(DefaultSuffix(f.toStdString())); });
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::string();
  if (chosen_type) *chosen_type = d.selectedNameFilter().toStdString();
  return d.selectedFiles().front().toStdString();
}

std::string QtCommonDialog::OpenFile(const std::string& title, const std::string& start,
                                     const std::vector<std::string>& types) {
  return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(title),
                                      QString::fromStdString(start), Filters(types))
      .toStdString();
}

std::string QtCommonDialog::ChooseFolder(const std::string& title, const std::string& start) {
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(title),
                                           QString::fromStdString(start))
      .toStdString();
}

std::string QtCommonDialog::PickFolder(const std::string& title, const std::string& start,
                                       const std::string& file_name, const std::string& filter) {
  // The user only points at a folder: choosing an existing file there must not ask about overwriting it.
  QString s = QFileDialog::getSaveFileName(
      QApplication::activeWindow(), QString::fromStdString(title),
      QDir(QString::fromStdString(start)).filePath(QString::fromStdString(file_name)),
      QString::fromStdString(filter), nullptr, QFileDialog::DontConfirmOverwrite);
  if (s.isEmpty()) return std::string();
  // Drops the file name and keeps the folder: /home/trees/a.txt gives /home/trees.
  return QFileInfo(s).absolutePath().toStdString();
}

bool QtCommonDialog::PickColor(int64_t* color) {
  QColor c = QColorDialog::getColor(QtColour(*color), QApplication::activeWindow());
  // Qt reports a cancelled colour dialog as an invalid colour.
  if (!c.isValid()) return false;
  *color = StoredColour(c);
  return true;
}

QString FontPickerFamily(const std::string& stored) {
  return QFontInfo(QFont(QString::fromStdString(stored))).family();
}

std::string StoredFontFamily(const QString& picked) {
  static const QRegularExpression kFoundry(QStringLiteral("\\s*\\[[^\\]]*\\]\\s*$"));
  return QString(picked).remove(kFoundry).trimmed().toStdString();
}

bool QtCommonDialog::PickFont(FontChoice* font) {
  QFont start(FontPickerFamily(font->name), int(font->size));
  start.setBold(font->bold);
  start.setItalic(font->italic);
  bool ok = false;
  QFont f = QFontDialog::getFont(&ok, start, QApplication::activeWindow());
  if (!ok) return false;
  font->name = StoredFontFamily(f.family());
  font->size = f.pointSize() > 0 ? f.pointSize() : font->size;
  font->bold = f.bold();
  font->italic = f.italic();
  return true;
}

bool QtCommonDialog::PrinterSetup() {
  QPrinter chosen;
  // Starts on the printer chosen earlier; with no name stored, QPrinter's own default stays
  // selected.
  if (!printer.empty()) chosen.setPrinterName(QString::fromStdString(printer));
  QPrintDialog d(&chosen, QApplication::activeWindow());
  d.setWindowTitle("Printer");
  if (d.exec() != QDialog::Accepted) return false;
  // A printer (not the dialog's print-to-file choice) becomes the one the reports print on.
  if (chosen.outputFormat() == QPrinter::NativeFormat) printer = chosen.printerName().toStdString();
  return true;
}

bool QtCommonDialog::ChoosePrintTarget(const std::string& document, const std::string& proposed_file,
                                       PrintTarget* target) {
  QPrinter chosen(QPrinter::HighResolution);
  chosen.setDocName(QString::fromStdString(document));
  const std::string start = !target->printer.empty() ? target->printer : printer;
  if (!start.empty()) chosen.setPrinterName(QString::fromStdString(start));
  // A file name set here makes the dialog start on "Print to File": only when the caller asks for a file,
  // or when no printer is installed and a file is all the dialog can offer (then the proposed one, not
  // Qt's "print.pdf" in the home folder).
  if (!target->output_file.empty())
    chosen.setOutputFileName(QString::fromStdString(target->output_file));
  else if (!proposed_file.empty() && QPrinterInfo::availablePrinterNames().isEmpty())
    chosen.setOutputFileName(QString::fromStdString(proposed_file));
  if (target->orientation != PrintTarget::Orientation::kLayout) {
    chosen.setPageOrientation(target->orientation == PrintTarget::Orientation::kLandscape
                                  ? QPageLayout::Landscape
                                  : QPageLayout::Portrait);
  }
  if (target->copies > 1) chosen.setCopyCount(target->copies);
  QPrintDialog d(&chosen, QApplication::activeWindow());
  if (d.exec() != QDialog::Accepted) return false;

  PrintTarget t = *target;
  if (!chosen.outputFileName().isEmpty()) {
    t.output_file = chosen.outputFileName().toStdString();
    t.printer.clear();
  } else {
    t.printer = chosen.printerName().toStdString();
    t.output_file.clear();
  }
  if (chosen.printRange() == QPrinter::PageRange && chosen.fromPage() > 0) {
    t.from_page = chosen.fromPage();
    t.to_page = chosen.toPage();
  } else {
    t.from_page = t.to_page = 0;
  }
  t.copies = std::max(1, chosen.copyCount());
  // The orientation is the user's only where the caller offered one; else the layout keeps its own.
  if (t.orientation != PrintTarget::Orientation::kLayout) {
    t.orientation = chosen.pageLayout().orientation() == QPageLayout::Landscape
                        ? PrintTarget::Orientation::kLandscape
                        : PrintTarget::Orientation::kPortrait;
  }
  *target = t;
  return true;
}

}  // namespace wrenlow
