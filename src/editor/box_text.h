// Turning what the user typed into a box into text the tables can hold: UTF-8 to code page 1252, with
// leading and trailing blanks cut, and a clear refusal naming the box when that is not possible.
#pragma once

#include <string>
#include <string_view>

#include "data/status.h"
#include "shell/prompter.h"

namespace wrenlow::editor {

// The message shown when a box cannot be saved: title "Cannot Save", stop icon, OK button, lines such as
// `The First Name box holds "Ā", a character that cannot be stored.` and "Nothing was saved.".
Prompt CannotSavePrompt(const std::string& first_line);

// Collects the converted texts of one Save. Each Take converts one box; the first box that fails is the one
// reported, later Takes still return a (meaningless) value so a caller can convert every box and check
// ok() once before writing anything.
class BoxReader {
 public:
  BoxReader() = default;
  BoxReader(const BoxReader&) = delete;
  BoxReader& operator=(const BoxReader&) = delete;

  // `utf8` converted to code page 1252, leading and trailing blanks cut unless `trim` is false. `label` is
  // the box's name as the user sees it ("First Name"). `max_width` > 0 refuses a longer converted text.
  std::string Take(std::string_view label, std::string_view utf8, int max_width = 0, bool trim = true);

  bool ok() const { return ok_; }
  // InvalidArgument naming the box and the character (or the width) when a Take failed; OK otherwise.
  const Status& status() const { return status_; }
  // The message for the user (CannotSavePrompt) when a Take failed.
  const Prompt& refusal() const { return refusal_; }

 private:
  bool ok_ = true;
  Status status_;
  Prompt refusal_;
};

}  // namespace wrenlow::editor
