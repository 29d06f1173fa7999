// The standard text actions on whichever kind of text box a window uses (QLineEdit, QTextEdit,
// QPlainTextEdit), so that the shortcut menu and the find and replace dialogs treat all three alike.
// Every call on a widget of another kind does nothing and returns false / 0.
#pragma once

#include <QString>
#include <QWidget>

namespace wrenlow {

class TextOps {
 public:
  static bool IsText(const QWidget* w);
  static bool IsReadOnly(const QWidget* w);
  static bool HasSelection(const QWidget* w);
  static QString SelectedText(const QWidget* w);
  static QString Text(const QWidget* w);  // the whole text (paragraphs joined by "\n")

  // The standard actions; those that change the text do nothing on read-only text.
  static void Undo(QWidget* w);
  static void Cut(QWidget* w);
  static void Copy(QWidget* w);
  static void Paste(QWidget* w);
  static void DeleteSelection(QWidget* w);
  static void SelectAll(QWidget* w);

  // Searches for `what` from the end of the selection (or the cursor) forwards, or from its start
  // backwards, without wrapping. Found: selects the match and returns true. Not found: keeps the
  // selection and returns false.
  static bool FindNext(QWidget* w, const QString& what, bool match_case, bool backward = false);
  // When the selection equals `what`, replaces it with `with` and returns true; false otherwise.
  static bool ReplaceSelection(QWidget* w, const QString& what, const QString& with, bool match_case);
  // Replaces every occurrence in the whole text (one undo step where the widget has undo); returns how
  // many were replaced; 0 on read-only text.
  static int ReplaceAll(QWidget* w, const QString& what, const QString& with, bool match_case);
};

}  // namespace wrenlow
