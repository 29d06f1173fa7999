// Pages 5 and 6 of the record editor, "History" and "Misc": one long free text of the edited person's
// family group each (NOTES.HISTNOTES, NOTES.MISCNOTES). The edit box works on a copy of the stored text,
// which survives the editor's re-activation; nothing reaches the table before Save.
#pragma once

#include "editor/editor_page_widget.h"
#include "editor/notes_save.h"

namespace wrenlow {

class NotesPageWidget : public EditorPageWidget {
  Q_OBJECT
 public:
  // kHistory: page 5, edit box edbHistory; kMisc: page 6, edit box edbMisc.
  NotesPageWidget(AddEditWindow* frame, editor::NotesKind kind, QWidget* parent = nullptr);

  void Fill() override;  // shows the copy
  bool Save() override;
  void Cancel() override;
  // Makes a fresh copy from the working data (loadcursors).
  void ResetButtons() override;

 private:
  void ShowCopy();

  editor::NotesKind kind_;
  QPlainTextEdit* edit_;
  QString copy_;
};

}  // namespace wrenlow
