#include "editor/census_save.h"

#include "editor/box_text.h"
#include "editor/editor_data.h"
#include "editor/family_group.h"

namespace wrenlow::editor {

CensusSaveResult SaveCensus(Database& db, int64_t edit_id, bool new_return, RecNo shown_recno,
                            const CensusBoxes& boxes) {
  CensusSaveResult res;
  Person person;
  if (!LookUpPerson(db, edit_id, &person, &res)) return res;
  if (!new_return && shown_recno == 0) return res;  // no return shown: nothing to write

  CensusReturn c;
  if (new_return) {
    c = CensusReturn::Blank();
  } else {
    // The shown return is found by its own record: two returns of one year in one group stay apart.
    c = db.CensusAt(shown_recno);
    if (!c.found()) {
      SetGone("The shown census return is no longer stored.", &res);
      return res;
    }
  }

  BoxReader r;
  c.c_year = r.Take("Year", boxes.c_year, width::kCYear);
  c.c_date = r.Take("Date", boxes.c_date, width::kCDate);
  c.county = r.Take("County", boxes.county, width::kCounty);
  for (size_t i = 0; i < c.info.size(); ++i) {
    std::string label = i == 0 ? "Head of Household" : "Census Entry " + std::to_string(i + 1);
    c.info[i] = r.Take(label, boxes.info[i], width::kInfo);
  }
  if (Refused(r, &res)) return res;

  // A new return and the family group it may need are one change set.
  ChangeSet set;
  if (new_return) {
    int64_t fam = 0;
    PlanFamilyGroup(db, edit_id, &set, &fam);
    c.fam_num = fam;
    res.saved_recno = db.NextRecNo(TableId::kCensus);
    set.AppendCensus(c);
  } else {
    set.UpdateCensus(c);
    res.saved_recno = c.recno;
  }
  Status s = db.Apply(set);
  if (!s.ok()) {
    if (new_return) res.saved_recno = 0;
    SetStoreFailure(s, &res);
    return res;
  }
  res.written = true;
  res.fam_num = c.fam_num;
  // The list the page shows is the edited person's group's, whatever group the return belongs to.
  int64_t fam = db.FamilyOf(edit_id);
  if (fam > 0) res.census = db.CensusOf(fam);
  res.shown = CensusIndexByYear(res.census, c.c_year, 0);
  return res;
}

}  // namespace wrenlow::editor
