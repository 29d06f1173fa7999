// What every editor Save hands back to its window besides its own values.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"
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

// Fills `o` for a record the Save needs that is no longer stored: NotFound and a "Cannot Save" prompt
// whose first line is `line`.
void SetGone(const std::string& line, SaveOutcome* o);

// The live person `id` into `*out`. NotFound with `*problem` ("There is no individual with record number
// N.") when there is none; `*out` is then the blank record.
Status LookUpPerson(const Database& db, int64_t id, Person* out, Prompt* problem);
// LookUpPerson for a Save: false, with `o` filled, when there is no such person.
bool LookUpPerson(const Database& db, int64_t id, Person* out, SaveOutcome* o);

class BoxReader;
// True, with `o` filled from the reader's refusal, when one of the reader's boxes could not be converted.
bool Refused(const BoxReader& r, SaveOutcome* o);

}  // namespace wrenlow::editor
