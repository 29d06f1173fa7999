#include "editor/save_outcome.h"

#include "editor/box_text.h"

namespace wrenlow::editor {

void SetStoreFailure(const Status& s, SaveOutcome* o) {
  o->status = s;
  o->problem = Prompt{"Cannot Save",
                      {"The record could not be saved.", s.ToString()},
                      PromptIcon::kStop,
                      PromptButtons::kOk,
                      Answer::kOk};
}

}  // namespace wrenlow::editor
