// Search and Merge of two person records, checked against the records and with `wrenlow-tool check`.
#include "maintenance/merge_records.h"

#include <gtest/gtest.h>

#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "maintenance/record_number.h"
#include "testing/family_tree.h"
#include "testing/maintenance_test_support.h"
#include "testing/store_dump.h"
#include "tool/check.h"

namespace wrenlow::maintenance {
namespace {

using testing::T;

// Fixture whose helpers take the same path as the window: Search, then plan, then apply. Tests
// that need to look at the plan itself call PlanMerge directly.
class MergeTest : public testing::MaintenanceTest {
 protected:
  // Reopens the tree before checking its folder, so the assertions a test makes after this call
  // run against the reopened database.
  void ExpectSound() {
    Reopen();
    tool::CheckResult r = tool::CheckTree(work());
    EXPECT_TRUE(r.sound()) << tool::FormatCheckReport(work(), r);
  }
  void Merge(int64_t a, int64_t b, const MergeChoices& v) {
    MergeSearch s = SearchMerge(db(), a, b);
    // A failed ASSERT leaves this helper, not the calling test, whose later expectations still run
    // and may fail as a consequence.
    ASSERT_TRUE(s.passed) << s.error.Text();
    Check(ApplyMerge(db(), PlanMerge(db(), a, b, v)));
  }
  // Passing plain values marks all nine rows as chosen, blank ones included, so the other record
  // cannot fill a gap. Pass MergeChoices to leave rows open.
  void Merge(int64_t a, int64_t b, const MergeValues& v) { Merge(a, b, ChooseAll(v)); }
};

// Leading blanks are skipped and trailing text is ignored, while a number too large for the type
// gives 0. A negative number comes through as it is; SearchMerge turns it away with its test for
// greater than 0.
TEST(RecordNumberTest, TextThatIsNotANumberCountsAsZero) {
  const std::pair<const char*, int64_t> cases[] = {
      {"12", 12}, {" 7", 7}, {"12b", 12}, {"", 0},
      {"abc", 0}, {"0", 0},  {"-3", -3},  {"99999999999999999999", 0}};
  for (const auto& [text, want] : cases) EXPECT_EQ(RecordNumberOf(text), want) << text;
}

// The checks run in the order record one, record two, fathers, mothers, and each failure
// overwrites the one before. The cases pair up failures to show which one survives.
TEST_F(MergeTest, SearchReportsOnlyTheLastFailedCheck) {
  const int64_t dad = AddPerson("Dad", "M"), mum = AddPerson("Mum", "F");
  // `b` has a father and no mother, `c` the reverse, so together they clash on neither parent; `a`
  // and `d` have both and clash on both.
  const int64_t a = AddPerson("A", "M", dad, mum), b = AddPerson("B", "M", dad, 0),
                c = AddPerson("C", "M", 0, mum);
  const int64_t d = AddPerson("D", "M", dad, mum);
  struct Case {
    int64_t n1, n2;
    std::vector<std::string> lines;  // empty: passes
  };
  const Case cases[] = {
      {90, 91, {"Record Number Two not found"}},
      {90, a, {"Record Number One not found"}},
      {a, 0, {"Record Number Two not found"}},
      {0, a, {"Record Number One not found"}},
      {a, b, {"Discrepency Found: Two Father Numbers", "Cannot Continue"}},  // equal fathers too
      {a, c, {"Discrepency Found: Two Mother Numbers", "Cannot Continue"}},
      {a, d, {"Discrepency Found: Two Mother Numbers", "Cannot Continue"}},  // mother wins over father
      {b, c, {}},
      {dad, dad, {}},
      {a, a, {}},  // the same record has one father, not two
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.n1) + " " + std::to_string(k.n2));
    MergeSearch s = SearchMerge(db(), k.n1, k.n2);
    EXPECT_EQ(s.passed, k.lines.empty());
    if (!k.lines.empty()) {
      EXPECT_EQ(s.error.title, "Error");
      EXPECT_EQ(s.error.icon, PromptIcon::kStop);
      EXPECT_EQ(s.error.buttons, PromptButtons::kOk);
      EXPECT_EQ(s.error.lines, k.lines);
    }
  }
  // A deleted record is never found.
  Check(db().SetDeleted(TableId::kIndividuals, db().PersonById(b).recno, true));
  // This pair passed in the table above, so the deleted mark is what makes it fail now.
  EXPECT_FALSE(SearchMerge(db(), b, c).passed);
}

// Both records have marriages, children, Ahnentafel numbers and family groups with returns and notes.
TEST_F(MergeTest, MergeMovesEveryReferenceAndLeavesASoundTree) {
  // 1 is the root. Record 2 (the smaller) and 5 (the larger) are the same man.
  const int64_t small = AddPerson("John", "M");               // 2
  // The numbers in the margin matter: the merge keeps the smaller one, and the groups and
  // Ahnentafel rows below are set up around 2 and 5.
  const int64_t wife1 = AddPerson("Mary", "F");               // 3
  const int64_t grandpa = AddPerson("Old", "M");              // 4
  const int64_t big = AddPerson("Jon", "M", grandpa, 0);      // 5
  const int64_t wife2 = AddPerson("Jane", "F");               // 6
  const int64_t kid1 = AddPerson("Kid1", "F", small, wife1);  // 7
  const int64_t kid2 = AddPerson("Kid2", "M", big, wife2);    // 8
  Marry(small, wife1, 1);
  Marry(big, wife2, 1);
  Person root = db().PersonById(1);
  // Makes the root a second child of the larger record, next to Kid2, so a child outside the
  // larger record's own marriage has to be redirected too.
  root.f_num = big;
  Check(db().UpdatePerson(root));
  Check(db().AppendNumber(big, 2));
  Check(db().AppendNumber(grandpa, 4));
  // Gives the smaller record a number of its own, to show that the moved number is added to it and
  // does not replace it.
  Check(db().AppendNumber(small, 40));
  Person bp = db().PersonById(big);
  bp.a_flag = true;
  bp.ind_notes = "Notes of the larger.";
  Check(db().UpdatePerson(bp));
  Check(db().AppendFamilyMember(1, small));
  Check(db().AppendFamilyMember(1, wife1));
  Check(db().AppendFamilyMember(2, big));
  // The two men are in different groups, which sends PlanMerge down the branch that joins the
  // groups and moves returns, notes and remaining members.
  Check(db().AppendFamilyMember(2, wife2));
  CensusReturn c = CensusReturn::Blank();
  c.fam_num = 2;
  c.c_year = "1881";
  Check(db().AppendCensus(c));
  Notes n1;
  n1.fam_num = 1;
  n1.histnotes = "First history.";
  Check(db().AppendNotes(n1));
  Notes n2;
  n2.fam_num = 2;
  // Both groups have a history but only the second has a miscellany, so one text is appended to
  // another and one is taken over alone.
  n2.histnotes = "Second history.";
  n2.miscnotes = "Second miscellany.";
  Check(db().AppendNotes(n2));

  MergeValues v = MergeValuesOf(db().PersonById(small));
  v[1] = MergeValuesOf(db().PersonById(big))[1];  // "Jon" from the larger
  // The larger number goes first on purpose: the order of the arguments has no say in which record
  // stays.
  Merge(big, small, v);
  ExpectSound();

  EXPECT_FALSE(db().HasPerson(big));
  const Person kept = db().PersonById(small);
  EXPECT_EQ(T(kept.f_name), "Jon");
  // The smaller record had no father, so it takes the larger one's; had both had one, Search would
  // have refused the pair.
  EXPECT_EQ(kept.f_num, grandpa);
  EXPECT_TRUE(kept.a_flag);
  // The smaller record had no notes, so the larger one's arrive without a blank line in front.
  EXPECT_EQ(kept.ind_notes, "Notes of the larger.");
  EXPECT_EQ(db().PersonById(kid2).f_num, small);
  EXPECT_EQ(db().PersonById(kid1).f_num, small);
  EXPECT_EQ(db().PersonById(1).f_num, small);
  ASSERT_EQ(db().MarriagesAsGroom(small).size(), 2u);
  EXPECT_EQ(db().MarriagesAsGroom(small)[0].b_num, wife1);
  EXPECT_EQ(db().MarriagesAsGroom(small)[1].b_num, wife2);
  // Both marriages were stored with order 1. The moved one is numbered on from the kept record's
  // last as groom, 1 + 1 = 2.
  EXPECT_EQ(db().MarriagesAsGroom(small)[1].m_order, 2);
  EXPECT_TRUE(db().MarriagesAsGroom(big).empty());
  // The number 2 is appended as a new row for the kept record and the old row is deleted, which
  // puts it after 40.
  EXPECT_EQ(db().NumberValuesOf(small), (std::vector<uint64_t>{40, 2}));
  EXPECT_EQ(db().PersonWithNumber(2), small);
  EXPECT_TRUE(db().NumbersOf(big).empty());
  EXPECT_EQ(db().FamilyOf(small), 1);
  EXPECT_EQ(db().FamilyOf(big), 0);
  ASSERT_EQ(db().CensusOf(1).size(), 1u);
  EXPECT_EQ(T(db().CensusOf(1)[0].c_year), "1881");
  EXPECT_TRUE(db().CensusOf(2).empty());
  // Two non-blank texts that differ are joined with an empty line between them, the kept group's
  // first.
  EXPECT_EQ(db().NotesOf(1).histnotes, "First history.\r\n\r\nSecond history.");
  EXPECT_EQ(db().NotesOf(1).miscnotes, "Second miscellany.");
  EXPECT_FALSE(db().NotesOf(2).found());
  // The other member of the larger record's group joins the kept group with its returns and notes.
  EXPECT_EQ(db().FamilyOf(wife2), 1);
  EXPECT_EQ(db().FamilyMembers(1), (std::vector<int64_t>{small, wife1, wife2}));
  EXPECT_TRUE(db().FamilyMembers(2).empty());
}

// Covers the branch where the smaller record has no group: it is added to the larger one's group,
// and that group keeps its number.
TEST_F(MergeTest, GroupsMoveWhenOnlyTheLargerHasOneAndMothersGoToWhoeverHadThem) {
  const int64_t mum = AddPerson("Mum", "F");
  const int64_t small = AddPerson("Ann", "F");
  const int64_t big = AddPerson("Anne", "F", 0, mum);
  Check(db().AppendFamilyMember(1, big));
  Check(db().AppendNumber(big, 3));
  Merge(small, big, MergeValuesOf(db().PersonById(small)));
  ExpectSound();
  EXPECT_EQ(db().FamilyOf(small), 1);
  EXPECT_EQ(db().PersonById(small).m_num, mum);
  EXPECT_EQ(db().PersonWithNumber(3), small);
  // The root, Mum and the kept record: four live persons before the merge, three after it.
  EXPECT_EQ(db().PersonCount(), 3u);
}

// When both are in one group, deleting the larger record's membership row is enough; appending one
// for the kept record would list it twice.
TEST_F(MergeTest, BothInOneGroupLeavesOneRow) {
  const int64_t a = AddPerson("Ann", "F"), b = AddPerson("Anne", "F");
  Check(db().AppendFamilyMember(1, a));
  Check(db().AppendFamilyMember(1, b));
  Merge(a, b, MergeValuesOf(db().PersonById(a)));
  ExpectSound();
  EXPECT_EQ(db().FamilyMembers(1), (std::vector<int64_t>{a}));
}

// Merged, one of these would be their own parent, child or spouse.
TEST_F(MergeTest, SearchRefusesAncestorsDescendantsAndPartners) {
  const int64_t gran = AddPerson("Gran", "F");
  const int64_t mum = AddPerson("Mum", "F", 0, gran);
  // Gran is two generations above Daughter, so the search has to climb past the parents to find
  // her.
  const int64_t daughter = AddPerson("Daughter", "F", 0, mum);
  const int64_t husband = AddPerson("Husband", "M");
  const int64_t stranger = AddPerson("Stranger", "F");
  Marry(husband, mum, 1);
  const std::string d = std::to_string(daughter), m = std::to_string(mum), g = std::to_string(gran);
  struct Case {
    int64_t n1, n2;
    std::string first_line;  // empty: passes
  };
  // Mum and Daughter both have a mother number, which alone would give "Two Mother Numbers"; the
  // ancestor refusal is decided later and replaces it. Swapping the numbers changes nothing in the
  // message, which names the ancestor first. The last row passes because the ancestor test is
  // skipped for a record paired with itself.
  const Case cases[] = {
      {mum, daughter, "Discrepency Found: Record " + m + " is an ancestor of Record " + d},
      {daughter, mum, "Discrepency Found: Record " + m + " is an ancestor of Record " + d},
      {gran, daughter, "Discrepency Found: Record " + g + " is an ancestor of Record " + d},
      {husband, mum, "Discrepency Found: The Two Records Are Partners in a Marriage"},
      {mum, husband, "Discrepency Found: The Two Records Are Partners in a Marriage"},
      {stranger, daughter, ""},
      {mum, mum, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.n1) + " " + std::to_string(k.n2));
    const MergeSearch s = SearchMerge(db(), k.n1, k.n2);
    EXPECT_EQ(s.passed, k.first_line.empty());
    if (!k.first_line.empty()) {
      EXPECT_EQ(s.error.title, "Error");
      EXPECT_EQ(s.error.lines, (std::vector<std::string>{k.first_line, "Cannot Continue"}));
    }
  }
}

// Separates the three states of a row: chosen with a value, chosen but empty, and never chosen.
TEST_F(MergeTest, RowsNeverChosenKeepWhatEitherRecordHolds) {
  const int64_t a = AddPerson("John", "M"), b = AddPerson("Jon", "M");
  Person pa = db().PersonById(a);
  pa.sjn = "Jr.";
  pa.dob = "1850";
  Check(db().UpdatePerson(pa));
  Person pb = db().PersonById(b);
  pb.dob = "3 Mar 1851";
  pb.dod = "1920";
  pb.d_where = "York";
  pb.buried = "St Mary's";
  Check(db().UpdatePerson(pb));
  // Only the first name is chosen (from the larger record), and the title is emptied on purpose.
  MergeChoices c;
  // An empty string is a choice; an optional left unset is not, and would let the other record
  // fill a blank title.
  c[0] = std::string();
  c[1] = MergeValuesOf(pb)[1];
  const MergePlan plan = PlanMerge(db(), b, a, c);
  // Title is missing from the list although it was chosen: it was already blank, and trailing
  // blanks do not count as a difference. The suffix and birth date are missing because the kept
  // record's own values stay.
  EXPECT_EQ(plan.changed_fields, (std::vector<std::string>{"First Name", "Died", "Where (died)", "Buried"}));
  Check(ApplyMerge(db(), plan));
  ExpectSound();
  const Person kept = db().PersonById(a);
  EXPECT_EQ(T(kept.f_name), "Jon");
  EXPECT_EQ(T(kept.title), "");
  EXPECT_EQ(T(kept.sjn), "Jr.");   // the kept record's suffix stays
  EXPECT_EQ(T(kept.dob), "1850");  // the kept record's value wins where both have one
  EXPECT_EQ(T(kept.dod), "1920");  // and the other's fills what the kept one lacks
  EXPECT_EQ(T(kept.d_where), "York");
  EXPECT_EQ(T(kept.buried), "St Mary's");
}

TEST_F(MergeTest, MergingARecordWithItselfChangesNothing) {
  const int64_t p = AddPerson("Solo", "M");
  const int64_t kid = AddPerson("Kid", "M", p, 0);
  Check(db().AppendNumber(p, 2));
  // A dump of the whole tree is compared afterwards, so a change to a related record such as the
  // child would show up as well.
  const std::string before = ::wrenlow::testing::DumpTree(db());
  MergeSearch s = SearchMerge(db(), p, p);
  ASSERT_TRUE(s.passed);
  // Whatever the merged column holds: both sides show the same record.
  MergeChoices c;
  // These choices would alter two fields if they were used. PlanMerge returns before it reads
  // them; going on, it would end by marking this person's one row deleted.
  c[0] = "Dr.";
  c[1] = std::string();
  MergePlan plan = PlanMerge(db(), p, p, c);
  EXPECT_TRUE(plan.changes.empty());
  EXPECT_TRUE(plan.changed_fields.empty());
  Check(ApplyMerge(db(), plan));
  EXPECT_EQ(::wrenlow::testing::DumpTree(db()), before);
  EXPECT_EQ(db().PersonById(kid).f_num, p);
}

// Two records of one direct ancestor (a pedigree that reaches him twice), each in a couple's group: after
// the merge both wives share his group, and check finds nothing half-done.
TEST_F(MergeTest, TheKeptRecordTakesOverTheOtherGroupWithAllItsMembers) {
  const int64_t h1 = AddPerson("Tom", "M"), w1 = AddPerson("Ada", "F");
  const int64_t h2 = AddPerson("Thomas", "M"), w2 = AddPerson("Bea", "F");
  Marry(h1, w1, 1);
  Marry(h2, w2, 1);
  // The first pair is spelled out because the element type of the list is deduced from it; the
  // bare braces after it cannot supply one.
  for (auto [id, n] : {std::pair{h1, 8}, {w1, 9}, {h2, 12}, {w2, 13}}) {
    Person p = db().PersonById(id);
    p.a_flag = true;
    Check(db().UpdatePerson(p));
    Check(db().AppendNumber(id, n));
  }
  Check(db().AppendFamilyMember(1, h1));
  Check(db().AppendFamilyMember(1, w1));
  Check(db().AppendFamilyMember(2, h2));
  Check(db().AppendFamilyMember(2, w2));
  // No row is chosen, so the kept record holds on to its own first name.
  Merge(h1, h2, MergeChoices{});
  ExpectSound();
  EXPECT_EQ(db().FamilyOf(h1), 1);
  EXPECT_EQ(db().FamilyOf(w2), 1);
  EXPECT_EQ(db().FamilyMembers(1), (std::vector<int64_t>{h1, w1, w2}));
  EXPECT_TRUE(db().FamilyMembers(2).empty());
  // The kept record's own number comes first and the moved one is appended behind it.
  EXPECT_EQ(db().NumberValuesOf(h1), (std::vector<uint64_t>{8, 12}));
}

// A crash at any file operation of a merge leaves the tree as it was before or as it is after, never
// between, and sound either way.
TEST(CrashingMergeTest, AMergeCutOffAtAnyPointIsWhollyDoneOrNotAtAll) {
  using ::wrenlow::testing::FamilyTree;
  // Both records have a wife, a child, a group; the larger one a number and the group's notes.
  auto build = [](FamilyTree& t) {
    const int64_t a = t.AddPerson("John", "Lark", "M"), wife1 = t.AddPerson("Mary", "Lark", "F");
    const int64_t b = t.AddPerson("Jon", "Lark", "M"), wife2 = t.AddPerson("Jane", "Lark", "F");
    t.AddChild(a, wife1, "Kid1", "F");
    t.AddChild(b, wife2, "Kid2", "M");
    t.Marry(a, wife1, 1);
    t.Marry(b, wife2, 1);
    // Notes exist for group 2 and not for group 1, so the merge has to append a notes row for the
    // kept group, the branch the larger test above does not reach.
    t.Number(b, 2).Group(1, a).Group(2, b);
    t.AddNotes(2, "Second history.");
    t.Reopen();
  };
  // The root is record 1, so build gives the two men 2 and 4.
  const int64_t a = 2, b = 4;
  std::string before, merged;
  {
    FamilyTree t;
    build(t);
    // Reference dumps from one undisturbed merge: the two states that every interrupted run below
    // is compared with.
    before = ::wrenlow::testing::DumpTree(t.db());
    ASSERT_TRUE(
        ApplyMerge(t.db(), PlanMerge(t.db(), a, b, ChooseAll(MergeValuesOf(t.db().PersonById(b))))).ok());
    merged = ::wrenlow::testing::DumpTree(t.db());
  }
  int undone = 0, done = 0;
  // Each round builds a new tree and lets the merge get one file change further, until a round
  // finishes without reaching its crash.
  for (int cut = 0;; ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " changes");
    // An upper bound, so that the loop still ends if the crash never stops happening.
    ASSERT_LT(cut, 500);
    FaultFileSystem faults(FileSystem::Default());
    FamilyTree t(&faults);
    build(t);
    // Armed after the tree is built, so that the crash falls in the merge and not in the setup.
    faults.CrashAfter(cut);
    Status s = ApplyMerge(t.db(), PlanMerge(t.db(), a, b, ChooseAll(MergeValuesOf(t.db().PersonById(b)))));
    const bool crashed = faults.crashed();
    faults.ClearFaults();
    // Faults are cleared first, so the tree is reopened on a working file system, as after a
    // restart.
    t.Reopen();
    const std::string now = ::wrenlow::testing::DumpTree(t.db());
    tool::CheckResult r = tool::CheckTree(t.folder());
    EXPECT_TRUE(r.sound()) << tool::FormatCheckReport(t.folder(), r);
    // The status is checked only in the round without a crash. After a crash it is not relied on:
    // what counts is the state found on reopening.
    if (!crashed) {
      ASSERT_TRUE(s.ok()) << s.ToString();
      ASSERT_EQ(now, merged);
      break;
    }
    ASSERT_TRUE(now == before || now == merged) << "a half-done merge";
    ++(now == before ? undone : done);
  }
  // Both outcomes must occur; otherwise the cuts would all have fallen on one side of the point
  // where the merge takes effect.
  EXPECT_GT(undone, 0);
  EXPECT_GT(done, 0);
}

}  // namespace
}  // namespace wrenlow::maintenance
