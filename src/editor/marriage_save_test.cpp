/*
 * Runs SaveMarriage on small trees and, after each save that should write, reopens the database
 * before reading the rows back. The cases are a man's first partner, a woman with a gap in her
 * marriage orders, an existing partner who has a second marriage, and two calls that must leave
 * the tree as it was.
 */
#include "editor/marriage_save.h"

#include <gtest/gtest.h>

#include "editor/editor_data.h"
#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

using testing::T;

// Every box but sjn has blanks at one or both ends, so the tests can see them cut: "  banns read
// " has to come back as "banns read".
MarriageBoxes Boxes(const std::string& f_name) {
  MarriageBoxes b;
  b.title = " Mrs ";
  b.f_name = " " + f_name + " ";
  b.l_name = "Finch ";
  b.sjn = "";
  b.dom = " 3 May 1850 ";
  b.m_where = " Leeds";
  b.notes = "  banns read  ";
  return b;
}

class MarriageSaveTest : public testing::TreeTest {};

TEST_F(MarriageSaveTest, ManAddsHisFirstPartner) {
  int64_t man = AddPerson("Tom", "M");
  int64_t gone = AddPerson("Gone", "F");
  // The deleted person held the highest identifier, so the new partner is expected to be given
  // that number again.
  ASSERT_TRUE(db().SetDeleted(TableId::kIndividuals, db().PersonById(gone).recno, true).ok());

  MarriageSaveResult r = SaveMarriage(db(), man, /*new_partner=*/true, nullptr, Boxes("Ann"));
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_EQ(r.partner_id, gone);  // the highest live identifier is the man's
  Reopen();
  Person q = db().PersonById(r.partner_id);
  EXPECT_EQ(T(q.title), "Mrs");
  EXPECT_EQ(T(q.f_name), "Ann");
  EXPECT_EQ(T(q.l_name), "Finch");
  EXPECT_EQ(T(q.sex), "F");
  EXPECT_FALSE(q.a_flag);
  EXPECT_EQ(q.priv_lvl, 0);
  std::vector<Marriage> ms = db().MarriagesAsGroom(man);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].recno, r.marriage_recno);
  EXPECT_EQ(ms[0].b_num, r.partner_id);
  EXPECT_EQ(ms[0].m_order, 1);
  EXPECT_EQ(T(ms[0].dom), "3 May 1850");
  EXPECT_EQ(T(ms[0].m_where), "Leeds");
  EXPECT_EQ(ms[0].m_notes, "banns read");
  EditorData d = LoadEditorData(db(), man);
  ASSERT_EQ(d.partners.size(), 1u);
  EXPECT_EQ(d.partners[0].partner.id_num, r.partner_id);
}

// The gap between 1 and 3 tells last order plus one (4) from a count of partners plus one (3). The
// edited person is a woman here, so she belongs in B_NUM and the new man in G_NUM.
TEST_F(MarriageSaveTest, WomanWithOrdersOneAndThreeGetsFour) {
  int64_t wife = AddPerson("Ann", "F");
  Marry(AddPerson("Abe", "M"), wife, 1);
  Marry(AddPerson("Cal", "M"), wife, 3);
  MarriageSaveResult r = SaveMarriage(db(), wife, true, nullptr, Boxes("Dan"));
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  Reopen();
  Marriage m = db().MarriageAt(r.marriage_recno);
  EXPECT_EQ(m.m_order, 4);
  EXPECT_EQ(m.b_num, wife);
  EXPECT_EQ(m.g_num, r.partner_id);
  EXPECT_EQ(T(db().PersonById(r.partner_id).sex), "M");
}

TEST_F(MarriageSaveTest, ExistingPartnerChangesOnlyTheJoiningRow) {
  int64_t man = AddPerson("Tom", "M");
  int64_t wife = AddPerson("Ann", "");  // sex gets set to the opposite of the man's
  int64_t other = AddPerson("Zed", "M");
  RecNo ours = Marry(man, wife, 1, "1850");
  // Shares the wife and the order with `ours`, so only the record number and the groom tell the
  // two rows apart.
  RecNo theirs = Marry(other, wife, 1, "1860");  // the partner's other marriage, same M_ORDER
  Person w = db().PersonById(wife);
  // Values a new partner would not have; they show that the stored row is updated and not rebuilt
  // from a blank one.
  w.a_flag = true;
  w.priv_lvl = 3;
  ASSERT_TRUE(db().UpdatePerson(w).ok());

  EditorData d = LoadEditorData(db(), man);
  ASSERT_EQ(d.partners.size(), 1u);
  MarriageSaveResult r = SaveMarriage(db(), man, false, &d.partners[0], Boxes("Annie"));
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_EQ(r.partner_id, wife);
  Reopen();
  Person q = db().PersonById(wife);
  EXPECT_EQ(T(q.f_name), "Annie");
  EXPECT_EQ(T(q.sex), "F");
  EXPECT_TRUE(q.a_flag);
  EXPECT_EQ(q.priv_lvl, 3);
  EXPECT_EQ(T(db().MarriageAt(ours).dom), "3 May 1850");
  EXPECT_EQ(db().MarriageAt(ours).m_order, 1);
  EXPECT_EQ(T(db().MarriageAt(theirs).dom), "1860");
  // No person was added: the highest identifier is still that of the last one created above.
  EXPECT_EQ(db().HighestPersonId(), other);
}

TEST_F(MarriageSaveTest, NothingShownOrUnstorableWritesNothing) {
  int64_t man = AddPerson("Tom", "M");
  MarriageSaveResult none = SaveMarriage(db(), man, false, nullptr, Boxes("Ann"));
  EXPECT_TRUE(none.ok());
  EXPECT_FALSE(none.written);

  MarriageBoxes bad = Boxes("Ann");
  // Code page 1252 has ó but neither Ł nor ź; the message names the first of the two.
  bad.m_where = "Łódź";
  MarriageSaveResult r = SaveMarriage(db(), man, true, nullptr, bad);
  EXPECT_TRUE(r.status.IsInvalidArgument());
  EXPECT_EQ(r.problem.lines[0], "The Place of Marriage box holds \"Ł\", a character that cannot be stored.");
  Reopen();
  // A partner appended in spite of the refusal would have raised the highest identifier above the
  // man's.
  EXPECT_EQ(db().HighestPersonId(), man);
  EXPECT_TRUE(db().MarriagesAsGroom(man).empty());
}

}  // namespace
}  // namespace wrenlow::editor
