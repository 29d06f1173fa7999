/*
 * Fills a family tree on disk for tests by turning short calls into store calls on one open
 * Database. A Someone collects the fields of one person and Put stores them; AddChild works out
 * the order and surname, then goes through AddPerson, which picks the identifier and calls Put.
 * The setup calls pass their Status to Check, so a failed step ends the program there instead of
 * surfacing later as a puzzling expectation. Reopen replaces the Database object, so a reference
 * taken from db() earlier must not be used after it.
 */
#include "testing/family_tree.h"

#include <cstdio>
#include <cstdlib>

namespace wrenlow::testing {

Someone::Someone(int64_t id, const std::string& f_name, const std::string& l_name, const std::string& sex,
                 int64_t f_num, int64_t m_num, int64_t ord, bool a_flag)
    : person_(Person::Blank()) {
  person_.id_num = id;
  person_.f_name = f_name;
  person_.l_name = l_name;
  person_.sex = sex;
  person_.f_num = f_num;
  person_.m_num = m_num;
  person_.ord = ord;
  person_.a_flag = a_flag;
}

Someone& Someone::Father(int64_t id) {
  person_.f_num = id;
  return *this;
}
Someone& Someone::Mother(int64_t id) {
  person_.m_num = id;
  return *this;
}
Someone& Someone::Parents(int64_t father, int64_t mother) { return Father(father).Mother(mother); }
Someone& Someone::Order(int64_t ord) {
  person_.ord = ord;
  return *this;
}
Someone& Someone::Direct(bool a_flag) {
  person_.a_flag = a_flag;
  return *this;
}
Someone& Someone::Born(const std::string& dob, const std::string& where) {
  person_.dob = dob;
  person_.b_where = where;
  return *this;
}
Someone& Someone::Died(const std::string& dod, const std::string& where) {
  person_.dod = dod;
  person_.d_where = where;
  return *this;
}
Someone& Someone::Notes(const std::string& ind_notes) {
  person_.ind_notes = ind_notes;
  return *this;
}

// dir_ is declared before db_, so the folder exists before Open uses its path, and on destruction
// the database object goes before the folder is removed.
FamilyTree::FamilyTree(FileSystem* fs, bool in_memory) : dir_(in_memory), fs_(fs) { Open(); }

FamilyTree::~FamilyTree() {
  if (db_) (void)db_->Close();  // a failed close has nothing left to tell a test that is over
}

// abort() runs no destructors, so after a failure the temporary folder stays on disk. The message
// goes to stderr, where a death test can match it.
void FamilyTree::Check(const Status& s, const std::string& what) {
  if (s.ok()) return;
  std::fprintf(stderr, "family tree for tests: %s failed: %s\n", what.c_str(), s.ToString().c_str());
  std::abort();
}

void FamilyTree::Open() {
  Check(Database::Open(dir_.path(), Database::Mode::kReadWrite, &db_, nullptr, fs_), "opening the tree");
}

void FamilyTree::Reopen() {
  Check(db_->Close(), "closing the tree");
  // The old object goes before Open makes the new one, so the two never hold the same tables at
  // once.
  db_.reset();
  Open();
}

// Rewriting replaces the whole person: fields left blank in p overwrite the stored ones. Use Edit
// to change some fields and keep the rest.
FamilyTree& FamilyTree::Put(const Person& p) {
  const Person old = db_->PersonById(p.id_num);
  if (old.found()) {
    Person changed = p;
    // A Someone is built without a record number, so the live record's number is filled in to
    // direct the update there.
    changed.recno = old.recno;
    Check(db_->UpdatePerson(changed), "rewriting person " + std::to_string(p.id_num));
  } else {
    Check(db_->AppendPerson(p), "adding person " + std::to_string(p.id_num));
  }
  return *this;
}

int64_t FamilyTree::AddPerson(const std::string& f_name, const std::string& l_name, const std::string& sex,
                              int64_t f_num, int64_t m_num, int64_t ord) {
  const int64_t id = db_->HighestPersonId() + 1;
  Put(Someone(id, f_name, l_name, sex, f_num, m_num, ord));
  return id;
}

int64_t FamilyTree::AddChild(int64_t father, int64_t mother, const std::string& f_name,
                             const std::string& sex) {
  // With father 0 these are all the mother's children, whoever their father is.
  const std::vector<Person> siblings = father ? db_->ChildrenOfFather(father) : db_->ChildrenOfMother(mother);
  int64_t ord = 0;
  // Takes the highest order, not the count, so gaps cause no repeats: orders 1 and 4 give 5.
  // Without siblings it stays 0 and the child gets 1.
  for (const Person& s : siblings) ord = std::max(ord, s.ord);
  const std::string surname = father ? T(db_->PersonById(father).l_name) : T(db_->PersonById(mother).l_name);
  return AddPerson(f_name, surname, sex, father, mother, ord + 1);
}

FamilyTree& FamilyTree::Edit(int64_t id, const std::function<void(Person&)>& change) {
  Person p = db_->PersonById(id);
  // Stops here with a NotFound of its own, before the callback can change a person that does not
  // exist.
  if (!p.found()) Check(Status::NotFound("person " + std::to_string(id)), "editing a person");
  change(p);
  Check(db_->UpdatePerson(p), "rewriting person " + std::to_string(id));
  return *this;
}

FamilyTree& FamilyTree::SetSex(int64_t id, const std::string& sex) {
  return Edit(id, [&](Person& p) { p.sex = sex; });
}

FamilyTree& FamilyTree::Number(int64_t id, uint64_t ahnen) {
  Check(db_->AppendNumber(id, ahnen), "adding number " + std::to_string(ahnen));
  return *this;
}

FamilyTree& FamilyTree::Group(int64_t fam, int64_t id) {
  Check(db_->AppendFamilyMember(fam, id), "adding person " + std::to_string(id) + " to a group");
  return *this;
}

RecNo FamilyTree::Marry(int64_t groom, int64_t bride, int64_t m_order, const std::string& dom,
                        const std::string& m_where) {
  Marriage m = Marriage::Blank();
  m.g_num = groom;
  m.b_num = bride;
  m.m_order = m_order;
  m.dom = dom;
  m.m_where = m_where;
  RecNo r = 0;
  Check(db_->AppendMarriage(m, &r), "adding a marriage");
  return r;
}

RecNo FamilyTree::AddCensus(int64_t fam, const std::string& c_year, const std::string& county) {
  CensusReturn c = CensusReturn::Blank();
  c.fam_num = fam;
  c.c_year = c_year;
  c.county = county;
  RecNo r = 0;
  Check(db_->AppendCensus(c, &r), "adding a census return");
  return r;
}

RecNo FamilyTree::AddNotes(int64_t fam, const std::string& histnotes, const std::string& miscnotes) {
  Notes n;
  n.fam_num = fam;
  n.histnotes = histnotes;
  n.miscnotes = miscnotes;
  RecNo r = 0;
  Check(db_->AppendNotes(n, &r), "adding notes");
  return r;
}

FamilyTree& FamilyTree::SetPrefs(const std::function<void(Prefs&)>& change) {
  // Starts from the stored row so that preferences the callback leaves alone keep their values.
  Prefs p = db_->GetPrefs();
  change(p);
  Check(db_->UpdatePrefs(p), "rewriting the preferences");
  return *this;
}

FamilyTree& FamilyTree::SetConfirmations(bool on) {
  return SetPrefs([on](Prefs& p) { p.showconfrm = on ? 1 : 0; });
}

}  // namespace wrenlow::testing
