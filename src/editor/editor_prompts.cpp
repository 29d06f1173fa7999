/*
 * Builds the record editor's messages as plain Prompt values. Nothing here shows a message or acts
 * on an answer: the caller passes the value on and deals with the reply. Two of the builders pick
 * their wording by page number.
 */
#include "editor/editor_prompts.h"

namespace wrenlow::editor {

// Yes stays the default in both forms; with_cancel changes the button set alone. A caller that
// passes true must also deal with Cancel as an answer.
Prompt SaveFirstPrompt(bool with_cancel) {
  return Prompt{"Save?",
                {"You have unsaved changes.", "Do you want to save first?"},
                PromptIcon::kQuestion,
                with_cancel ? PromptButtons::kYesNoCancel : PromptButtons::kYesNo,
                Answer::kYes};
}

Prompt PendingChangesPrompt() {
  return Prompt{"Pending changes",
                {"You have unsaved changes on another tab"},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

Prompt AddUnsavedPrompt() {
  // The empty element sets the question apart from the two lines that explain the answers.
  return Prompt{"Warning: Unsaved Information",
                {"Do you want to save the current record?", "", "Select YES to save changes",
                 "Select NO to discard changes"},
                PromptIcon::kQuestion,
                PromptButtons::kYesNoCancel,
                Answer::kYes};
}

Prompt AddBlankPrompt(int page) {
  // Page 2 gets its text from the final branch, as does any number other than 3 and 4, so a
  // further page with a list needs its own case here.
  const char* what = page == 3 ? "a child" : page == 4 ? "a census return" : "a marriage";
  // For page 3 the second line reads "record before adding a child."; the std::string is needed
  // because + cannot join a literal and a char pointer.
  return Prompt{"Add a record blank?",
                {"You will need to add a blank", std::string("record before adding ") + what + ".", "",
                 "Add a Blank Record?"},
                PromptIcon::kQuestion,
                PromptButtons::kOkCancel,
                Answer::kOk};
}

Prompt MissingSexPrompt() {
  return Prompt{"Missing Data",
                {"You must first enter a sex on the Individual page"},
                PromptIcon::kNone,
                PromptButtons::kOk,
                Answer::kOk};
}

Prompt MissingPartnerPrompt() {
  return Prompt{"Missing Data",
                {"You must first add a spouse/partner on the Marriage page"},
                PromptIcon::kNone,
                PromptButtons::kOk,
                Answer::kOk};
}

Prompt SavedPrompt(int page) {
  if (page >= 5) {
    return Prompt{
        "Record Update", {"Record Saved."}, PromptIcon::kInformation, PromptButtons::kOk, Answer::kOk};
  }
  return Prompt{
      "Record Save", {"Update Successful"}, PromptIcon::kInformation, PromptButtons::kOk, Answer::kOk};
}

Prompt NeedNumberPrompt() {
  return Prompt{"Warning: Need Number",
                {"Please use Search->Quick Search or click on the binoculars icon to select a number first."},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

}  // namespace wrenlow::editor
