/*
 * Checks whether a person can be given parents, shows a window for typing both parents and their
 * marriage, and hands the text to the rule that stores it. RunAddParentsGate runs first and opens
 * the window through the registry. The constructor builds the boxes and ends with Activate, which
 * window activation runs again to refresh colour and caption. Save copies the boxes into plain
 * UTF-8 structures for SaveAddParents, which does the checking and writing, so the widget itself
 * limits just text lengths and the privacy range.
 */
#include "editor/add_parents_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/database.h"
#include "data/format/code_page.h"
#include "editor/add_parents.h"
#include "editor/editor_controls_qt.h"
#include "editor/editor_prompts.h"
#include "shell/app_state.h"
#include "shell/edit_context_menu_qt.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

namespace {
QWidget* Labelled(QWidget* parent, const QString& label, QWidget* control) {
  return LabelledControl(parent, label, control);
}
}  // namespace

// n is passed on unchecked, because AddParentsGate turns a number below 1, or one with no record,
// into a prompt. Without a database nothing happens, not even a prompt.
void RunAddParentsGate(AppState& app, int64_t n) {
  if (!app.db) return;
  const editor::AddParentsGateDecision d = editor::AddParentsGate(*app.db, n);
  if (d.open) {
    if (app.windows) {
      // Closing comes first so that a dialog still up for another child gives way to one for n.
      app.windows->Close("frmAddParents");
      WindowArgs args;
      args.id = n;
      app.windows->Open("frmAddParents", args);
    }
    return;
  }
  if (!app.prompter) return;
  // One refusal can carry several prompts: a child whose F_NUM and M_NUM both name missing records
  // gets two integrity notices and then "Stop".
  for (const Prompt& p : d.prompts) app.prompter->Ask(p);
}

AddParentsDialog::AddParentsDialog(AppState& app, int64_t child_id, QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app), child_id_(child_id) {
  setObjectName(QStringLiteral("frmAddParents"));
  if (app_.windows) app_.windows->CheckSplash();

  // The prefixes stand for Father and Mother and go into the object names. 'M' gives txtMBWhere
  // and txtMDWhere, which stay distinct from txtMWhere, the place of marriage.
  QWidget* father =
      MakeParent(QStringLiteral("Father"), 'F', QStringLiteral("Title (Sir / Dr. / Capt.)"), &father_);
  QWidget* mother = MakeParent(QStringLiteral("Mother"), 'M', QStringLiteral("Title (Lady / Dr.)"), &mother_);

  married_ = Box(QStringLiteral("txtMarried"), width::kDom);
  m_where_ = Box(QStringLiteral("txtMWhere"), width::kMWhere);
  // This box stays disabled and Save does not read it. SaveAddParents derives the parents' numbers
  // from the child's own: a child numbered 5 gives 10 and 11.
  ahnen_ = new QLineEdit(this);
  ahnen_->setObjectName(QStringLiteral("txtAhnen"));
  ahnen_->setMaxLength(10);
  ahnen_->setToolTip(QStringLiteral("Ancestors Only"));
  ahnen_->setEnabled(false);

  auto* marriage = new QGroupBox(QStringLiteral("Marriage"), this);
  auto* mg = new QHBoxLayout(marriage);
  mg->addWidget(Labelled(marriage, QStringLiteral("Date of Marriage"), married_), 2);
  mg->addWidget(Labelled(marriage, QStringLiteral("Place of Marriage"), m_where_), 5);
  mg->addWidget(Labelled(marriage, QStringLiteral("Ahnentafel"), ahnen_), 1);

  save_ = NamedButton(this, "cmdSave", QStringLiteral("&Save"), QStringLiteral("Save Changes"));
  cancel_ = NamedButton(this, "cmdCancel", QStringLiteral("&Cancel"), QStringLiteral("Cancel Changes"));
  QLabel* help = HelpPicture(this, 4);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);

  auto* v = new QVBoxLayout(this);
  v->addWidget(father);
  v->addWidget(mother);
  v->addWidget(marriage);
  v->addStretch();
  v->addLayout(buttons);
  resize(860, 560);

  connect(save_, &QPushButton::clicked, this, &AddParentsDialog::Save);
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
  // The plain title must be set before Activate, which replaces it with the child's caption. It
  // remains when there is no database or the child number is below 1.
  setWindowTitle(QStringLiteral("Add Parents"));
  Activate();
}

// The dialog is the parent of each box, so Qt deletes the boxes with it and the stored pointers
// own nothing. The length limit stops typing at the column width; BoxReader::Take measures again
// after conversion.
QLineEdit* AddParentsDialog::Box(const QString& name, int max_length) {
  auto* e = new QLineEdit(this);
  e->setObjectName(name);
  e->setMaxLength(max_length);
  EditContextMenu::Install(e, app_.prompter);
  return e;
}

// Sets every pointer in row and returns the group box that holds the controls. Save reads the
// values back through these pointers, so a box added here must also be copied there.
QWidget* AddParentsDialog::MakeParent(const QString& heading, char prefix, const QString& title_label,
                                      Row* row) {
  const QString p = QString(QLatin1Char(prefix));
  row->title = Box(QStringLiteral("txt%1Title").arg(p), width::kTitle);
  row->f_name = Box(QStringLiteral("txt%1FName").arg(p), width::kFName);
  row->l_name = Box(QStringLiteral("txt%1LName").arg(p), width::kLName);
  row->sjn = Box(QStringLiteral("txt%1SJN").arg(p), width::kSjn);
  row->born = Box(QStringLiteral("txt%1Born").arg(p), width::kDob);
  row->b_where = Box(QStringLiteral("txt%1BWhere").arg(p), width::kBWhere);
  row->died = Box(QStringLiteral("txt%1Died").arg(p), width::kDod);
  row->d_where = Box(QStringLiteral("txt%1DWhere").arg(p), width::kDWhere);
  row->buried = Box(QStringLiteral("txt%1Buried").arg(p), width::kBuried);
  row->privacy = new QSpinBox(this);
  row->privacy->setObjectName(QStringLiteral("spn%1PrivacyLvl").arg(p));
  row->privacy->setRange(0, 3);
  row->privacy->setToolTip(QStringLiteral("Enter 0 for no restrictions"));

  auto* box = new QGroupBox(heading, this);
  auto* g = new QGridLayout(box);
  g->setHorizontalSpacing(10);
  g->addWidget(Labelled(box, title_label, row->title), 0, 0);
  g->addWidget(Labelled(box, QStringLiteral("First Name"), row->f_name), 0, 1);
  g->addWidget(Labelled(box, QStringLiteral("Last Name"), row->l_name), 0, 2);
  g->addWidget(Labelled(box, QStringLiteral("Sr. / Jr. / III / IV"), row->sjn), 0, 3);
  g->addWidget(Labelled(box, QStringLiteral("Born"), row->born), 1, 0);
  // The last two arguments are row and column spans: the place box fills columns 1 to 3, beneath
  // first name, last name and suffix.
  g->addWidget(Labelled(box, QStringLiteral("Where"), row->b_where), 1, 1, 1, 3);
  g->addWidget(Labelled(box, QStringLiteral("Died"), row->died), 2, 0);
  g->addWidget(Labelled(box, QStringLiteral("Where"), row->d_where), 2, 1, 1, 3);
  g->addWidget(Labelled(box, QStringLiteral("Buried"), row->buried), 3, 0, 1, 3);
  g->addWidget(Labelled(box, QStringLiteral("Privacy Level"), row->privacy), 3, 3);
  g->setColumnStretch(0, 2);
  g->setColumnStretch(1, 4);
  g->setColumnStretch(2, 4);
  g->setColumnStretch(3, 1);
  return box;
}

// Rereads the child each time, so a name changed elsewhere shows in the caption at the next
// activation. child_ serves the caption alone; SaveAddParents looks the child up again by number.
void AddParentsDialog::Activate() {
  if (!app_.db) return;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
  setPalette(pal);
  setAutoFillBackground(true);
  if (child_id_ < 1) return;
  child_ = app_.db->PersonById(child_id_);
  // The caption comes in code page 1252 while fromStdString expects UTF-8, so without the
  // conversion accented names would be garbled.
  setWindowTitle(QString::fromStdString(Cp1252ToUtf8(editor::AddParentsCaption(child_))));
}

void AddParentsDialog::Save() {
  // toStdString yields UTF-8, which ParentBoxes holds. Blanks are not cut and characters not
  // checked here; ParentRow does both through BoxReader.
  auto take = [](const Row& r) {
    editor::ParentBoxes b;
    b.title = r.title->text().toStdString();
    b.f_name = r.f_name->text().toStdString();
    b.l_name = r.l_name->text().toStdString();
    b.sjn = r.sjn->text().toStdString();
    b.dob = r.born->text().toStdString();
    b.b_where = r.b_where->text().toStdString();
    b.dod = r.died->text().toStdString();
    b.d_where = r.d_where->text().toStdString();
    b.buried = r.buried->text().toStdString();
    b.priv_lvl = r.privacy->value();
    return b;
  };
  editor::AddParentsBoxes boxes;
  boxes.father = take(father_);
  boxes.mother = take(mother_);
  boxes.dom = married_->text().toStdString();
  boxes.m_where = m_where_->text().toStdString();
  editor::AddParentsResult r = editor::SaveAddParents(*app_.db, child_id_, boxes);
  if (!r.ok()) {
    // Returning without close keeps everything typed, so the user can correct the box named in the
    // message and save again.
    if (app_.prompter) app_.prompter->Ask(r.problem);
    return;
  }
  if (app_.prompter && app_.db->GetPrefs().showconfrm == 1) app_.prompter->Ask(editor::SavedPrompt(1));
  close();
}

bool AddParentsDialog::event(QEvent* e) {
  // Activate does not consume the event; the base class still has to receive it.
  if (e->type() == QEvent::WindowActivate) Activate();
  return QWidget::event(e);
}

bool AddParentsDialog::eventFilter(QObject* watched, QEvent* e) {
  if (IsHelpClick(watched, e)) {
    OpenHelpTopic(app_, watched->property("helpTopic").toInt());
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace wrenlow
