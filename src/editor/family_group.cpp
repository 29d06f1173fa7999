/*
 * Finds a person's family group or plans a new one; EnsureFamilyGroup runs the same plan and
 * applies it at once.
 */
#include "editor/family_group.h"

namespace wrenlow::editor {

Status EnsureFamilyGroup(Database& db, int64_t id, int64_t* fam) {
  ChangeSet set;
  int64_t f = 0;
  PlanFamilyGroup(db, id, &set, &f);
  WRENLOW_RETURN_IF_ERROR(db.Apply(set));
  *fam = f;
  return Status::OK();
}

void PlanFamilyGroup(const Database& db, int64_t id, ChangeSet* set, int64_t* fam) {
  int64_t f = db.FamilyOf(id);
  if (f > 0) {
    *fam = f;
    return;
  }
  // With 7 as the highest number the new group is 8. The number is not reserved until the set is
  // applied, so a second plan made before that would also get 8.
  f = db.HighestFamNum() + 1;
  set->AppendFamilyMember(f, id);
  *fam = f;
}

}  // namespace wrenlow::editor
