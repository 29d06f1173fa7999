// Save of the editor's Children page: a new child of the edited person and the shown partner, or the
// shown child's own row.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"
#include "editor/person_boxes.h"
#include "editor/save_outcome.h"

namespace wrenlow::editor {

struct ChildBoxes : PersonBoxes {};  // UTF-8, as typed; PRIV_LVL 0..4 on this page

struct ChildSaveResult : SaveOutcome {
  int64_t child_id = 0;  // the saved child; the window finds it again in the re-read CHILD_ptr
};

// `new_child` is the page's bAddChild. `shown_child_id` is the shown child (0: none, then an existing-child
// Save writes nothing, OK with written false). `shown_partner_id` is the partner shown on the Marriage page,
// the other parent of a new child.
//
// New child: identifier = highest live ID_NUM + 1; ORD = the last child's ORD + 1 among all the person's
// children (1 for the first); F_NUM/M_NUM = person/partner for a man, partner/person otherwise; A_FLAG
// false; DNAMATCH false. A new child without a shown partner is refused (InvalidArgument, problem titled
// "Missing Data": "You must first add a spouse/partner on the Marriage page").
// Existing child: the child's row is rewritten; F_NUM, M_NUM, ORD, A_FLAG and DNAMATCH stay as stored.
// Every box is checked before the write; InvalidArgument with `problem` when one cannot be stored.
ChildSaveResult SaveChild(Database& db, int64_t edit_id, bool new_child, int64_t shown_child_id,
                          int64_t shown_partner_id, const ChildBoxes& boxes);

}  // namespace wrenlow::editor
