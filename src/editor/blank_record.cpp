/*
 * Tests the conditions in a fixed order and lets the first that applies decide: unsaved changes,
 * missing sex, missing partner, pending blank, empty list.
 */
#include "editor/blank_record.h"

#include "editor/editor_prompts.h"

namespace wrenlow::editor {

BlankDecision CheckBlankRecord(int page, bool changed, bool blank_pending, bool list_empty,
                               const Person& person, bool has_partner) {
  BlankDecision d;
  if (changed) return d;
  // A sex made up only of blanks counts as missing, just like an empty one.
  const bool sex_stored = !person.sex.empty() && person.sex.find_first_not_of(' ') != std::string::npos;
  if ((page == 2 || page == 3) && !sex_stored) {
    d.action = BlankAction::kRefuse;
    d.prompt = MissingSexPrompt();
    return d;
  }
  if (page == 3 && !has_partner) {
    d.action = BlankAction::kRefuse;
    d.prompt = MissingPartnerPrompt();
    return d;
  }
  if (blank_pending) {
    d.action = BlankAction::kPrepare;
  } else if (list_empty) {
    d.action = BlankAction::kAsk;
    d.prompt = AddBlankPrompt(page);
  }
  return d;
}

}  // namespace wrenlow::editor
