// Small pieces the editor's pages and its two dialogs build alike: a label above a control, the help
// picture, the Swap button, the arrow buttons, and opening a help topic.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <cstdint>

#include "editor/arrow_button_widget.h"
#include "shell/pref_colour_qt.h"

namespace wrenlow {

struct AppState;

// A widget holding `label` above `control`; the label's buddy is the control.
QWidget* LabelledControl(QWidget* parent, const QString& label, QWidget* control);
// A push button named `name` with `caption`, tool tip `tip` (none when empty), never a default button.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption,
                         const QString& tip = QString());
// The help picture `imgHelp` (a "?" when the picture is missing) carrying `topic` in its "helpTopic"
// property; `parent` watches it (its eventFilter sees the click).
QLabel* HelpPicture(QWidget* parent, int topic);
// True when `e` is a click release on a help picture made by HelpPicture.
bool IsHelpClick(const QObject* watched, const QEvent* e);
// Opens the help window at `topic` when one is registered; nothing otherwise.
void OpenHelpTopic(AppState& app, int topic);
// The Swap button `CmdSwap` (the swap picture, or the word when the picture is missing).
QToolButton* SwapButton(QWidget* parent);
// An arrow button named `name` with tool tip `tip`.
ArrowButton* NamedArrow(QWidget* parent, ArrowButton::Direction d, const char* name, const QString& tip);

}  // namespace wrenlow
