// The store against a reference model: random appends, updates, deletes, undeletes, change sets, packs and
// reopenings are applied both to a family tree and to plain vectors of records, and every query is compared
// after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <tuple>

#include "data/change_set.h"
#include "data/database.h"
#include "data/format/code_page.h"
#include "data/index/person_names.h"
#include "data/table.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

// The expected state of the tree in plain vectors. A mark only sets a flag, so positions and
// record numbers hold until Pack drops the marked records and renumbers the rest. The queries are
// plain scans in record order, slow but easy to trust as a yardstick, and skip deleted records.
struct Model {
  struct Rec {
    Person p;
    bool deleted = false;
  };
  struct MRec {
    Marriage m;
    bool deleted = false;
  };
  std::vector<Rec> persons;  // index = record number - 1
  std::vector<MRec> marriages;
  struct NRec {
    int64_t id;
    uint64_t n;
    bool deleted = false;
  };
  std::vector<NRec> numbers;
  struct CRec {
    CensusReturn c;
    bool deleted = false;
  };
  std::vector<CRec> census;

  // The numbers come out in record order, not by value, and Compare asks the same order of the
  // database.
  std::vector<uint64_t> NumbersOf(int64_t id) const {
    std::vector<uint64_t> out;
    for (const auto& r : numbers) {
      if (!r.deleted && r.id == id) out.push_back(r.n);
    }
    return out;
  }
  // 0 means that no live record holds the number; the test gives out identifiers from 1 up, so it
  // can't be mistaken for a person.
  int64_t WithNumber(uint64_t n) const {
    for (const auto& r : numbers) {
      if (!r.deleted && r.n == n) return r.id;
    }
    return 0;
  }
  // Sorts pairs of year text and record number, so returns of the same year stay in record order.
  // The year is padded to four characters so that a shorter text would compare as the stored field
  // does.
  std::vector<RecNo> CensusOf(int64_t fam) const {
    std::vector<std::pair<std::string, RecNo>> v;
    for (size_t i = 0; i < census.size(); ++i) {
      if (!census[i].deleted && census[i].c.fam_num == fam)
        v.push_back({Pad(census[i].c.c_year, 4), RecNo(i + 1)});
    }
    std::sort(v.begin(), v.end());
    std::vector<RecNo> out;
    for (auto& [y, r] : v) out.push_back(r);
    return out;
  }

  // Appends draw identifiers from 1 to 40, so several live records can share one; the lowest
  // record number wins, and the database must choose the same. The pointer leads into `persons`
  // and is good only until that vector changes.
  const Person* ById(int64_t id) const {
    for (const auto& r : persons) {
      if (!r.deleted && r.p.id_num == id) return &r.p;
    }
    return nullptr;
  }
  // The children of a parent (by F_NUM, or by M_NUM when `by_mother`), ascending ORD, then record number.
  std::vector<RecNo> Children(int64_t parent, bool by_mother = false) const {
    // ORD is compared as a number, which matters for the -1 the test uses: here it comes before 0,
    // while as ten-character text it would come after, since a minus is a higher byte than a
    // blank.
    std::vector<std::pair<int64_t, RecNo>> v;
    for (size_t i = 0; i < persons.size(); ++i) {
      const Person& p = persons[i].p;
      if (!persons[i].deleted && (by_mother ? p.m_num : p.f_num) == parent)
        v.push_back({p.ord, RecNo(i + 1)});
    }
    std::sort(v.begin(), v.end());
    std::vector<RecNo> out;
    for (auto& [o, r] : v) out.push_back(r);
    return out;
  }
  // The marriages of a partner (by G_NUM, or by B_NUM when `as_bride`), ascending M_ORDER, then record.
  std::vector<RecNo> AsGroom(int64_t partner, bool as_bride = false) const {
    std::vector<std::pair<int64_t, RecNo>> v;
    for (size_t i = 0; i < marriages.size(); ++i) {
      const Marriage& m = marriages[i].m;
      if (!marriages[i].deleted && (as_bride ? m.b_num : m.g_num) == partner)
        v.push_back({m.m_order, RecNo(i + 1)});
    }
    std::sort(v.begin(), v.end());
    std::vector<RecNo> out;
    for (auto& [o, r] : v) out.push_back(r);
    return out;
  }
  // Live records keep their order and close up the gaps: of records 1, 2 and 3 with 2 deleted, the
  // old 3 becomes 2. The number entries carry no record number of their own, so filtering them is
  // enough.
  void Pack() {
    std::vector<Rec> p;
    for (auto& r : persons) {
      if (!r.deleted) p.push_back(r);
    }
    persons = p;
    // Each copy carries its own recno, and later updates hand such a copy to the database, so an
    // old number left here would address another record.
    for (size_t i = 0; i < persons.size(); ++i) persons[i].p.recno = RecNo(i + 1);
    std::vector<MRec> m;
    for (auto& r : marriages) {
      if (!r.deleted) m.push_back(r);
    }
    marriages = m;
    for (size_t i = 0; i < marriages.size(); ++i) marriages[i].m.recno = RecNo(i + 1);
    std::vector<NRec> n;
    for (auto& r : numbers) {
      if (!r.deleted) n.push_back(r);
    }
    numbers = n;
    std::vector<CRec> c;
    for (auto& r : census) {
      if (!r.deleted) c.push_back(r);
    }
    census = c;
    for (size_t i = 0; i < census.size(); ++i) census[i].c.recno = RecNo(i + 1);
  }
};

// An identifier far beyond any a small tree hands out, used now and then as a parent or partner.
constexpr int64_t kFarId = 500000;

// Texts are compared without trailing blanks because the model keeps them as generated, while the
// store gives them back padded to the field width.
void ExpectSamePerson(const Person& got, const Person& want) {
  EXPECT_EQ(got.recno, want.recno);
  EXPECT_EQ(got.id_num, want.id_num);
  EXPECT_EQ(TrimRight(got.f_name), TrimRight(want.f_name));
  EXPECT_EQ(TrimRight(got.l_name), TrimRight(want.l_name));
  EXPECT_EQ(got.f_num, want.f_num);
  EXPECT_EQ(got.ord, want.ord);
  EXPECT_EQ(got.a_flag, want.a_flag);
  EXPECT_EQ(got.ind_notes, want.ind_notes);
}

// Every field of two persons, texts as stored (blank-padded).
void ExpectEqualPersons(const Person& a, const Person& b) {
  EXPECT_EQ(a.recno, b.recno);
  EXPECT_EQ(a.id_num, b.id_num);
  auto texts = [](const Person& p) {
    return std::vector<std::string>{p.title,   p.f_name, p.l_name,  p.sjn,    p.fulltitle, p.sex,      p.dob,
                                    p.b_where, p.dod,    p.d_where, p.buried, p.verifstat, p.ind_notes};
  };
  EXPECT_EQ(texts(a), texts(b));
  for (auto number : {&Person::f_num, &Person::m_num, &Person::ord, &Person::priv_lvl})
    EXPECT_EQ(a.*number, b.*number);
  for (auto flag : {&Person::a_flag, &Person::dnamatch, &Person::notable, &Person::veteran})
    EXPECT_EQ(a.*flag, b.*flag);
}

// The children and marriages of identifier id, as persons and marriages and as record numbers, both ways.
// `into` is one vector read into list after list (ChildrenInto), so each list is read over the persons and
// texts of the one before: longer or shorter lists, longer or shorter notes.
void CompareLists(const Database& db, const Model& m, int64_t id, PersonList* into) {
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "by mother, as bride" : "by father, as groom");
    // Identifier 0 stands for no parent, so the database must give an empty list for it. The
    // model's scan would instead find the persons whose parent field is 0, hence the special case;
    // the marriages below need it too.
    const std::vector<RecNo> want_kids = id == 0 ? std::vector<RecNo>{} : m.Children(id, second);
    std::vector<RecNo> kids;
    for (const auto& c : second ? db.ChildrenOfMother(id) : db.ChildrenOfFather(id)) {
      kids.push_back(c.recno);
      ExpectSamePerson(c, m.persons[c.recno - 1].p);
    }
    // The vectors are compared as they stand, so a right set of children in the wrong order fails
    // as well.
    ASSERT_EQ(kids, want_kids);
    ASSERT_EQ(second ? db.ChildRecordsOfMother(id) : db.ChildRecordsOfFather(id), want_kids);
    const std::vector<RecNo> want_marr = id == 0 ? std::vector<RecNo>{} : m.AsGroom(id, second);
    std::vector<RecNo> marr;
    for (const auto& x : second ? db.MarriagesAsBride(id) : db.MarriagesAsGroom(id)) {
      marr.push_back(x.recno);
      EXPECT_EQ(x.m_notes, m.marriages[x.recno - 1].m.m_notes);
      EXPECT_EQ(x.g_num, m.marriages[x.recno - 1].m.g_num);
      EXPECT_EQ(x.b_num, m.marriages[x.recno - 1].m.b_num);
    }
    ASSERT_EQ(marr, want_marr);
    ASSERT_EQ(second ? db.MarriageRecordsAsBride(id) : db.MarriageRecordsAsGroom(id), want_marr);
  }
  // The sex rule picks one of the two.
  Person p;
  // Only an identifier and a sex are set. Everything but M, a blank included, must take the
  // mother's and the bride's side.
  p.id_num = id;
  for (const char* sex : {"M", "F", " "}) {
    p.sex = sex;
    const bool man = sex[0] == 'M';
    ASSERT_EQ(db.ChildRecordsOf(p), man ? db.ChildRecordsOfFather(id) : db.ChildRecordsOfMother(id));
    const std::vector<Person> whole = db.ChildrenOf(p);
    db.ChildrenInto(p, into);
    // Persons left over from a longer list read before would show up here as a larger size. The
    // check also keeps the loop's index within both lists.
    ASSERT_EQ(into->size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) ExpectEqualPersons((*into)[i], whole[i]);
    ASSERT_EQ(db.MarriageRecordsOf(p), man ? db.MarriageRecordsAsGroom(id) : db.MarriageRecordsAsBride(id));
  }
}

void Compare(const Database& db, const Model& m) {
  size_t live = 0;
  int64_t highest = 0;
  for (const auto& r : m.persons) {
    if (r.deleted) continue;
    ++live;
    highest = std::max(highest, r.p.id_num);
  }
  ASSERT_EQ(db.PersonCount(), live);
  ASSERT_EQ(db.HighestPersonId(), highest);
  ASSERT_EQ(db.GetTable(TableId::kIndividuals).record_count(), m.persons.size());
  PersonList into;
  for (int64_t id = 0; id <= 40; ++id) {
    SCOPED_TRACE(id);
    const Person* want = m.ById(id);
    Person got = db.PersonById(id);
    ASSERT_EQ(got.found(), want != nullptr);
    if (want) ExpectSamePerson(got, *want);
    ASSERT_NO_FATAL_FAILURE(CompareLists(db, m, id, &into));
    ASSERT_EQ(db.NumberValuesOf(id), id == 0 ? std::vector<uint64_t>{} : m.NumbersOf(id));
    ASSERT_EQ(db.PersonWithNumber(static_cast<uint64_t>(id)),
              id == 0 ? 0 : m.WithNumber(static_cast<uint64_t>(id)));
    std::vector<RecNo> cens;
    for (const auto& c : db.CensusOf(id)) {
      cens.push_back(c.recno);
      EXPECT_EQ(TrimRight(c.info[13]), TrimRight(m.census[c.recno - 1].c.info[13]));
    }
    ASSERT_EQ(cens, id == 0 ? std::vector<RecNo>{} : m.CensusOf(id));
  }
  // The name orders, kept through the writes since they were made (or made again after a pack, a bulk load
  // or a reopening), hold the live persons with an identifier of 1 or more by their trimmed, upper-cased
  // names joined ("last\0first\0", "first\0last\0"), then identifier and record.
  const PersonNames& names = db.NameOrders();
  for (PersonNames::By by : {PersonNames::By::kLastFirst, PersonNames::By::kFirstLast}) {
    const bool by_last = by == PersonNames::By::kLastFirst;
    auto joined = [by_last](const std::string& l, const std::string& f) {
      return (by_last ? l : f) + '\0' + (by_last ? f : l) + '\0';
    };
    std::vector<std::tuple<std::string, int64_t, RecNo>> want, got;
    for (size_t i = 0; i < m.persons.size(); ++i) {
      const Person& p = m.persons[i].p;
      if (m.persons[i].deleted || p.id_num < 1) continue;
      want.emplace_back(joined(UpperCp1252(Trim(p.l_name)), UpperCp1252(Trim(p.f_name))), p.id_num,
                        RecNo(i + 1));
    }
    std::sort(want.begin(), want.end());
    names.ForEach(by, 0, names.size(), [&](const PersonNames::Entry& e) {
      got.emplace_back(
          joined(std::string(names.last_names()[e.last]), std::string(names.first_names()[e.first])),
          names.IdOf(e), e.recno);
    });
    ASSERT_EQ(got, want) << (by_last ? "by last name" : "by first name");
  }
  // Parents and partners outside the identifiers handed out: negative, and far beyond the highest.
  for (int64_t id : {int64_t{-2}, int64_t{-1}, kFarId, kFarId + 1, int64_t{1} << 40}) {
    SCOPED_TRACE(id);
    ASSERT_NO_FATAL_FAILURE(CompareLists(db, m, id, &into));
  }
}

TEST(ReferenceModelTest, RandomOperationsMatchThePlainModel) {
  testing::TempDir dir(/*in_memory=*/true);
  std::mt19937 rng(20261222);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto text = [&](int max) {
    std::string s;
    int n = pick(0, max);
    for (int i = 0; i < n; ++i)
      s.push_back(static_cast<char>(pick(0, 5) == 0 ? pick(0xC0, 0xFF) : pick('a', 'z')));
    return s;
  };
  // A parent or partner: mostly one of the identifiers in use, now and then none, a negative one or one far
  // beyond them.
  auto relative = [&] {
    int k = pick(0, 19);
    if (k == 0) return int64_t{0};
    if (k == 1) return int64_t{-pick(1, 2)};
    if (k == 2) return kFarId + pick(0, 1);
    return int64_t{pick(1, 40)};
  };
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  Model m;
  m.persons.push_back({db->PersonById(1), false});
  m.numbers.push_back({1, 1});
  for (int step = 0; step < 560; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Half of the run goes through bulk loading, which must behave the same apart from syncing.
    if (step % 100 == 40) {
      ASSERT_TRUE(db->BeginBulk().ok());
    }
    if (step % 100 == 90) {
      ASSERT_TRUE(db->EndBulk().ok());
    }
    int op = pick(0, 111);
    if (op >= 100) {
      // A change set of a few appends, updates and marks of persons and marriages, applied as one unit:
      // refused as a whole when it updates a record that is deleted by then.
      ChangeSet set;
      Model after = m;
      bool refused = false;
      for (int k = pick(1, 5); k > 0; --k) {
        const int what = pick(0, 5);
        const bool person = pick(0, 1) || after.marriages.empty();
        if (what <= 1) {
          if (person) {
            Person p;
            p.id_num = pick(1, 40);
            p.f_name = text(10);
            p.f_num = relative();
            p.m_num = relative();
            p.ord = pick(-1, 3);
            p.recno = RecNo(after.persons.size() + 1);
            set.AppendPerson(p);
            after.persons.push_back({p, false});
          } else {
            Marriage mm;
            mm.g_num = relative();
            mm.b_num = relative();
            mm.m_order = pick(0, 3);
            mm.recno = RecNo(after.marriages.size() + 1);
            set.AppendMarriage(mm);
            after.marriages.push_back({mm, false});
          }
        } else if (what <= 3) {
          if (person) {
            RecNo r = RecNo(pick(1, int(after.persons.size())));
            Person p = after.persons[r - 1].p;
            p.f_num = relative();
            if (pick(0, 1)) p.m_num = relative();
            p.ord = pick(-1, 3);
            set.UpdatePerson(p);
            refused = refused || after.persons[r - 1].deleted;
            after.persons[r - 1].p = p;
          } else {
            RecNo r = RecNo(pick(1, int(after.marriages.size())));
            Marriage mm = after.marriages[r - 1].m;
            mm.b_num = relative();
            mm.m_order = pick(0, 3);
            set.UpdateMarriage(mm);
            refused = refused || after.marriages[r - 1].deleted;
            after.marriages[r - 1].m = mm;
          }
        } else {
          const bool del = pick(0, 2) != 0;
          if (person) {
            RecNo r = RecNo(pick(1, int(after.persons.size())));
            set.SetDeleted(TableId::kIndividuals, r, del);
            after.persons[r - 1].deleted = del;
          } else {
            RecNo r = RecNo(pick(1, int(after.marriages.size())));
            set.SetDeleted(TableId::kMarriages, r, del);
            after.marriages[r - 1].deleted = del;
          }
        }
      }
      Status st = db->Apply(set);
      ASSERT_EQ(st.ok(), !refused) << st.ToString();
      if (!refused) m = after;
    } else if (op < 35) {
      Person p;
      p.id_num = pick(1, 40);
      p.f_name = text(28);
      p.l_name = text(27);
      p.f_num = relative();
      p.m_num = relative();
      p.ord = pick(-1, 3);
      p.a_flag = pick(0, 1);
      p.ind_notes = pick(0, 2) ? text(200) : "";
      RecNo r = 0;
      ASSERT_TRUE(db->AppendPerson(p, &r).ok());
      p.recno = r;
      ASSERT_EQ(r, m.persons.size() + 1);
      m.persons.push_back({p, false});
    } else if (op < 55) {
      RecNo r = RecNo(pick(1, int(m.persons.size())));
      Person p = m.persons[r - 1].p;
      if (pick(0, 1)) p.f_num = relative();
      if (pick(0, 2) == 0) p.m_num = relative();
      if (pick(0, 1)) p.ord = pick(-1, 3);
      if (pick(0, 1)) p.ind_notes = text(300);
      if (pick(0, 1)) p.l_name = text(27);
      p.recno = r;
      ASSERT_TRUE(db->UpdatePerson(p).ok());
      m.persons[r - 1].p = p;
    } else if (op < 70) {
      Marriage mm;
      mm.g_num = relative();
      mm.b_num = relative();
      mm.m_order = pick(0, 3);
      mm.m_notes = text(100);
      RecNo r = 0;
      ASSERT_TRUE(db->AppendMarriage(mm, &r).ok());
      mm.recno = r;
      m.marriages.push_back({mm, false});
    } else if (op < 75 && !m.marriages.empty()) {
      RecNo r = RecNo(pick(1, int(m.marriages.size())));
      Marriage mm = m.marriages[r - 1].m;
      mm.m_order = pick(0, 3);
      if (pick(0, 1)) mm.g_num = relative();
      if (pick(0, 2) == 0) mm.b_num = relative();
      ASSERT_TRUE(db->UpdateMarriage(mm).ok());
      m.marriages[r - 1].m = mm;
    } else if (op < 80) {
      int which = pick(0, 3);
      if (which == 0 || m.numbers.empty()) {
        int64_t id = pick(1, 40);
        uint64_t n = static_cast<uint64_t>(pick(1, 40));
        ASSERT_TRUE(db->AppendNumber(id, n).ok());
        m.numbers.push_back({id, n});
      } else if (which == 1) {
        RecNo r = RecNo(pick(1, int(m.numbers.size())));
        bool del = pick(0, 2) != 0;
        ASSERT_TRUE(db->SetDeleted(TableId::kAhnentafel, r, del).ok());
        m.numbers[r - 1].deleted = del;
      } else if (which == 2 || m.census.empty()) {
        CensusReturn c;
        c.fam_num = pick(1, 40);
        c.c_year = std::to_string(pick(1841, 1845));
        c.info[13] = text(26);
        RecNo r = 0;
        ASSERT_TRUE(db->AppendCensus(c, &r).ok());
        c.recno = r;
        m.census.push_back({c, false});
      } else {
        RecNo r = RecNo(pick(1, int(m.census.size())));
        CensusReturn c = m.census[r - 1].c;
        c.c_year = std::to_string(pick(1841, 1845));
        c.fam_num = pick(1, 40);
        c.info[13] = text(26);
        ASSERT_TRUE(db->UpdateCensus(c).ok());
        m.census[r - 1].c = c;
        if (pick(0, 3) == 0) {
          ASSERT_TRUE(db->SetDeleted(TableId::kCensus, r, true).ok());
          m.census[r - 1].deleted = true;
        }
      }
    } else if (op < 90) {
      bool person = pick(0, 2) != 0 || m.marriages.empty();
      bool del = pick(0, 3) != 0;
      if (person) {
        RecNo r = RecNo(pick(1, int(m.persons.size())));
        ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, r, del).ok());
        m.persons[r - 1].deleted = del;
      } else {
        RecNo r = RecNo(pick(1, int(m.marriages.size())));
        ASSERT_TRUE(db->SetDeleted(TableId::kMarriages, r, del).ok());
        m.marriages[r - 1].deleted = del;
      }
    } else if (op < 94) {
      ASSERT_TRUE(db->Pack().ok());
      m.Pack();
    } else {
      ASSERT_TRUE(db->Close().ok());
      db.reset();
      Database::OpenReport report;
      ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report).ok());
      EXPECT_TRUE(report.notes.empty());
    }
    Compare(*db, m);
    if (::testing::Test::HasFatalFailure()) return;
    // Saves put their keys into the .cdx files in place: whenever no index is stale (outside bulk loading),
    // the files on disk hold exactly their tables' keys, as a copy of the folder checked in full shows.
    if (!db->IndexesStale() && step % 4 == 0) {
      testing::TempDir copy(/*in_memory=*/true);
      testing::CopyFolder(dir.path(), copy.path());
      Database::OpenReport report;
      std::unique_ptr<Database> check;
      ASSERT_TRUE(Database::Open(copy.path(), Database::Mode::kReadOnly, &check, &report, nullptr,
                                 Database::IndexCheck::kFull)
                      .ok());
      EXPECT_EQ(report.notes, std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace wrenlow
