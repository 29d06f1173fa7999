/*
 * Applies editing, find and replace to a text box whose type is known only at run time. Each call
 * probes the widget with qobject_cast; one-line boxes are worked on by string positions, both text
 * areas through a QTextCursor. A cursor fetched from a text area is a copy, so a method that moves
 * or selects with it has to hand it back before the widget shows the result. The class holds no
 * state: a search continues from the widget's own selection, which the previous find or replace
 * left there.
 */
#include "shell/text_ops_qt.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace wrenlow {
namespace {

QLineEdit* Line(QWidget* w) { return qobject_cast<QLineEdit*>(w); }
const QLineEdit* Line(const QWidget* w) { return qobject_cast<const QLineEdit*>(w); }
QTextEdit* Rich(QWidget* w) { return qobject_cast<QTextEdit*>(w); }
const QTextEdit* Rich(const QWidget* w) { return qobject_cast<const QTextEdit*>(w); }
QPlainTextEdit* Plain(QWidget* w) { return qobject_cast<QPlainTextEdit*>(w); }
const QPlainTextEdit* Plain(const QWidget* w) { return qobject_cast<const QPlainTextEdit*>(w); }

// A widget that is no text area, a one-line box included, yields a null cursor. It has no
// selection and an empty selected text, so HasSelection and SelectedText need no further check.
QTextCursor CursorOf(const QWidget* w) {
  if (auto* r = Rich(w)) return r->textCursor();
  if (auto* p = Plain(w)) return p->textCursor();
  return QTextCursor();
}

void SetCursorOf(QWidget* w, const QTextCursor& c) {
  if (auto* r = Rich(w)) r->setTextCursor(c);
  if (auto* p = Plain(w)) p->setTextCursor(c);
}

QTextDocument* DocOf(QWidget* w) {
  if (auto* r = Rich(w)) return r->document();
  if (auto* p = Plain(w)) return p->document();
  return nullptr;
}

// Runs `op` on `w` as the kind of text box it is (one-line box, rich or plain text area); nothing for
// any other widget. The three kinds name their editing actions alike.
template <class Op>
void OnText(QWidget* w, Op op) {
  if (auto* l = Line(w)) {
    op(l);
  } else if (auto* r = Rich(w)) {
    op(r);
  } else if (auto* p = Plain(w)) {
    op(p);
  }
}

}  // namespace

bool TextOps::IsText(const QWidget* w) { return Line(w) || Rich(w) || Plain(w); }

bool TextOps::IsReadOnly(const QWidget* w) {
  if (auto* l = Line(w)) return l->isReadOnly();
  if (auto* r = Rich(w)) return r->isReadOnly();
  if (auto* p = Plain(w)) return p->isReadOnly();
  // Counting other widgets as read-only lets the changing actions turn them away with this one
  // test.
  return true;
}

bool TextOps::HasSelection(const QWidget* w) {
  if (auto* l = Line(w)) return l->hasSelectedText();
  return CursorOf(w).hasSelection();
}

QString TextOps::SelectedText(const QWidget* w) {
  if (auto* l = Line(w)) return l->selectedText();
  QString s = CursorOf(w).selectedText();
  // QTextCursor separates paragraphs with U+2029, not "\n". Without the exchange, a selection
  // across two paragraphs would never equal a search text written with "\n" in ReplaceSelection.
  s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return s;
}

QString TextOps::Text(const QWidget* w) {
  if (auto* l = Line(w)) return l->text();
  if (auto* r = Rich(w)) return r->toPlainText();
  if (auto* p = Plain(w)) return p->toPlainText();
  return QString();
}

void TextOps::Undo(QWidget* w) {
  if (IsReadOnly(w)) return;
  OnText(w, [](auto* e) { e->undo(); });
}

void TextOps::Cut(QWidget* w) {
  if (IsReadOnly(w)) return;
  OnText(w, [](auto* e) { e->cut(); });
}

void TextOps::Copy(QWidget* w) {
  OnText(w, [](auto* e) { e->copy(); });
}

void TextOps::Paste(QWidget* w) {
  if (IsReadOnly(w)) return;
  OnText(w, [](auto* e) { e->paste(); });
}

void TextOps::DeleteSelection(QWidget* w) {
  // The selection test matters for the one-line box: with nothing selected, del() would remove the
  // character right of the cursor.
  if (IsReadOnly(w) || !HasSelection(w)) return;
  if (auto* l = Line(w)) {
    l->del();
    return;
  }
  QTextCursor c = CursorOf(w);
  c.removeSelectedText();
  SetCursorOf(w, c);
}

void TextOps::SelectAll(QWidget* w) {
  OnText(w, [](auto* e) { e->selectAll(); });
}

bool TextOps::FindNext(QWidget* w, const QString& what, bool match_case, bool backward) {
  if (what.isEmpty() || !IsText(w)) return false;
  Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
  if (auto* l = Line(w)) {
    const QString t = l->text();
    // The selection's start is asked for explicitly because the cursor may stand at either end of
    // it.
    int start = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
    int end = l->hasSelectedText() ? start + l->selectedText().size() : start;
    int at = -1;
    if (backward) {
      // Only the text before the selection is searched, so a match must end at or before `start`.
      // In "abab" with the second "ab" selected, start is 2, left(2) is "ab" and the match is at
      // 0.
      at = t.left(start).lastIndexOf(what, -1, cs);
    } else {
      // Starting at `end` steps over the current match: in "abab" with the first "ab" selected,
      // end is 2 and the next match is at 2. From there end is 4 and the search fails.
      at = t.indexOf(what, end, cs);
    }
    if (at < 0) return false;
    l->setSelection(at, what.size());
    return true;
  }
  QTextDocument* doc = DocOf(w);
  QTextDocument::FindFlags flags;
  if (match_case) flags |= QTextDocument::FindCaseSensitively;
  if (backward) flags |= QTextDocument::FindBackward;
  QTextCursor from = CursorOf(w);
  // Given a cursor with a selection, find() starts after it, or before it when searching
  // backwards, as the one-line branch does by hand.
  QTextCursor found = doc->find(what, from, flags);
  if (found.isNull()) return false;
  SetCursorOf(w, found);
  return true;
}

bool TextOps::ReplaceSelection(QWidget* w, const QString& what, const QString& with, bool match_case) {
  if (IsReadOnly(w) || what.isEmpty() || !HasSelection(w)) return false;
  Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // The selection may come from the user and not from FindNext, so it is compared again under the
  // same case rule: "ANN" passes for "Ann" unless match_case is set.
  if (SelectedText(w).compare(what, cs) != 0) return false;
  if (auto* l = Line(w)) {
    // insert() replaces the selection and leaves the cursor behind the new text, so a following
    // forward FindNext does not search the replacement.
    l->insert(with);
    return true;
  }
  QTextCursor c = CursorOf(w);
  c.insertText(with);
  SetCursorOf(w, c);
  return true;
}

int TextOps::ReplaceAll(QWidget* w, const QString& what, const QString& with, bool match_case) {
  if (IsReadOnly(w) || what.isEmpty() || !IsText(w)) return 0;
  Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
  if (auto* l = Line(w)) {
    QString t = l->text();
    int n = t.count(what, cs);
    if (n == 0) return 0;
    t.replace(what, with, cs);
    // Selecting everything and inserting keeps the undo history, which setText() would clear.
    l->selectAll();
    l->insert(t);  // one undo step
    return n;
  }
  QTextDocument* doc = DocOf(w);
  QTextDocument::FindFlags flags;
  if (match_case) flags |= QTextDocument::FindCaseSensitively;
  QTextCursor edit(doc);
  // The block covers the document, so the edits made through `at` are grouped too, though it was
  // opened on `edit`.
  edit.beginEditBlock();
  int n = 0;
  QTextCursor at(doc);
  while (true) {
    at = doc->find(what, at, flags);
    if (at.isNull()) break;
    // insertText leaves `at` behind the replacement without a selection, and the next find starts
    // there. Replacing "a" with "aa" in "a a" therefore ends after two rounds with "aa aa".
    at.insertText(with);
    ++n;
  }
  edit.endEditBlock();
  return n;
}

}  // namespace wrenlow
