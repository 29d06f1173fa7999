// frmPardevtool: connects a recorded child to a recorded father and mother. Search shows the three persons
// and reports every inconsistency at once; Connect sets the child's F_NUM and M_NUM. Modeless, centred.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "data/records.h"

namespace wrenlow {

struct AppState;

class ParDevToolWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ParDevToolWindow(AppState& app, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Search();
  void Connect();
  void Clear();
  void ShowPerson(int who, const Person& p);  // 0 father, 1 mother, 2 child
  void ApplyColour();

  AppState& app_;
  QLineEdit* father_ = nullptr;
  QLineEdit* mother_ = nullptr;
  QLineEdit* child_ = nullptr;
  QCheckBox* existing_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* help_ = nullptr;
  QLabel* fields_[3][5] = {};  // first name, last name, full title, born, died
};

}  // namespace wrenlow
