/*
 * Plays the user's part in a dialog: each call logs its kind first, then takes the front entry of
 * its own queue, so cancelled calls are logged too.
 */
#include "shell/common_dialog.h"

namespace wrenlow {

std::string ScriptedCommonDialog::PickFolder(const std::string& title, const std::string& start,
                                             const std::string& file_name, const std::string& filter) {
  asked.push_back("folder:" + title);
  folder_requests.push_back({title, start, file_name, filter});
  if (folders.empty()) return std::string();
  std::string f = folders.front();
  folders.pop_front();
  return f;
}

bool ScriptedCommonDialog::PickColor(int64_t* color) {
  asked.push_back("color");
  // Leaves before *color is written, which keeps the rule that cancelling changes nothing.
  if (colors.empty()) return false;
  *color = colors.front();
  colors.pop_front();
  return true;
}

bool ScriptedCommonDialog::PickFont(FontChoice* f) {
  asked.push_back("font");
  if (fonts.empty()) return false;
  *f = fonts.front();
  fonts.pop_front();
  return true;
}

bool ScriptedCommonDialog::PrinterSetup() {
  asked.push_back("printer");
  if (printer_answers.empty()) return false;
  // A queued false also means cancelled, but uses up its entry.
  bool a = printer_answers.front();
  printer_answers.pop_front();
  return a;
}

}  // namespace wrenlow
