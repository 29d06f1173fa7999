// The real common dialog: Qt's file, folder, colour, font and print dialogs.
#pragma once

#include <QString>

#include <string>

#include "shell/common_dialog.h"

namespace wrenlow {

// The family the font picker opens on for the stored name `stored`: the installed family that font
// matching gives for it, so that a stored "Courier New" opens on its metric stand-in ("Liberation Mono")
// where the font itself is not installed.
QString FontPickerFamily(const std::string& stored);
// The name stored for the picked family `picked`: the family alone, without the " [foundry]" the font
// list adds where two foundries offer one family ("P052 [urw]" is stored as "P052"), as other programs
// reading the preference row expect.
std::string StoredFontFamily(const QString& picked);

class QtCommonDialog : public CommonDialog {
 public:
  std::string PickFolder(const std::string& title, const std::string& start, const std::string& file_name,
                         const std::string& filter = std::string()) override;
  std::string SaveFile(const std::string& title, const std::string& start, const std::string& file_name,
                       const std::vector<std::string>& types, std::string* chosen_type) override;
  std::string OpenFile(const std::string& title, const std::string& start,
                       const std::vector<std::string>& types) override;
  std::string ChooseFolder(const std::string& title, const std::string& start) override;
  bool PickColor(int64_t* color) override;
  bool PickFont(FontChoice* font) override;
  bool PrinterSetup() override;
  bool ChoosePrintTarget(const std::string& document, const std::string& proposed_file,
                         PrintTarget* target) override;
};

}  // namespace wrenlow
