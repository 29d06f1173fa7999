#include "search/full_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/change_set.h"
#include "data/format/code_page.h"
#include "data/table.h"
#include "testing/family_tree.h"

namespace wrenlow {
namespace {

using testing::FamilyTree;
using testing::Someone;

TEST(NamePatternTest, MatchesStartOrAnywhereWithTypedWildcards) {
  struct Case {
    const char* input;
    bool fuzzy;
    const char* field;
    bool match;
  } cases[] = {
      {"kin", false, "King", true},
      {"kin", false, "Kinney", true},
      {"kin", false, "Atkins", false},
      {"kin", true, "Atkins", true},
      {"KIN", false, "king", true},
      {"m\xFC"
       "ller",
       false, "M\xDCLLER", true},  // code page 1252 upper case
      {"\xE9tienne", true, "Jean \xC9TIENNE", true},
      {"  kin  ", false, "King", true},    // the input is trimmed
      {"kin", false, "   King   ", true},  // and so is the field
      {"king", false, "Kin", false},
      {"_ing", false, "King", true},  // "_" is one character
      {"_ing", false, "Ing", false},
      {"ki_g", false, "KIG", false},
      {"s%th", false, "Smith", true},  // "%" is any run
      {"s%th", false, "Smithson", true},
      {"s%th", false, "Stone", false},
      {"%", false, "", true},
      {"smith_", false, "Smith ", false},  // trailing blanks are not characters
      {"smith_", false, "Smiths", true},
      {"o'b", false, "O'Brien", true},  // every other character stands for itself
      {"k*", false, "King", false},
      {"k.", false, "King", false},
      {"[k]", true, "King", false},
      {"van der", false, "Van der Berg", true},
      {"an_s", true, "Andersen", false},
      {"an%e", true, "Johansen", true},
  };
  // The field is trimmed before the wildcards are tried, so "smith_" becomes the pattern
  // "SMITH_%", which needs six characters, while "Smith " offers five and fails.
  for (const Case& c : cases) {
    NamePattern p(c.input, c.fuzzy);
    EXPECT_EQ(p.Matches(c.field), c.match)
        << '"' << c.input << "\" fuzzy " << c.fuzzy << " on \"" << c.field << '"';
  }
  // Matches() accepts every field when the pattern is empty, so callers have to ask empty() to
  // tell a blank input from a real match.
  EXPECT_TRUE(NamePattern("   ", false).empty());
}

TEST(FullSearchTest, TheFirstRowOfGivenInputsDecidesFilterAndSort) {
  using F = SortField;
  // l, f and t are the last name, first name and full title inputs. A blank-only input such as " "
  // counts as not given. The fuzzy flag changes just the sort, and only where first name and title
  // are both given.
  struct Case {
    const char *l, *f, *t;
    bool fuzzy;
    std::vector<F> filter, sort;
  } cases[] = {
      {"a", "b", "c", false, {F::kLName, F::kFName, F::kFullTitle}, {F::kLName, F::kFName, F::kFullTitle}},
      {"a", "b", "c", true, {F::kLName, F::kFName, F::kFullTitle}, {F::kLName, F::kFName}},
      {"a", "b", "", false, {F::kLName, F::kFName}, {F::kLName, F::kFName}},
      {"a", "b", "", true, {F::kLName, F::kFName}, {F::kLName, F::kFName}},
      {"a", "", "c", false, {F::kLName, F::kFullTitle}, {F::kFullTitle, F::kLName}},
      {"a", "", "c", true, {F::kLName, F::kFullTitle}, {F::kFullTitle, F::kLName}},
      {"", "b", "c", false, {F::kFName, F::kFullTitle}, {F::kFullTitle, F::kFName}},
      {"", "b", "c", true, {F::kFName, F::kFullTitle}, {F::kFName, F::kLName}},
      {"a", " ", "", false, {F::kLName}, {F::kLName, F::kFName}},
      {"", "", "c", true, {F::kFullTitle}, {F::kFullTitle, F::kFName, F::kLName}},
      {"", "b", "", false, {F::kFName}, {F::kFName, F::kLName}},
      {"", "  ", "", false, {}, {}},
  };
  for (const Case& c : cases) {
    SearchInputs in;
    in.l_name = c.l;
    in.f_name = c.f;
    in.full_title = c.t;
    in.fuzzy = c.fuzzy;
    const SearchPlan plan = PlanSearch(in);
    EXPECT_EQ(plan.filter, c.filter) << c.l << "|" << c.f << "|" << c.t << " " << c.fuzzy;
    EXPECT_EQ(plan.sort, c.sort) << c.l << "|" << c.f << "|" << c.t << " " << c.fuzzy;
  }
}

class FullSearchTreeTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the changes one test makes to the tree are not seen
  // by the next.
  void SetUp() override {
    // The root person (1) is renamed; the others are added out of name order.
    Person root = Someone(1, "Walter", "Kinney", "M");
    root.fulltitle = "Earl of Whitby";
    tree.Put(root);
    tree.Put(Someone(2, "anne", "king", "F"));
    Person p3 = Someone(3, "Thomas", "Atkins", "M");
    p3.fulltitle = "Baron of Ashworth";
    tree.Put(p3);
    tree.Put(Someone(4, "Anne", "King", "F"));
    tree.Put(Someone(5, "Zoe", "de Vries", "F"));
    Person p6 = Someone(6, "Bartholomew", "King", "M");
    p6.fulltitle = "Earl of Whitby";
    tree.Put(p6);
    tree.Put(Someone(7, "Hans", "M\xDCLLER", "M"));
    Person gone = Someone(8, "Kenneth", "King", "M");
    tree.Put(gone);
    // Read back from the table because SetDeleted needs the record's recno, not the ID_NUM 8.
    gone = tree.db().PersonById(8);
    EXPECT_TRUE(tree.db().SetDeleted(TableId::kIndividuals, gone.recno, true).ok());
  }

  // The cache belongs to the fixture, so within one test a later call can reuse an order made by
  // an earlier one. Record number, fuzzy and title-only searches never consult the cache, so there
  // both runs take the same path.
  std::vector<int64_t> Search(const char* l, const char* f = "", const char* t = "", bool fuzzy = false,
                              const char* rec = "") {
    SearchInputs in;
    in.rec_no = rec;
    in.l_name = l;
    in.f_name = f;
    in.full_title = t;
    in.fuzzy = fuzzy;
    // The -1 is a marker: a search that returned true without clearing the list would leave it in
    // the result.
    std::vector<int64_t> ids = {-1}, with_orders = {-1};
    EXPECT_TRUE(FullSearch(tree.db(), in, &ids));
    // The name orders kept between searches give the same list.
    EXPECT_TRUE(FullSearch(tree.db(), in, &with_orders, &cache));
    EXPECT_EQ(with_orders, ids) << l << "|" << f << "|" << t << " fuzzy " << fuzzy;
    return ids;
  }

  FamilyTree tree;
  SearchCache cache;
};

TEST_F(FullSearchTreeTest, NamesFindTheirMatchesInTheirOrder) {
  using V = std::vector<int64_t>;
  // King (sorted by first name ignoring case, equal names by record number) and Kinney; the deleted King is
  // invisible.
  EXPECT_EQ(Search("kin"), (V{2, 4, 6, 1}));
  EXPECT_EQ(Search("kin", "", "", true), (V{3, 2, 4, 6, 1}));
  EXPECT_EQ(Search("m\xFC"), (V{7}));
  // "%" is not blank, so a search is run, but it matches everything and leaves no test to make.
  // With the cache the literal prefix is empty and the stretch is the whole order.
  EXPECT_EQ(Search("%"), (V{3, 5, 2, 4, 6, 1, 7}));  // "de Vries" among the D's
  // Only "K" stands before the wildcard, so the cached run first narrows to 2, 4, 6 and 1; the
  // pattern "K_NG%" then drops Kinney, whose fourth letter is N.
  EXPECT_EQ(Search("k_ng"), (V{2, 4, 6}));
  EXPECT_EQ(Search("king", "b"), (V{6}));
  // Last name and full title: sorted by full title, then last name.
  EXPECT_EQ(Search("k", "", "earl"), (V{6, 1}));
  // First name and full title: by full title then first name, fuzzy by first name then last name.
  EXPECT_EQ(Search("", "%a", "%o"), (V{3, 6, 1}));
  // All three titles hold "of", so the first names decide: Bartholomew, Thomas, Walter.
  EXPECT_EQ(Search("", "a", "of", true), (V{6, 3, 1}));
  EXPECT_EQ(Search("", "", "earl of"), (V{6, 1}));
  EXPECT_EQ(Search("", "anne"), (V{2, 4}));
  EXPECT_EQ(Search("smith"), V{});
  EXPECT_EQ(Search("kinney", "w"), V{1});
  EXPECT_EQ(Search("zz"), V{});
  // Sort keys and prefix comparison both treat bytes as unsigned. If only one of them did, the
  // binary search would run over an order that does not fit its test once names hold bytes above
  // 127.
  EXPECT_EQ(Search("", "\xFF"), V{});
}

TEST_F(FullSearchTreeTest, KeptOrdersFollowEveryChangeOfThePersons) {
  using V = std::vector<int64_t>;
  // This first search makes the last-name order. Each change below must raise the person table's
  // change count, or the next cached search would still use the old entries.
  EXPECT_EQ(Search("king"), (V{2, 4, 6}));
  Person p = tree.db().PersonById(3);
  p.l_name = "Kingsley";
  ASSERT_TRUE(tree.db().UpdatePerson(p).ok());
  // Kingsley follows every King because each field in a sort key ends with a zero byte, which is
  // lower than the S.
  EXPECT_EQ(Search("king"), (V{2, 4, 6, 3}));
  ASSERT_TRUE(tree.db().SetDeleted(TableId::kIndividuals, tree.db().PersonById(4).recno, true).ok());
  EXPECT_EQ(Search("king"), (V{2, 6, 3}));
  tree.Put(Someone(9, "Abe", "King", "M"));
  EXPECT_EQ(Search("king"), (V{9, 2, 6, 3}));
}

TEST_F(FullSearchTreeTest, ARecordNumberIsSearchedAloneAndOnlyAsANumber) {
  using V = std::vector<int64_t>;
  EXPECT_EQ(Search("king", "", "", false, "3"), V{3});  // the names are ignored
  EXPECT_EQ(Search("", "", "", false, " 6 "), V{6});
  EXPECT_EQ(Search("", "", "", false, "6abc"), V{6});
  // "abc" and "%" read as 0, "1.5" has a fraction, 99 was never added and 8 is deleted. The
  // longest value is stopped by the 9.2e18 limit before the cast to int64_t, which would be
  // undefined for it. The search still returns true, since a record number was given.
  for (const char* bad : {"abc", "0", "-3", "1.5", "99", "8", "%", "99999999999999999999999"})
    EXPECT_EQ(Search("king", "", "", false, bad), V{}) << bad;
}

TEST_F(FullSearchTreeTest, AllInputsEmptyRunsNoSearch) {
  SearchInputs in;
  in.l_name = "  ";
  in.fuzzy = true;
  // Filled beforehand to show that the false return comes before the list is cleared. The fuzzy
  // tick alone does not count as an input.
  std::vector<int64_t> ids = {4, 2};
  EXPECT_FALSE(FullSearch(tree.db(), in, &ids));
  EXPECT_EQ(ids, (std::vector<int64_t>{4, 2}));
}

TEST(FullSearchTextTest, GridCellsAndDetails) {
  Person p = Person::Blank();
  p.recno = 3;
  p.id_num = 42;
  p.title = Pad("Rev.", width::kTitle);
  p.f_name = Pad("Jos\xE9", width::kFName);
  p.l_name = Pad("Smith", width::kLName);
  p.sjn = Pad("Jr.", width::kSjn);
  p.dob = Pad("abt 1850", width::kDob);
  p.b_where = Pad("Leeds", width::kBWhere);
  p.dod = Pad("1901", width::kDod);
  p.buried = Pad("St. Mary's", width::kBuried);
  p.fulltitle = Pad("Vicar of Leeds", width::kFullTitle);
  EXPECT_EQ(SearchDetails(p),
            " Record number: 42\r Name: Rev. Jos\xE9 Smith Jr.\r Born: abt 1850\r Where: Leeds\r Died: 1901\r"
            " Buried: St. Mary's\r");
  const SearchRow row = SearchRowOf(p);
  EXPECT_EQ(std::tie(row.id_num, row.f_name, row.l_name, row.dob, row.dod, row.fulltitle),
            std::make_tuple(std::string("42"), std::string("Jos\xE9"), std::string("Smith"),
                            std::string("abt 1850"), std::string("1901"), std::string("Vicar of Leeds")));

  Person q = Person::Blank();
  q.recno = 4;
  q.id_num = 7;
  q.f_name = "Ann";
  q.l_name = "Lee";
  // Without a title its separating blank goes too, but the blank before the suffix is always
  // written, hence "Lee \r".
  EXPECT_EQ(SearchDetails(q), " Record number: 7\r Name: Ann Lee \r Born: \r Where: \r Died: \r Buried: \r");
  EXPECT_EQ(SearchRowOf(Person()).id_num, "");  // a person not found: an empty row
}

// Searches through the store's name orders, which every save keeps, list what the plain scan lists, after
// random appends, changes of names, deletes and undeletes, change sets and packs. The names are short (one
// or two letters, or none), start with blanks, hold blanks and code page 1252 letters in either case; the
// inputs put wildcards first, last and alone, and are shorter than three letters.
TEST(FullSearchNamesTest, TheNameOrdersListWhatTheScanListsAfterEverySave) {
  FamilyTree tree;
  Database& db = tree.db();
  std::mt19937 rng(20270105);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* const last[] = {"Smith",   "smythe",       "Al",        "O",         "",
                              " Smith",  "van der Berg", "M\xFCller", "M\xDCLLER", "\xC9mile",
                              "\xE9mil", "Wilson",       "Wells",     "Walls",     "Ng"};
  const char* const first[] = {"Ann", "ann marie", "Bo", "E", "", "  Zo\xEB", "\xC9lise", "Anne", "Leo"};
  auto someone = [&](int64_t id) {
    Person p = Someone(id, first[pick(0, 8)], last[pick(0, 14)], pick(0, 1) ? "M" : "F");
    if (pick(0, 3) == 0) p.fulltitle = pick(0, 1) ? "Earl of Whitby" : "Baron";
    return p;
  };
  for (int64_t id = 2; id <= 120; ++id) tree.Put(someone(id));
  struct Query {
    const char *l, *f, *t;
    bool fuzzy;
  };
  const Query queries[] = {
      {"a", "", "", true},      {"%son", "", "", false},     {"_l", "", "", false},
      {"", "\xE9", "", true},   {"m\xFC", "", "", false},    {"o", "a", "", true},
      {"%", "", "", false},     {"", "%", "", false},        {"an%e", "", "", true},
      {"", "ann m", "", false}, {"sm", "", "earl", false},   {"van d", "", "", false},
      {"", "__", "", false},    {"w_l%s", "", "", false},    {"%", "a", "", false},
      {"s", "%o", "", true},    {"\xC9", "", "", false},     {"mil", "", "", true},
      {"", "e", "", false},     {"w", "l", "", true},        {"", "a", "b", true},
      {"%", "%", "", true},     {"smith", "ann", "", false}, {"zz", "", "", true},
      {"", "_", "", false},     {"l%", "", "", true},        {"%l", "", "", false},
      {"_", "_", "", true},
  };
  SearchCache cache;
  int64_t next = 121;
  for (int step = 0; step < 120; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int op = pick(0, 9);
    const RecNo count = db.GetTable(TableId::kIndividuals).record_count();
    if (op < 3) {
      tree.Put(someone(next++));
    } else if (op < 6) {
      Person p = db.PersonById(pick(1, static_cast<int>(next - 1)));
      if (p.found()) {
        const Person names = someone(p.id_num);
        if (op != 4) p.l_name = names.l_name;
        if (op != 3) p.f_name = names.f_name;
        ASSERT_TRUE(db.UpdatePerson(p).ok());
      }
    } else if (op < 8) {
      const RecNo r = static_cast<RecNo>(pick(2, static_cast<int>(count)));
      ASSERT_TRUE(db.SetDeleted(TableId::kIndividuals, r, op == 6).ok());
    } else if (op == 8) {
      ChangeSet set;
      set.AppendPerson(someone(next++));
      Person p = db.PersonById(pick(1, static_cast<int>(next - 2)));
      if (p.found()) {
        p.l_name = someone(1).l_name;
        set.UpdatePerson(p);
      }
      ASSERT_TRUE(db.Apply(set).ok());
    } else if (pick(0, 2) == 0) {
      ASSERT_TRUE(db.Pack().ok());
    }
    for (const Query& q : queries) {
      SearchInputs in;
      in.l_name = q.l;
      in.f_name = q.f;
      in.full_title = q.t;
      in.fuzzy = q.fuzzy;
      std::vector<int64_t> scanned, ordered;
      ASSERT_TRUE(FullSearch(db, in, &scanned));
      ASSERT_TRUE(FullSearch(db, in, &ordered, &cache));
      ASSERT_EQ(ordered, scanned) << q.l << "|" << q.f << "|" << q.t << " fuzzy " << q.fuzzy;
    }
  }
}

// A table large enough to be scanned and sorted in parts gives the same list as one simple pass.
TEST(FullSearchLargeTest, PartsGiveTheSameListAsOnePass) {
  FamilyTree tree;
  Database& db = tree.db();
  const char* const last[] = {"Smith", "smythe", "Jones", "SMITHSON", "Kowalczyk", "Sm\xEFth", " Smith"};
  const char* const first[] = {"Ann", "bob", "Carl", "Ann Marie", "Dora"};
  // Must stay above kParallelRecords (100000), or the scan and the making of the name orders would
  // each run in one part.
  const int kPersons = 130000;
  ASSERT_TRUE(db.BeginBulk().ok());
  for (int i = 2; i <= kPersons; ++i) {
    // As 5 and 7 share no factor, every pairing of first and last name occurs once in each 35
    // consecutive numbers. Thousands of persons therefore have equal names, and only the ID_NUM
    // tie-break makes their order definite across chunks and merges.
    Person p = Someone(i, first[(i * 7) % 5], last[(i * 13) % 7], i % 2 ? "M" : "F");
    ASSERT_TRUE(db.AppendPerson(p).ok());
  }
  ASSERT_TRUE(db.EndBulk().ok());
  SearchInputs in;
  in.l_name = "sm";
  std::vector<int64_t> ids, with_orders;
  ASSERT_TRUE(FullSearch(db, in, &ids));
  SearchCache cache;
  ASSERT_TRUE(FullSearch(db, in, &with_orders, &cache));
  EXPECT_EQ(with_orders, ids);
  // Other searches agree between the scan and the orders too.
  for (auto [l, f] : {std::pair{"sm%th", ""}, {"", "ann"}, {"smi", "a"}, {"%", ""}, {"", "_o"}}) {
    SearchInputs other;
    other.l_name = l;
    other.f_name = f;
    std::vector<int64_t> a, b;
    ASSERT_TRUE(FullSearch(db, other, &a));
    // The limit on a tested stretch is about 130000 / 16 = 8125 persons. "sm%th", "smi" with "a",
    // and "_o" exceed it and fall back to the scan; "ann" and "%" leave nothing to test and are
    // read straight from the order.
    ASSERT_TRUE(FullSearch(db, other, &b, &cache));
    EXPECT_EQ(a, b) << l << "|" << f;
    // Guards against two empty lists passing as agreement.
    EXPECT_FALSE(a.empty()) << l << "|" << f;
  }

  // The expected list is built without patterns, plan or sort keys. Tuples compare last name,
  // first name, then number, and std::string compares bytes as unsigned, as the search's keys do.
  std::vector<std::tuple<std::string, std::string, int64_t>> want;
  for (int i = 2; i <= kPersons; ++i) {
    const Person p = db.PersonById(i);
    // Trimming both ends matters: " Smith" has to count as SMITH and mix with the other Smiths by
    // number.
    std::string l = UpperCp1252(Trim(p.l_name)), f = UpperCp1252(Trim(p.f_name));
    if (l.rfind("SM", 0) == 0) want.emplace_back(l, f, i);
  }
  std::sort(want.begin(), want.end());
  // Stops on a size mismatch, so the loop below never indexes past the end of want.
  ASSERT_EQ(ids.size(), want.size());
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], std::get<2>(want[i])) << "at " << i;
}

}  // namespace
}  // namespace wrenlow
