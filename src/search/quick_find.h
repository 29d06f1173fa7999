// Quick find: the number typed into the quick find box, looked up among the Ahnentafel numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "data/database.h"
#include "shell/prompter.h"

namespace wrenlow {

// The number a text stands for: leading blanks are skipped and the longest leading part that forms a
// number (an optional sign, digits, an optional decimal point and digits) is taken; a text that does not
// begin with a number gives 0. "12abc" is 12, "1.5" is 1.5, "-3" is -3, "x1" and "" are 0.
double LeadingNumber(std::string_view text);

struct QuickFindResult {
  enum class Kind {
    kInvalid,  // the number is less than 1: InvalidNumberPrompt(); the dialog stays open
    kFound,    // `number` is held by `id`: current.number := number, current.id := id, the dialog closes
    kNoRoot,   // number 1 is held by nobody: current.number := 1, current.id := 1, the editor opens without a
               // person; the dialog stays open
    kNotFound,  // nobody holds the number: NotFoundPrompt(); the dialog stays open
  };
  Kind kind = Kind::kInvalid;
  uint64_t number = 0;
  int64_t id = 0;
};

// Reads `text` (code page 1252 or UTF-8; only ASCII matters) and looks the number up in AHNENTAFEL.
// A number with a fraction, or one too large for any stored number, is held by nobody.
QuickFindResult QuickFind(const Database& db, std::string_view text);

// "That number is not valid." / "That person was not found.", title "Warning: Not Found", OK, stop icon.
Prompt InvalidNumberPrompt();
Prompt NotFoundPrompt();

}  // namespace wrenlow
