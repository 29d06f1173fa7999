// The blank-record check of the Marriage (2), Children (3) and Census (4) pages (`checkadd2` ..
// `checkadd4`): what the page does when Add is pressed or one of its boxes receives the focus.
#pragma once

#include "data/records.h"
#include "shell/prompter.h"

namespace wrenlow::editor {

enum class BlankAction {
  kNothing,  // the page has unsaved changes, or it shows a record and no blank is pending
  kRefuse,   // a prerequisite failed: show `prompt` ("Missing Data"); the blank flag stays as it was
  kPrepare,  // a blank is pending: prepare it (clear the boxes, light on, buttons off, focus first box)
  kAsk,      // the list is empty: ask `prompt` ("Add a record blank?"); OK turns the flag on and prepares
};

struct BlankDecision {
  BlankAction action = BlankAction::kNothing;
  Prompt prompt;  // for kRefuse and kAsk
};

// `changed` is the page's change flag, `blank_pending` its blank-record flag, `list_empty` whether it has no
// partner / child / return to show, `person` the edited person as stored (its SEX), `has_partner` whether
// the Marriage page shows a partner. Prerequisites: pages 2 and 3 need a stored sex; page 3 also a partner.
BlankDecision CheckBlankRecord(int page, bool changed, bool blank_pending, bool list_empty,
                               const Person& person, bool has_partner);

}  // namespace wrenlow::editor
