#include "editor/family_group.h"

namespace wrenlow::editor {

Status EnsureFamilyGroup(Database& db, int64_t id, int64_t* fam) {
  int64_t f = db.FamilyOf(id);
  if (f > 0) {
    *fam = f;
    return Status::OK();
  }
  f = db.HighestFamNum() + 1;
  WRENLOW_RETURN_IF_ERROR(db.AppendFamilyMember(f, id));
  *fam = f;
  return Status::OK();
}

}  // namespace wrenlow::editor
