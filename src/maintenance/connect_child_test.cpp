// Search and Connect of the connect-child tool.
#include "maintenance/connect_child.h"

#include <gtest/gtest.h>

#include "testing/maintenance_test_support.h"

namespace wrenlow::maintenance {
namespace {

// Builds small family trees in a database and puts father, mother and child numbers through
// SearchConnect, then checks the report lines, what ConnectChild stores and how IsSelfOrAncestor
// walks. The root person already holds identifier 1, so the first AddPerson of a test gives 2 and
// later ones count up from there. The tests run from refusal to write: one table of searches, one
// set of ancestor chains, and one connection read back afterwards.
class ConnectTest : public testing::MaintenanceTest {};

TEST_F(ConnectTest, SearchReportsEveryInconsistencyInOrder) {
  const int64_t dad = AddPerson("Dad", "M"), mum = AddPerson("Mum", "F");  // 2, 3
  const int64_t girl = AddPerson("Girl", "F");                             // 4 (not a man)
  const int64_t kid = AddPerson("Kid", "M");                               // 5
  const int64_t other = AddPerson("Other", "M", dad, mum);                 // 6
  const int64_t blank_sex = AddPerson("Blank", "");                        // 7
  // The record number is kept so that this one row can be marked deleted below. Dad and girl then
  // have a marriage on file but no live one, which must count as none.
  const RecNo gone_marriage = Marry(dad, girl, 1);
  Marry(dad, mum, 2);
  Check(db().SetDeleted(TableId::kMarriages, gone_marriage, true));
  struct Case {
    const char* what;
    int64_t f, m, c;
    bool tick;
    std::vector<std::string> lines;
  };
  // In the second row girl is a found father of the wrong sex, while 90 and 91 lie beyond the last
  // identifier, 7. The marriage is looked up with the typed numbers even so, which makes four
  // lines from one search.
  const Case cases[] = {
      {"all well", dad, mum, kid, false, {}},
      {"wrong sexes, nobody found",
       girl,
       90,
       91,
       false,
       {"Error - father's sex", "Mother's record not found", "Child's record not found",
        "No marriage/relationship found for parents"}},
      {"zero and nothing",
       0,
       0,
       0,
       false,
       {"Father's record not found", "Mother's record not found", "Child's record not found",
        "No marriage/relationship found for parents"}},
      {"a blank sex is not a mother",
       dad,
       blank_sex,
       kid,
       false,
       {"Error - mother's sex", "No marriage/relationship found for parents"}},
      {"only a deleted marriage", dad, girl, kid, false, {"No marriage/relationship found for parents"}},
      {"parents already entered",
       dad,
       mum,
       other,
       false,
       {"Child's father already entered", "Child's mother already entered"}},
      {"parents already entered, ticked", dad, mum, other, true, {}},
      {"a direct ancestor, ticked",
       dad,
       mum,
       1,
       true,
       {"Child flagged as direct ancestor.", "(to continue would cause ahnentafel issues at this time)"}},
      {"the child is the father", dad, mum, dad, true, {"Child cannot be an ancestor of its own parents"}},
      {"the child is the mother", dad, mum, mum, true, {"Child cannot be an ancestor of its own parents"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ConnectSearch s = SearchConnect(db(), k.f, k.m, k.c, k.tick);
    EXPECT_EQ(s.lines, k.lines);
    EXPECT_EQ(s.passed(), k.lines.empty());
  }
  // Each line ends with \r, the last one too, and the heading is followed by two.
  ConnectSearch s = SearchConnect(db(), girl, 90, 91, false);
  Prompt p = s.Report();
  EXPECT_EQ(p.title, "Error Report");
  EXPECT_EQ(p.icon, PromptIcon::kStop);
  EXPECT_EQ(p.buttons, PromptButtons::kOk);
  EXPECT_EQ(p.Text(),
            "One or more inconsistencies were found:\r\rError - father's sex\rMother's record not found\r"
            "Child's record not found\rNo marriage/relationship found for parents\r");
}

TEST_F(ConnectTest, AChildThatIsAnAncestorOfAParentIsRefused) {
  // great (2) -> grand (3) -> dad (4) married to mum (5); connecting great as the child of dad and mum
  // would make him his own ancestor.
  const int64_t great = AddPerson("Great", "M");
  const int64_t grand = AddPerson("Grand", "M", great, 0);
  const int64_t dad = AddPerson("Dad", "M", grand, 0);
  const int64_t gran = AddPerson("Gran", "F");
  // Gran is reached only through Mum's M_NUM, so the second refusal below fails if the walk
  // follows fathers alone.
  const int64_t mum = AddPerson("Mum", "F", 0, gran);
  Marry(dad, mum, 1);
  EXPECT_EQ(SearchConnect(db(), dad, mum, great, false).lines,
            (std::vector<std::string>{"Child cannot be an ancestor of its own parents"}));
  EXPECT_EQ(SearchConnect(db(), dad, mum, gran, false).lines,
            (std::vector<std::string>{"Child cannot be an ancestor of its own parents"}));
  const int64_t unrelated = AddPerson("New", "F");
  EXPECT_TRUE(SearchConnect(db(), dad, mum, unrelated, false).passed());
  // A loop already in the data ends the walk.
  Person g = db().PersonById(great);
  // Closes the ring dad, grand, great, dad. It is written straight to the record because
  // SearchConnect has just refused this kind of link.
  g.f_num = dad;
  Check(db().UpdatePerson(g));
  EXPECT_TRUE(IsSelfOrAncestor(db(), dad, dad));
  // Nobody in the ring is the person sought, so this walk has to go round it completely and still
  // return.
  EXPECT_FALSE(IsSelfOrAncestor(db(), unrelated, dad));
}

TEST_F(ConnectTest, ConnectSetsBothNumbersAndNothingElse) {
  const int64_t dad = AddPerson("Dad", "M"), mum = AddPerson("Mum", "F");
  // The kid starts with the root person as father and no mother, so Connect must replace one
  // number and fill in the other. That is why the search below needs the tick.
  const int64_t kid = AddPerson("Kid", "M", 1, 0);
  Person k = db().PersonById(kid);
  // A value other than the default 0 shows whether Connect leaves the remaining fields alone.
  k.ord = 4;
  Check(db().UpdatePerson(k));
  Marry(dad, mum, 1);
  ASSERT_TRUE(SearchConnect(db(), dad, mum, kid, true).passed());
  Check(ConnectChild(db(), dad, mum, kid));
  Reopen();
  Person after = db().PersonById(kid);
  EXPECT_EQ(after.f_num, dad);
  EXPECT_EQ(after.m_num, mum);
  EXPECT_EQ(after.ord, 4);
  // Neither the flag nor an ancestor number comes with new parents: only the two links are
  // written.
  EXPECT_FALSE(after.a_flag);
  EXPECT_TRUE(db().NumbersOf(kid).empty());
  EXPECT_EQ(SearchConnect(db(), dad, mum, kid, false).lines,
            (std::vector<std::string>{"Child's father already entered", "Child's mother already entered"}));
  EXPECT_TRUE(ConnectChild(db(), dad, mum, 99).IsNotFound());
  EXPECT_EQ(ConnectDonePrompt().title, "Confirmation");
  EXPECT_EQ(ConnectDonePrompt().Text(), "Done");
  EXPECT_EQ(ConnectDonePrompt().icon, PromptIcon::kInformation);
}

}  // namespace
}  // namespace wrenlow::maintenance
