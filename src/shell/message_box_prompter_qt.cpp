#include "shell/message_box_prompter_qt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "shell/window_hints_qt.h"

namespace wrenlow {
namespace {

// The window's icon and three frame buttons at about 24 pixels each, and the padding of the bar.
constexpr int kTitleBarFrame = 4 * 24 + 32;

QMessageBox::StandardButton ButtonOf(Answer a) {
  switch (a) {
    case Answer::kOk:
      return QMessageBox::Ok;
    case Answer::kCancel:
      return QMessageBox::Cancel;
    case Answer::kYes:
      return QMessageBox::Yes;
    case Answer::kNo:
      return QMessageBox::No;
  }
  // Reached only by a value outside the enumerators.
  return QMessageBox::Ok;
}

}  // namespace

int MessageBoxWidthForTitle(const QString& title) {
  QFont caption = QApplication::font("QMdiSubWindowTitleBar");
  caption.setBold(true);
  if (caption.pointSizeF() > 0)
    caption.setPointSizeF(caption.pointSizeF() + 1);
  else if (caption.pixelSize() > 0)
    caption.setPixelSize(caption.pixelSize() + 1);
  return QFontMetrics(caption).horizontalAdvance(title) + kTitleBarFrame;
}

Answer MessageBoxPrompter::Ask(const Prompt& p) {
  const QPointer<QWidget> asker = QApplication::activeWindow();
  QMessageBox box(asker);
  box.setWindowFlags(kCloseBoxOnly | Qt::MSWindowsFixedSizeDialogHint);
  box.setWindowTitle(QString::fromStdString(p.title));
  QStringList lines;
  for (const auto& l : p.lines) lines << QString::fromStdString(l);
  box.setText(lines.join('\n'));
  switch (p.icon) {
    case PromptIcon::kStop:
      box.setIcon(QMessageBox::Critical);
      break;
    case PromptIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case PromptIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case PromptIcon::kExclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case PromptIcon::kNone:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  QMessageBox::StandardButtons buttons;
  switch (p.buttons) {
    case PromptButtons::kOk:
      buttons = QMessageBox::Ok;
      break;
    case PromptButtons::kOkCancel:
      buttons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    case PromptButtons::kYesNo:
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
    case PromptButtons::kYesNoCancel:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
  }
  box.setStandardButtons(buttons);
  // The box sizes itself to its layout when it is shown; a row of buttons at least as wide as the title
  // needs keeps the whole caption in view.
  if (auto* row = box.findChild<QDialogButtonBox*>()) {
    int margins = 0;
    if (QLayout* l = box.layout()) margins = l->contentsMargins().left() + l->contentsMargins().right();
    row->setMinimumWidth(MessageBoxWidthForTitle(box.windowTitle()) - margins);
  }
  if (buttons.testFlag(ButtonOf(p.default_answer))) box.setDefaultButton(ButtonOf(p.default_answer));
  // Closing the box without a choice: Cancel if it has one, else No, else OK.
  if (buttons.testFlag(QMessageBox::Cancel))
    box.setEscapeButton(QMessageBox::Cancel);
  else if (buttons.testFlag(QMessageBox::No))
    box.setEscapeButton(QMessageBox::No);
  else
    box.setEscapeButton(QMessageBox::Ok);
  const int choice = box.exec();
  // The window that asked gets the keyboard back, also where no window manager hands it over.
  if (asker && asker->isVisible()) asker->activateWindow();
  switch (choice) {
    case QMessageBox::Ok:
      return Answer::kOk;
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    case QMessageBox::Cancel:
      return Answer::kCancel;
    default:
      break;
  }
  if (buttons.testFlag(QMessageBox::Cancel)) return Answer::kCancel;
  if (buttons.testFlag(QMessageBox::No)) return Answer::kNo;
  return Answer::kOk;
}

}  // namespace wrenlow
