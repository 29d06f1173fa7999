#include "mainscreen/main_moves.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "family/visit_history.h"
#include "mainscreen/page_texts.h"
#include "testing/expected_page.h"
#include "testing/family_tree.h"

namespace wrenlow {
namespace {

using ahnen::NavHint;
using testing::FamilyTree;
using testing::Someone;

TEST(SwapMove, NeedsAPersonOtherThanTheRootAndADefaultSpouse) {
  struct Case {
    int64_t current_id, spouse;
    bool moves;
  };
  const Case cases[] = {{0, 5, false}, {1, 5, false}, {2, 0, false}, {2, 5, true}, {9, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.current_id << " / " << c.spouse);
    std::optional<Move> m = SwapMove(c.current_id, c.spouse);
    ASSERT_EQ(m.has_value(), c.moves);
    if (m) {
      EXPECT_EQ(m->target, c.spouse);
      EXPECT_EQ(m->hint, NavHint::kSwap);
    }
  }
}

TEST(ParentMoves, NeedACurrentPersonAndAnExistingParent) {
  FamilyTree t;
  t.Put(Someone(2, "Father", "X", "M"));
  struct Case {
    int64_t current_id, parent;
    bool moves;
  };
  const Case cases[] = {{0, 2, false}, {1, 0, false}, {1, 7, false}, {1, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.current_id << " / " << c.parent);
    std::optional<Move> f = FatherMove(t.db(), c.current_id, c.parent);
    std::optional<Move> s = SpouseParentsMove(t.db(), c.current_id, c.parent);
    ASSERT_EQ(f.has_value(), c.moves);
    ASSERT_EQ(s.has_value(), c.moves);
    if (c.moves) {
      EXPECT_EQ(f->target, c.parent);
      EXPECT_EQ(f->hint, NavHint::kFather);
      EXPECT_EQ(s->target, c.parent);
      EXPECT_EQ(s->hint, NavHint::kSpouseParents);
    }
  }
}

// A line that reaches the same ancestors twice: K (2) holds 20 and 6, his father F (3) 40 and 12, his wife
// W (4) 21 and 7, her father G (5) 42 and 14 -- each stored with the other number first.
class TwiceReached : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Put(Someone(2, "K", "Line", "M", 3, 0, 1, true));
    t_.Put(Someone(3, "F", "Line", "M", 0, 0, 0, true));
    t_.Put(Someone(4, "W", "Wife", "F", 5, 0, 0, true));
    t_.Put(Someone(5, "G", "Wife", "M", 0, 0, 0, true));
    for (auto [id, n] : std::vector<std::pair<int64_t, uint64_t>>{
             {2, 20}, {2, 6}, {3, 40}, {3, 12}, {4, 21}, {4, 7}, {5, 42}, {5, 14}}) {
      t_.Number(id, n);
    }
    t_.Marry(2, 4, 1);
  }

  // Makes the move (when there is one) and the rebuild that follows it; returns whether it moved.
  bool Apply(std::optional<Move> m) {
    if (!m) return false;
    current_.id = m->target;
    RebuildMainPages(t_.db(), Prefs{}, m->hint, &current_, &famnum_, &h_, &texts_);
    return true;
  }

  FamilyTree t_;
  CurrentPerson current_;
  int64_t famnum_ = 0;
  VisitHistory h_;
  PageTexts texts_;
};

TEST_F(TwiceReached, MovesKeepTheNumbersOfOneLine) {
  current_.number = 6;  // as quick find of number 6 leaves it
  ASSERT_TRUE(Apply(Move{2, NavHint::kNone}));
  EXPECT_EQ(current_.number, 6u);

  enum Button { kFather, kChild, kSwap, kSpouseParents };
  struct Step {
    Button button;
    int64_t id;
    uint64_t number;
  };
  const Step steps[] = {
      {kFather, 3, 12},  // up from 6 to the father holding 40 and 12
      {kChild, 2, 6},    // back down from 12 to the child holding 20 and 6
      {kSwap, 4, 7},     // to the wife holding 21 and 7
      {kSwap, 2, 6},     // and back
      {kSpouseParents, 5, 14},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "to " << s.id);
    std::optional<Move> m;
    switch (s.button) {
      case kFather:
        m = FatherMove(t_.db(), current_.id, current_.father_id);
        break;
      case kChild:
        m = ChildMove(t_.db(), current_.id);
        break;
      case kSwap:
        m = SwapMove(current_.id, current_.spouse_id);
        break;
      case kSpouseParents:
        m = SpouseParentsMove(t_.db(), current_.id, current_.spouse_father_id);
        break;
    }
    ASSERT_TRUE(Apply(m));
    EXPECT_EQ(current_.id, s.id);
    EXPECT_EQ(current_.number, s.number);
  }
  // The same moves from K viewed as 20 follow the other line.
  current_.id = 2;
  current_.number = 20;
  RebuildMainPages(t_.db(), Prefs{}, NavHint::kNone, &current_, &famnum_, &h_, &texts_);
  EXPECT_EQ(current_.number, 20u);
  ASSERT_TRUE(Apply(FatherMove(t_.db(), current_.id, current_.father_id)));
  EXPECT_EQ(current_.number, 40u);
  ASSERT_TRUE(Apply(ChildMove(t_.db(), current_.id)));
  EXPECT_EQ(current_.number, 20u);
}

TEST_F(TwiceReached, FromTheWifeTheSpousesParentsMoveShowsHerHusbandsFatherOnTheSameLine) {
  current_.number = 7;
  ASSERT_TRUE(Apply(Move{4, NavHint::kNone}));
  EXPECT_EQ(current_.number, 7u);
  EXPECT_EQ(current_.spouse_father_id, 3);  // her default spouse K's father
  ASSERT_TRUE(Apply(SpouseParentsMove(t_.db(), current_.id, current_.spouse_father_id)));
  EXPECT_EQ(current_.id, 3);
  EXPECT_EQ(current_.number, 12u);
}

TEST_F(TwiceReached, APersonWithoutANumberSendsHisFatherToHisFirstStoredNumber) {
  t_.Put(Someone(6, "Off", "Line", "M", 3, 0, 2));  // F's son off the direct line
  current_.number = 6;
  ASSERT_TRUE(Apply(Move{6, NavHint::kNone}));
  EXPECT_EQ(current_.number, 0u);
  EXPECT_EQ(testing::Lines(texts_.family)[0].substr(67), "[6]");
  ASSERT_TRUE(Apply(FatherMove(t_.db(), current_.id, current_.father_id)));
  EXPECT_EQ(current_.id, 3);
  EXPECT_EQ(current_.number, 40u);  // candidate 0 is never held
}

}  // namespace
}  // namespace wrenlow
