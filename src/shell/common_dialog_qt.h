// The real common dialog: Qt's file, colour, font and print dialogs.
#pragma once

#include "shell/common_dialog.h"

namespace wrenlow {

class QtCommonDialog : public CommonDialog {
 public:
  std::string PickFolder(const std::string& title, const std::string& start, const std::string& file_name,
                         const std::string& filter = std::string()) override;
  bool PickColor(int64_t* color) override;
  bool PickFont(FontChoice* font) override;
  bool PrinterSetup() override;
  bool ChoosePrintTarget(const std::string& document, const std::string& proposed_file,
                         PrintTarget* target) override;
};

}  // namespace wrenlow
