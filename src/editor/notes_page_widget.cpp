/*
 * Runs the history and miscellaneous notes pages with one class, kind_ choosing the page number
 * and the memo. The text is held in copy_, which follows typing and is reloaded from the shared
 * data by ResetButtons; ShowCopy brings the box into line with it.
 */
#include "editor/notes_page_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "editor/add_edit_window.h"

namespace wrenlow {

NotesPageWidget::NotesPageWidget(AddEditWindow* frame, editor::NotesKind kind, QWidget* parent)
    : EditorPageWidget(frame, kind == editor::NotesKind::kHistory ? 5 : 6, parent), kind_(kind) {
  const bool hist = kind == editor::NotesKind::kHistory;
  setObjectName(hist ? QStringLiteral("pgHistory") : QStringLiteral("pgMisc"));
  edit_ = MakeNotes(hist ? "edbHistory" : "edbMisc", false);
  edit_->setTabChangesFocus(false);
  first_box_ = edit_;
  connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) copy_ = edit_->toPlainText();
  });
  MakeSaveButtons();

  QHBoxLayout* buttons = ButtonRow(nullptr, 0);
  auto* v = new QVBoxLayout(this);
  v->addWidget(edit_, 1);
  v->addLayout(buttons);
}

// Equal text is left alone because setPlainText would reset the cursor and the undo history.
void NotesPageWidget::ShowCopy() {
  if (edit_->toPlainText() == copy_) return;
  filling_ = true;
  edit_->setPlainText(copy_);
  filling_ = false;
}

// Reloads only copy_, not the box; Fill shows whatever copy_ holds, so new data appears only if
// this ran first.
void NotesPageWidget::ResetButtons() {
  const editor::EditorData& d = frame_->data();
  copy_ = ShownMemo(kind_ == editor::NotesKind::kHistory ? d.hist : d.misc);
}

void NotesPageWidget::Fill() { ShowCopy(); }

bool NotesPageWidget::Save() {
  if (!frame_->changes(number_)) return true;
  editor::NotesSaveResult r = editor::SaveNotes(frame_->db(), frame_->edited_id(), kind_, MemoText(edit_));
  if (!r.ok()) {
    frame_->Ask(r.problem);
    return false;
  }
  editor::EditorData& d = frame_->data();
  (kind_ == editor::NotesKind::kHistory ? d.hist : d.misc) = r.stored;
  // A zero group number leaves the known one in place.
  if (r.fam_num) d.fam_num = r.fam_num;
  copy_ = ShownMemo(r.stored);
  ShowCopy();
  frame_->ConfirmSaved(number_);
  frame_->MarkClean(number_);
  return true;
}

// Reads the memo from the database again, refreshing the shared data as well as the box.
void NotesPageWidget::Cancel() {
  std::string stored = editor::StoredNotes(frame_->db(), frame_->edited_id(), kind_);
  editor::EditorData& d = frame_->data();
  (kind_ == editor::NotesKind::kHistory ? d.hist : d.misc) = stored;
  copy_ = ShownMemo(stored);
  ShowCopy();
  frame_->MarkClean(number_);
}

}  // namespace wrenlow
