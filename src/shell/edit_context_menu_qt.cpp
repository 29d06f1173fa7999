/*
 * Builds a menu whose entries call TextOps on one text widget, and attaches it together with the
 * two dialog keys. Install answers each right-click with a newly built menu, because Build reads
 * the read-only state and the selection once and fixes from them which entries are enabled. Menu
 * entries and keys meet in OpenFind and OpenReplace, so both ways open the same kind of dialog.
 * The prompter is only passed through to those dialogs.
 */
#include "shell/edit_context_menu_qt.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>

#include "shell/find_dialog_qt.h"
#include "shell/replace_dialog_qt.h"
#include "shell/text_ops_qt.h"

namespace wrenlow {
namespace {

// Adds one entry and returns it for connecting. An empty `tip` leaves Qt's default tool tip, and
// the object name is what callers find the action by.
QAction* Add(QMenu* m, const char* name, const QString& caption, const QKeySequence& keys, const QString& tip,
             bool enabled) {
  QAction* a = m->addAction(caption);
  a->setObjectName(name);
  if (!keys.isEmpty()) a->setShortcut(keys);
  if (!tip.isEmpty()) {
    // Windows have no status bar: the description shows as the entry's tool tip.
    a->setStatusTip(tip);
    a->setToolTip(tip);
    m->setToolTipsVisible(true);
  }
  a->setEnabled(enabled);
  return a;
}

// Shows a modeless find or replace dialog of `Dialog` on the text `edit`, in the application's own font
// (not the text's fixed-pitch one); it deletes itself when closed.
template <class Dialog>
QDialog* ShowTextDialog(QWidget* edit, Prompter* prompter) {
  // The text's window becomes the parent, so the dialog stays above it and is destroyed with it at
  // the latest. Each call makes a new dialog.
  auto* d = new Dialog(edit, prompter, edit->window());
  d->setFont(QApplication::font());
  // The pointer returned to the caller is valid only until the user closes the dialog.
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->show();
  d->raise();
  d->activateWindow();
  return d;
}

}  // namespace

// Call it again after the selection or the read-only state has changed; an existing menu does not
// follow. With a null `parent` the caller owns the menu.
QMenu* EditContextMenu::Build(QWidget* edit, Prompter* prompter, QWidget* parent) {
  auto* m = new QMenu(parent);
  m->setObjectName("mnuEditShortcut");
  m->setFont(QApplication::font("QMenu"));  // not the text box's own (fixed-pitch) font
  // `parent` need not be the text widget, so the menu can outlive it; each handler tests this
  // pointer, which turns null when the widget is deleted.
  QPointer<QWidget> target = edit;
  const bool writable = !TextOps::IsReadOnly(edit);
  const bool selected = TextOps::HasSelection(edit);

  QAction* undo = Add(m, "actUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z),
                      "Undoes the last command or action", writable);
  m->addSeparator();
  // Cutting needs both writable text and a selection. Copying needs only the selection, and
  // pasting only writable text, whatever the clipboard holds.
  QAction* cut = Add(m, "actCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X),
                     "Removes the selection and places it onto the Clipboard", writable && selected);
  QAction* copy = Add(m, "actCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
                      "Copies the selection onto the Clipboard", selected);
  QAction* paste = Add(m, "actPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
                       "Pastes the contents of the Clipboard", writable);
  QAction* del = Add(m, "actDelete", "Delete", QKeySequence(Qt::Key_Delete), QString(), writable && selected);
  m->addSeparator();
  QAction* all = Add(m, "actSelectAll", "Se&lect All", QKeySequence(Qt::CTRL | Qt::Key_A),
                     "Selects all text or items in the current window", true);
  m->addSeparator();
  QAction* find =
      Add(m, "actFind", "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F), "Searches for specified text", true);
  // Enabled on read-only text as well; the dialog itself then has to refuse the change.
  QAction* replace = Add(m, "actReplace", "R&eplace...", QKeySequence(Qt::CTRL | Qt::Key_L),
                         "Replaces specified text with different text", true);

  // The menu is the context object, so the connection ends when the menu is deleted.
  QObject::connect(undo, &QAction::triggered, m, [target] {
    if (target) TextOps::Undo(target);
  });
  QObject::connect(cut, &QAction::triggered, m, [target] {
    if (target) TextOps::Cut(target);
  });
  QObject::connect(copy, &QAction::triggered, m, [target] {
    if (target) TextOps::Copy(target);
  });
  QObject::connect(paste, &QAction::triggered, m, [target] {
    if (target) TextOps::Paste(target);
  });
  QObject::connect(del, &QAction::triggered, m, [target] {
    if (target) TextOps::DeleteSelection(target);
  });
  QObject::connect(all, &QAction::triggered, m, [target] {
    if (target) TextOps::SelectAll(target);
  });
  QObject::connect(find, &QAction::triggered, m, [target, prompter] {
    if (target) OpenFind(target, prompter);
  });
  QObject::connect(replace, &QAction::triggered, m, [target, prompter] {
    if (target) OpenReplace(target, prompter);
  });
  return m;
}

QDialog* EditContextMenu::OpenFind(QWidget* edit, Prompter* prompter) {
  return ShowTextDialog<FindDialog>(edit, prompter);
}

QDialog* EditContextMenu::OpenReplace(QWidget* edit, Prompter* prompter) {
  return ShowTextDialog<ReplaceDialog>(edit, prompter);
}

void EditContextMenu::Install(QWidget* edit, Prompter* prompter) {
  if (!edit || !TextOps::IsText(edit)) return;
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  // With `edit` as the context object the handler goes when the widget does, so it can hold the
  // plain pointer.
  QObject::connect(edit, &QWidget::customContextMenuRequested, edit, [edit, prompter](const QPoint& pos) {
    // A scroll area reports the position in its viewport.
    QWidget* origin = edit;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(edit)) origin = area->viewport();
    QMenu* m = Build(edit, prompter, edit);
    // popup() returns at once, so the menu has to live on after this handler and is deleted when
    // it closes.
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(origin->mapToGlobal(pos));
  });
  auto* f = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), edit);
  // Works only while `edit` itself has the focus. With Qt's default window-wide context, two text
  // boxes in one window would claim the same key and neither would get it.
  f->setContext(Qt::WidgetShortcut);
  QObject::connect(f, &QShortcut::activated, edit, [edit, prompter] { OpenFind(edit, prompter); });
  auto* r = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), edit);
  r->setContext(Qt::WidgetShortcut);
  QObject::connect(r, &QShortcut::activated, edit, [edit, prompter] { OpenReplace(edit, prompter); });
}

}  // namespace wrenlow
