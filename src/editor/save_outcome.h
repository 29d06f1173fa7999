// What every editor Save hands back to its window besides its own values.
#pragma once

#include "data/status.h"
#include "shell/prompter.h"

namespace wrenlow::editor {

struct SaveOutcome {
  // OK: the writes were made (or, with `written` false, there was nothing to write).
  // InvalidArgument: a box could not be stored; nothing was written; `problem` is the message to show and
  // the page keeps its typed values and its light.
  // Any other code: the store failed; `problem` says so (title "Cannot Save").
  Status status;
  Prompt problem;
  bool written = false;

  bool ok() const { return status.ok(); }
};

// Fills `o` for a store failure: status and a "Cannot Save" prompt carrying the store's message.
void SetStoreFailure(const Status& s, SaveOutcome* o);

}  // namespace wrenlow::editor
