/*
 * Turns the stored values into Qt's types, runs a modal dialog over the active window and converts
 * the choice back. Results are written only after the user confirms, so a cancelled dialog leaves
 * the caller's values and the remembered printer as they were.
 */
#include "shell/common_dialog_qt.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "shell/pref_colour_qt.h"

namespace wrenlow {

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

bool QtCommonDialog::PickFont(FontChoice* font) {
  QFont start(QString::fromStdString(font->name), int(font->size));
  start.setBold(font->bold);
  start.setItalic(font->italic);
  bool ok = false;
  QFont f = QFontDialog::getFont(&ok, start, QApplication::activeWindow());
  if (!ok) return false;
  font->name = f.family().toStdString();
  // pointSize() is -1 for a font sized in pixels; the previous size is kept then.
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

}  // namespace wrenlow
