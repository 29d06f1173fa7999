#include "data/ahnentafel.h"

#include <gtest/gtest.h>

#include <limits>

namespace wrenlow::ahnen {
namespace {

TEST(AhnentafelArithmetic, ParentsChildAndSpouse) {
  uint64_t f = 0, m = 0;
  ASSERT_TRUE(FatherOf(5, &f).ok());
  ASSERT_TRUE(MotherOf(5, &m).ok());
  EXPECT_EQ(f, 10u);
  EXPECT_EQ(m, 11u);
  EXPECT_EQ(ChildOf(12), 6u);
  EXPECT_EQ(ChildOf(13), 6u);
  EXPECT_EQ(ChildOf(1), 0u);
  EXPECT_EQ(SpouseOf(6), 7u);
  EXPECT_EQ(SpouseOf(7), 6u);
  EXPECT_EQ(SpouseOf(1), 0u);
  EXPECT_EQ(SpouseOf(0), 0u);
}

TEST(AhnentafelArithmetic, ParentNumbersBeyondSixtyFourBitsAreRefused) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t out = 77;
  EXPECT_TRUE(FatherOf(kMax / 2, &out).ok());
  EXPECT_EQ(out, kMax - 1);
  EXPECT_TRUE(MotherOf(kMax / 2, &out).ok());
  EXPECT_EQ(out, kMax);
  out = 77;
  Status s = FatherOf(kMax / 2 + 1, &out);
  EXPECT_TRUE(s.IsInvalidArgument());
  EXPECT_NE(s.message().find("9223372036854775808"), std::string::npos) << s.ToString();
  EXPECT_TRUE(MotherOf(kMax / 2 + 1, &out).IsInvalidArgument());
  EXPECT_EQ(out, 77u);
  EXPECT_TRUE(FatherOf(0, &out).IsInvalidArgument());
}

struct Case {
  std::vector<uint64_t> held;
  uint64_t n;
  NavHint hint;
  uint64_t expected;
};

TEST(CurrentNumberRule, TableOfMoves) {
  const Case cases[] = {
      {{}, 6, NavHint::kFather, 0},                // no number: 0
      {{9}, 6, NavHint::kFather, 9},               // one number wins whatever the hint
      {{12, 40}, 6, NavHint::kFather, 12},         // up from 6
      {{40, 12}, 6, NavHint::kFather, 12},         // held in either stored order
      {{20, 6}, 12, NavHint::kChild, 6},           // back down from 12
      {{20, 6}, 13, NavHint::kChild, 6},           // and from 13
      {{7, 15}, 6, NavHint::kSwap, 7},             // swap from 6
      {{14, 6}, 7, NavHint::kSwap, 6},             // swap from 7
      {{30, 14}, 6, NavHint::kSpouseParents, 14},  // father-in-law of 6
      {{40, 12}, 7, NavHint::kSpouseParents, 12},  // father-in-law of 7
      {{40, 12}, 1, NavHint::kSpouseParents, 40},  // 1 has no spouse: first stored
      {{40, 12}, 0, NavHint::kFather, 40},         // viewed under no number: first stored
      {{3, 2}, 1, NavHint::kChild, 3},             // child of 1 is 0, never held
      {{3, 2}, 1, NavHint::kSwap, 3},              // spouse of 1 is 0, never held
      {{5, 12}, 12, NavHint::kNone, 12},           // plain rebuild keeps the current number
      {{5, 12}, 99, NavHint::kNone, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseCurrent(c.held, c.n, c.hint), c.expected)
        << "n=" << c.n << " hint=" << static_cast<int>(c.hint);
  }
}

TEST(CurrentNumberRule, CandidatesThatOverflowAreNone) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(Candidate(kMax, NavHint::kFather), 0u);
  EXPECT_EQ(Candidate(kMax - 1, NavHint::kSpouseParents), 0u);
  EXPECT_EQ(Candidate(0, NavHint::kSpouseParents), 0u);
  EXPECT_EQ(Candidate(1, NavHint::kSpouseParents), 0u);
}

}  // namespace
}  // namespace wrenlow::ahnen
