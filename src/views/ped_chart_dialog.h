// frmPedChart, "Create Pedigree Chart": the options of the HTML pedigree chart, Generate (writes
// PedigreeChart.html in the working folder) and Show Chart (opens it in the web browser). Opened with a
// start person below 1 the dialog never shows: with 0 (File > Print, no current person) it writes a chart
// and opens it; with -1 (View > "Pedigree Chart (Web browser)") it writes one only when the file is missing,
// then opens it. Either way it then closes.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "views/pedigree_chart_html.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace wrenlow {

struct AppState;

class PedChartDialog : public QDialog {
  Q_OBJECT
 public:
  PedChartDialog(AppState& app, int64_t base_id, int64_t number, QWidget* parent = nullptr);

  int64_t base_id() const { return base_id_; }
  int64_t number() const { return number_; }
  // The options as the controls stand.
  views::ChartOptions Options() const;
  // The native full path of the chart file.
  std::string ChartPath() const;

  // "Generate": writes the chart; true when it was written (then only "Show Chart" is visible).
  bool Generate();
  // "Show Chart": opens the chart in the browser; true when a browser took it. Then only "Generate".
  bool ShowChart();
  // The way in without the dialog (start person below 1); closes the dialog.
  void RunWithoutDialog();

  void setVisible(bool visible) override;

 protected:
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void NumbersToggled(bool on);
  bool OpenInBrowser();

  AppState& app_;
  const int64_t base_id_;  // nBasenum
  const int64_t number_;   // nAhnen (kept; the chart does not use it)
  bool ran_without_dialog_ = false;

  QGroupBox* opt_start_ = nullptr;
  QButtonGroup* start_group_ = nullptr;
  QRadioButton* start_default_ = nullptr;
  QRadioButton* start_current_ = nullptr;
  QSpinBox* gen_ = nullptr;
  QGroupBox* opt_data_ = nullptr;
  QRadioButton* data_short_ = nullptr;
  QRadioButton* data_long_ = nullptr;
  QSpinBox* font_ = nullptr;
  QCheckBox* cleanup_ = nullptr;
  QCheckBox* show_numbers_ = nullptr;
  QCheckBox* privacy_ = nullptr;
  QPushButton* generate_ = nullptr;
  QPushButton* show_ = nullptr;
  QLabel* help_ = nullptr;
};

}  // namespace wrenlow
