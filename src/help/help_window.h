// frmHelp: shows one help topic, chosen by the number it is opened with (WindowArgs.id, kept in
// nHelpNum), in a read-only text box under the topic's title. Top-level and modal, without minimise and
// maximise buttons; its left edge stands at half the screen width plus 100 pixels.
#pragma once

#include <QWidget>

#include <cstdint>

class QPlainTextEdit;

namespace wrenlow {

struct AppState;

class HelpWindow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qlonglong nHelpNum READ nHelpNum)
 public:
  HelpWindow(AppState& app, int64_t topic, QWidget* parent = nullptr);

  int64_t nHelpNum() const { return topic_; }
  // The text shown (the window's text store).
  QString text() const;

 protected:
  bool event(QEvent* e) override;

 private:
  // Builds the topic's text and title and shows them (on every activation).
  void ShowTopic();

  AppState& app_;
  int64_t topic_;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace wrenlow
