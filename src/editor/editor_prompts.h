// The record editor's shared prompts, built in one place so windows and tests use the same texts.
#pragma once

#include "shell/prompter.h"

namespace wrenlow::editor {

// checksave: "You have unsaved changes." / "Do you want to save first?", question icon, titled "Save?";
// Yes/No with Yes the default (checksave), or Yes/No/Cancel (`with_cancel`, the Close button).
Prompt SaveFirstPrompt(bool with_cancel);
// Switching the edited person while another page has changes: OK, stop icon, titled "Pending changes".
Prompt PendingChangesPrompt();
// Add with unsaved changes: Yes/No/Cancel, question icon, titled "Warning: Unsaved Information".
Prompt AddUnsavedPrompt();
// The empty-list question of page 2, 3 or 4: OK/Cancel, question icon, OK the default, titled
// "Add a record blank?"; "record before adding a marriage." / "... a child." / "... a census return.".
Prompt AddBlankPrompt(int page);
// Blank-record prerequisites: OK, titled "Missing Data".
Prompt MissingSexPrompt();      // "You must first enter a sex on the Individual page"
Prompt MissingPartnerPrompt();  // "You must first add a spouse/partner on the Marriage page"
// After a successful Save when USERPREFS.SHOWCONFRM is 1: pages 1-4 "Update Successful" titled
// "Record Save"; pages 5, 6 "Record Saved." titled "Record Update". OK, information icon.
Prompt SavedPrompt(int page);
// Activate with no person: OK, stop icon, titled "Warning: Need Number".
Prompt NeedNumberPrompt();

}  // namespace wrenlow::editor
