/*
 * Drives VisitHistory through visits and history moves and checks the entries, the position and
 * the enabled states. Rebuild and Go play the window's part: a move is made first, then its
 * rebuild calls RecordVisit and EndRebuild, the order on which the nav flag depends.
 */
#include "family/visit_history.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wrenlow {
namespace {

// A rebuild as far as the history sees it: record the visit, then the last step.
void Rebuild(VisitHistory* h, int64_t id) {
  h->RecordVisit(id);
  h->EndRebuild();
}
// A history move followed by its rebuild; returns the person shown (0 when the move was refused).
int64_t Go(VisitHistory* h, std::optional<int64_t> target) {
  if (!target) return 0;
  // After Back or Forward the nav flag is still set, so this records nothing and only clears the
  // flag.
  Rebuild(h, *target);
  return *target;
}
std::vector<int64_t> Ids(const VisitHistory& h) {
  std::vector<int64_t> ids;
  for (const HistoryEntry& e : h.entries()) ids.push_back(e.id_num);
  return ids;
}

constexpr int64_t A = 10, B = 20, C = 30, D = 40;

TEST(VisitHistory, VisitingAfterGoingBackDropsTheEntriesAhead) {
  VisitHistory h;
  for (int64_t id : {A, B, C}) Rebuild(&h, id);
  EXPECT_EQ(Go(&h, h.Back()), B);
  EXPECT_EQ(Go(&h, h.Back()), A);
  EXPECT_EQ(Ids(h), (std::vector<int64_t>{A, B, C}));  // going back changes only the position
  // The position is 1, so B and C are dropped and D becomes entry 2.
  Rebuild(&h, D);
  EXPECT_EQ(Ids(h), (std::vector<int64_t>{A, D}));
  EXPECT_EQ(h.ptr(), 2);
  EXPECT_EQ(h.max(), 2);
  EXPECT_EQ(h.entries()[1].ord, 2);
  EXPECT_FALSE(h.ForwardEnabled());
  EXPECT_TRUE(h.BackEnabled());
}

TEST(VisitHistory, BackAndForwardStopAtTheEnds) {
  VisitHistory h;
  EXPECT_FALSE(h.Back());
  EXPECT_FALSE(h.Forward());
  EXPECT_FALSE(h.HistoryEnabled());
  Rebuild(&h, A);
  EXPECT_TRUE(h.HistoryEnabled());
  EXPECT_FALSE(h.BackEnabled());
  EXPECT_FALSE(h.ForwardEnabled());
  Rebuild(&h, B);
  Rebuild(&h, C);
  EXPECT_TRUE(h.BackEnabled());
  EXPECT_FALSE(h.Forward());  // at the last entry
  Go(&h, h.Back());
  EXPECT_TRUE(h.BackEnabled());
  EXPECT_TRUE(h.ForwardEnabled());
  Go(&h, h.Back());  // from position 2
  EXPECT_EQ(h.ptr(), 1);
  EXPECT_FALSE(h.BackEnabled());
  EXPECT_FALSE(h.Back());
  EXPECT_EQ(h.ptr(), 1);
  // The entries ahead survived both steps back, so Forward can reach B and C again.
  EXPECT_EQ(Go(&h, h.Forward()), B);
  EXPECT_EQ(Go(&h, h.Forward()), C);
  EXPECT_FALSE(h.ForwardEnabled());
  EXPECT_FALSE(h.Forward());
  EXPECT_EQ(Ids(h), (std::vector<int64_t>{A, B, C}));
}

TEST(VisitHistory, ShowingTheCurrentPersonAgainRecordsNothing) {
  VisitHistory h;
  Rebuild(&h, A);
  EXPECT_FALSE(h.RecordVisit(A));
  Rebuild(&h, B);
  Rebuild(&h, B);
  EXPECT_EQ(Ids(h), (std::vector<int64_t>{A, B}));
  Rebuild(&h, A);  // a person further back is a new visit
  EXPECT_EQ(Ids(h), (std::vector<int64_t>{A, B, A}));
}

TEST(VisitHistory, AMoveFromTheHistoryRecordsNothingUntilItsRebuildEnds) {
  VisitHistory h;
  for (int64_t id : {A, B, C}) Rebuild(&h, id);
  ASSERT_EQ(h.Back(), B);
  EXPECT_TRUE(h.nav());
  // Refused on two counts: B is already the current entry, and nav() is set.
  EXPECT_FALSE(h.RecordVisit(B));
  h.EndRebuild();
  EXPECT_FALSE(h.nav());
  EXPECT_EQ(h.max(), 3);
}

TEST(VisitHistory, ListShowsNewestFirstAndChoosingMovesOnlyThePosition) {
  VisitHistory h;
  h.RecordVisit(7);
  // Names padded to 28 and 27 characters, to show that the list text trims them.
  h.SetCurrentNames("Mary Ann" + std::string(20, ' '), "Smith" + std::string(22, ' '));
  h.EndRebuild();
  h.RecordVisit(1234567890);
  h.SetCurrentNames("John", "Brown");
  h.EndRebuild();
  std::vector<HistoryListItem> items = h.ListItems();
  ASSERT_EQ(items.size(), 2u);
  // Ten digits fill the identifier column exactly; the 7 below gets nine blanks.
  EXPECT_EQ(items[0].text, "1234567890  John Brown");
  EXPECT_EQ(items[0].ord, 2);
  EXPECT_TRUE(items[0].current);
  EXPECT_EQ(items[1].text, "         7  Mary Ann Smith");
  EXPECT_FALSE(items[1].current);

  // Index 1 of the newest-first list is the oldest entry, ord 1, so the position goes from 2 to 1.
  EXPECT_EQ(h.Choose(items[1].ord), 7);
  EXPECT_TRUE(h.nav());
  Rebuild(&h, 7);
  EXPECT_EQ(h.max(), 2);
  EXPECT_EQ(h.ptr(), 1);
  items = h.ListItems();
  EXPECT_FALSE(items[0].current);
  EXPECT_TRUE(items[1].current);
  // Both 0 and 3 lie outside 1 to 2; the position must stay put.
  EXPECT_FALSE(h.Choose(0));
  EXPECT_FALSE(h.Choose(3));
  EXPECT_EQ(h.ptr(), 1);
}
}  // namespace
}  // namespace wrenlow
