// Merging two person records that describe the same individual: the window's Search checks, and the plan
// of record changes that Merge writes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/change_set.h"
#include "data/database.h"
#include "data/records.h"
#include "shell/prompter.h"

namespace wrenlow::maintenance {

// The nine fields shown side by side, in row order: TITLE, F_NAME, L_NAME, SJN, DOB, B_WHERE, DOD, D_WHERE,
// BURIED. Values are code page 1252 text as stored (blank padding included).
inline constexpr int kMergeRows = 9;
using MergeValues = std::array<std::string, kMergeRows>;
MergeValues MergeValuesOf(const Person& p);

// The merged column: a row the user filled with "->" or "<-" holds the chosen value (which may be empty,
// the one way to empty a field on purpose); a row never chosen holds nothing and keeps the kept record's
// value, or the other record's where the kept one's is blank.
using MergeChoices = std::array<std::optional<std::string>, kMergeRows>;
// Every row chosen, with the values given.
MergeChoices ChooseAll(const MergeValues& values);

struct MergeSearch {
  bool passed = false;  // Merge may be enabled
  bool found1 = false, found2 = false;
  Person rec1, rec2;  // the records found (blank when not found)
  Prompt error;       // when !passed: the one "Error" message (the last failed check)
};

// Search: both numbers must name live persons (greater than 0), and the two records may not both have a
// father number, nor both a mother number. Two different records are refused, too, when one is an ancestor
// of the other (a merge would make a person their own parent) or when they are partners in a marriage (a
// person married to themself). The same number twice passes when that person has at most one of each (it
// always does).
MergeSearch SearchMerge(const Database& db, int64_t n1, int64_t n2);

// What Merge writes: one change set. The smaller number stays; the larger one goes.
struct MergePlan {
  int64_t keep_id = 0, drop_id = 0;
  ChangeSet changes;  // appends, then updates (the kept record first), then deleted marks (the larger last)
  // The kept record's fields that the merge changes, by their captions ("First Name", "Died", "Father",
  // ...), in row order then field order; empty when nothing of the kept row changes.
  std::vector<std::string> changed_fields;
};

// The merge of records n1 and n2 (a passing Search) with the merged column:
//  - the smaller record keeps its row and takes the nine merged values (a row never chosen keeps the kept
//    record's value, or the larger one's where the kept one's is blank); F_NUM and M_NUM go to whichever
//    record had them (a number naming either of the two records is dropped: nobody is their own parent);
//    A_FLAG, DNAMATCH, NOTABLE and VETERAN are true when either was; SEX, FULLTITLE, VERIFSTAT, PRIV_LVL and
//    ORD are the smaller record's, or the larger one's where the smaller's is blank or 0; the larger one's
//    notes are appended to the smaller's (a blank line between) when they differ;
//  - every child of the larger record (F_NUM or M_NUM) names the smaller one;
//  - the larger one's marriages (G_NUM, B_NUM) name the smaller one and follow its own marriages in
//    M_ORDER (numbered on from its last one in that role);
//  - the larger one's AHNENTAFEL rows become the smaller one's (new rows in the same order, old ones
//    deleted);
//  - its family group: the smaller record takes over the larger one's membership when it has no group of
//    its own; when both are in different groups the two groups become one, the smaller record's: the other
//    members of the larger one's group join it (so no group is left with half its members), the census
//    returns move into it, the history and miscellany are appended to its notes (a new notes row when it
//    has none) and the old notes row is deleted; in every case the larger record's FAMGROUPS row goes;
//  - the larger record is marked deleted.
// With n1 == n2 the plan is empty: a record merged with itself is left as it is. Reads the tables only.
MergePlan PlanMerge(const Database& db, int64_t n1, int64_t n2, const MergeChoices& merged);

// Writes the plan as one unit (Database::Apply): after a crash or power cut either all of the merge is in
// the tables or none of it. A refused set changes nothing and says why.
Status ApplyMerge(Database& db, const MergePlan& plan);

}  // namespace wrenlow::maintenance
