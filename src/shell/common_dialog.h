// The shared common dialog of the main window: a save-file dialog used as a folder picker, save-file and
// open-file dialogs with file types, a folder dialog, a colour picker, a font picker, the printer set-up
// dialog and the print dialog of one job. The real one shows Qt's dialogs; the scripted one of the tests
// (src/testing) answers from queues and records what it was asked. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/print_target.h"

namespace wrenlow {

struct FontChoice {
  std::string name;  // family, e.g. "Courier New"
  int64_t size = 10;
  bool bold = false, italic = false;
};

class CommonDialog {
 public:
  virtual ~CommonDialog() = default;
  // Asks for a folder with a save-file dialog titled `title` (the platform's own title when empty) that
  // starts in `start`, proposes `file_name` and offers the single file-type entry `filter` (e.g. "All
  // Wrenlow2 Files (*.*)"; none when empty); returns the folder of the chosen file, or an empty string when
  // the user cancels.
  virtual std::string PickFolder(const std::string& title, const std::string& start,
                                 const std::string& file_name, const std::string& filter = std::string()) = 0;
  // A save-file dialog titled `title` that starts in `start`, proposes `file_name` and offers the file types
  // `types` (e.g. "GEDCOM 5.5.1 (*.ged)"; the first is chosen at first, and the extension of its pattern
  // is added to a name typed without one). Returns the chosen file's path, with *chosen_type (when given)
  // set to the type chosen, or an empty string when the user cancels. Choosing an existing file asks
  // whether to replace it.
  virtual std::string SaveFile(const std::string& title, const std::string& start,
                               const std::string& file_name, const std::vector<std::string>& types,
                               std::string* chosen_type) {
    (void)title, (void)start, (void)file_name, (void)types, (void)chosen_type;
    return std::string();
  }
  // An open-file dialog titled `title` that starts in `start` and offers the file types `types` (the first
  // chosen at first); the path of an existing file, or an empty string when the user cancels.
  virtual std::string OpenFile(const std::string& title, const std::string& start,
                               const std::vector<std::string>& types) {
    (void)title, (void)start, (void)types;
    return std::string();
  }
  // A folder dialog titled `title` that starts in `start`, in which the user can also make a new folder;
  // the chosen folder's path, or an empty string when the user cancels.
  virtual std::string ChooseFolder(const std::string& title, const std::string& start) {
    (void)title, (void)start;
    return std::string();
  }
  // (The three calls above answer "cancelled" in a common dialog that does not offer them.)
  // Colour picker starting at *color (red + 256*green + 65536*blue); true and *color set when chosen,
  // false and *color unchanged when cancelled.
  virtual bool PickColor(int64_t* color) = 0;
  // Font picker starting at *font; true and *font set when chosen, false and unchanged when cancelled.
  virtual bool PickFont(FontChoice* font) = 0;
  // The printer set-up dialog, starting on `printer`; true when confirmed (then `printer` names the chosen
  // printer).
  virtual bool PrinterSetup() = 0;
  // The print dialog of one job called `document`: starts on *target (its printer, else `printer`; its
  // orientation) and, where no printer is installed so that only a file can be chosen, on the file
  // `proposed_file` (UTF-8 path). True when the user confirms: *target then holds the choice (a printer, or
  // the file to write; pages, copies, orientation). False, and *target unchanged, when cancelled.
  virtual bool ChoosePrintTarget(const std::string& document, const std::string& proposed_file,
                                 PrintTarget* target) = 0;

  // The font the font picker starts from when a caller has none of its own (set by the main window).
  FontChoice font;
  // The printer chosen in the set-up dialog, which the reports then print on; empty: the system's default.
  std::string printer;
};

}  // namespace wrenlow
