// The text-editing shortcut menu: "Undo", "Cut", "Copy", "Paste", "Delete", "Select All", "Find...",
// "Replace...", acting on one QLineEdit, QTextEdit or QPlainTextEdit. On read-only text the entries that
// would change the text are disabled and have no effect.
//
//   EditContextMenu::Install(ui->txtFName, app.prompter);   // right-click opens it at the mouse
#pragma once

#include <QMenu>

namespace wrenlow {

class Prompter;

class EditContextMenu {
 public:
  // Makes a right-click on `edit` open the menu at the mouse position, and gives `edit` the menu's
  // Ctrl+F (find) and Ctrl+L (replace) keys. `prompter` shows the find dialogs' notices; it must outlive
  // `edit`. Does nothing for a widget that is not a text box or text area.
  static void Install(QWidget* edit, Prompter* prompter);

  // Builds the menu for `edit` (parented to `parent`, deleted when it closes if shown by Install). Object
  // names of the actions: actUndo, actCut, actCopy, actPaste, actDelete, actSelectAll, actFind,
  // actReplace.
  static QMenu* Build(QWidget* edit, Prompter* prompter, QWidget* parent);

  // Open the find / replace dialog for `edit` (modeless, deleted on close); return it.
  static QDialog* OpenFind(QWidget* edit, Prompter* prompter);
  static QDialog* OpenReplace(QWidget* edit, Prompter* prompter);
};

}  // namespace wrenlow
