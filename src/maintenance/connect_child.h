// Connecting a recorded child to a recorded father and mother: the window's Search checks and its write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/records.h"
#include "shell/prompter.h"

namespace wrenlow::maintenance {

struct ConnectSearch {
  bool found_father = false, found_mother = false, found_child = false;
  Person father, mother, child;    // blank when not found
  std::vector<std::string> lines;  // one per inconsistency, in the order of the checks
  bool passed() const { return lines.empty(); }
  Prompt Report() const;  // the "Error Report" message for the lines
};

// Search with the three numbers as typed (not-a-number counts as 0) and the "Change Existing Parents" tick:
//   "Error - father's sex" / "Father's record not found", "Error - mother's sex" / "Mother's record not
//   found", "Child's father already entered", "Child's mother already entered" (both unless ticked), the
//   two lines "Child flagged as direct ancestor." and "(to continue would cause ahnentafel issues at this
//   time)" (ticked or not) / "Child's record not found", "No marriage/relationship found for parents" (no
//   live MARRIAGES row with G_NUM = father and B_NUM = mother as typed), and last "Child cannot be an
//   ancestor of its own parents" when the child found is the father or the mother or an ancestor of either
//   through F_NUM and M_NUM (which would make a person their own ancestor).
ConnectSearch SearchConnect(const Database& db, int64_t father, int64_t mother, int64_t child,
                            bool change_existing);

// True when `person` is `of` or an ancestor of `of` through F_NUM/M_NUM (every line followed once, so a
// loop already in the data ends the walk).
bool IsSelfOrAncestor(const Database& db, int64_t person, int64_t of);

// Connect: sets the child's F_NUM and M_NUM to the two numbers, nothing else (one change set).
// NotFound when the child is no live person.
Status ConnectChild(Database& db, int64_t father, int64_t mother, int64_t child);

Prompt ConnectDonePrompt();  // "Done", titled "Confirmation"

}  // namespace wrenlow::maintenance
