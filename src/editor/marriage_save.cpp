/*
 * Writes what the Marriage page holds, either as a new partner with a new marriage or over the
 * pair being shown. Both ways look up the edited person, pass the boxes through one BoxReader and
 * return before any write if one is refused. Each then puts a person row and a marriage row into a
 * single ChangeSet, so the two are stored together. The edited person's sex decides the partner's
 * sex and who goes into G_NUM and who into B_NUM.
 */
#include "editor/marriage_save.h"

#include "data/change_set.h"
#include "editor/box_text.h"

namespace wrenlow::editor {

namespace {

struct MarriageTexts {
  std::string title, f_name, l_name, sjn, dom, m_where, notes;
};

}  // namespace

MarriageSaveResult SaveMarriage(Database& db, int64_t edit_id, bool new_partner, const PartnerRow* shown,
                                const MarriageBoxes& boxes) {
  MarriageSaveResult res;
  Person person;
  if (!LookUpPerson(db, edit_id, &person, &res)) return res;
  if (!new_partner && shown == nullptr) return res;  // no partner shown: nothing to write

  BoxReader r;
  MarriageTexts t;
  t.title = r.Take("Title", boxes.title, width::kTitle);
  t.f_name = r.Take("First Name", boxes.f_name, width::kFName);
  t.l_name = r.Take("Last Name", boxes.l_name, width::kLName);
  t.sjn = r.Take("Sr. / Jr. / III / IV", boxes.sjn, width::kSjn);
  t.dom = r.Take("Date of Marriage", boxes.dom, width::kDom);
  t.m_where = r.Take("Place of Marriage", boxes.m_where, width::kMWhere);
  t.notes = r.Take("Marriage Notes", boxes.notes);
  if (Refused(r, &res)) return res;
  const bool man = person.is_male();
  const std::string partner_sex = man ? "F" : "M";

  auto fill_partner = [&](Person* q) {
    q->title = t.title;
    q->f_name = t.f_name;
    q->l_name = t.l_name;
    q->sjn = t.sjn;
    q->sex = partner_sex;
  };
  auto fill_marriage = [&](Marriage* m) {
    m->dom = t.dom;
    m->m_where = t.m_where;
    m->m_notes = t.notes;
  };

  if (new_partner) {
    std::vector<PartnerRow> partners = LoadPartners(db, person);
    // Counts on LoadPartners giving marriage order, so that the last row has the highest M_ORDER.
    // Orders 1 and 3 give 4, where the number of partners plus one would give 3, which is taken.
    int64_t order = partners.empty() ? 1 : partners.back().marriage.m_order + 1;
    Person q = Person::Blank();
    q.id_num = db.HighestPersonId() + 1;
    fill_partner(&q);
    Marriage m = Marriage::Blank();
    m.g_num = man ? person.id_num : q.id_num;
    m.b_num = man ? q.id_num : person.id_num;
    m.m_order = order;
    fill_marriage(&m);
    ChangeSet set;  // the new partner and the marriage: both or neither
    set.AppendPerson(q);
    set.AppendMarriage(m);
    std::vector<RecNo> appended;
    Status s = db.Apply(set, &appended);
    // The marriage went into the set after the person, so its record number is the last one.
    if (s.ok()) res.marriage_recno = appended.back();
    if (!s.ok()) {
      SetStoreFailure(s, &res);
      return res;
    }
    res.partner_id = q.id_num;
    res.written = true;
    return res;
  }

  // The shown partner and marriage, read afresh: another window may have changed them since.
  Person q = db.PersonById(shown->partner.id_num);
  Marriage m = db.MarriageAt(shown->marriage.recno);
  // The row must still join these two people, with the edited person on the side their sex calls
  // for; otherwise the save would overwrite a marriage that is not the one shown.
  if (!q.found() || !m.found() || Database::PartnerIn(m, person) != q.id_num ||
      (man ? m.g_num : m.b_num) != person.id_num) {
    SetGone("The shown partner or marriage is no longer stored.", &res);
    return res;
  }
  fill_partner(&q);
  fill_marriage(&m);
  ChangeSet set;
  set.UpdatePerson(q);
  set.UpdateMarriage(m);
  Status s = db.Apply(set);
  if (!s.ok()) {
    SetStoreFailure(s, &res);
    return res;
  }
  res.partner_id = q.id_num;
  res.marriage_recno = m.recno;
  res.written = true;
  return res;
}

}  // namespace wrenlow::editor
