/*
 * Runs SaveIndividual against a real tree in a temporary folder and checks both the result it
 * returns and the rows read back. Typed supplies one filled set of boxes, which the tests use as
 * it is or spoil in one place. Most checks come after Reopen, so they see what reached the files
 * and not what the open tables still hold.
 */
#include "editor/individual_save.h"

#include <gtest/gtest.h>

#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

using testing::T;

class IndividualSaveTest : public testing::TreeTest {};

// The samples mix leading and trailing blanks, a non-ASCII letter and a line break, so one save
// exercises the cutting and the conversion together. The notable flag is left unset and must stay
// false.
IndividualBoxes Typed() {
  IndividualBoxes b;
  b.title = " Dr. ";
  b.f_name = "  Mary Ann ";
  b.l_name = "Lark ";
  b.sjn = "III";
  b.fulltitle = "  Countess of Leeds";
  b.dob = " abt 1820 ";
  b.b_where = "Kraków";
  b.dod = "1890";
  b.d_where = " Hull";
  b.buried = "St Mary's ";
  b.notes = "  two lines\r\nof notes  ";
  b.sex = 'F';
  b.priv_lvl = 2;
  b.dnamatch = true;
  b.veteran = true;
  b.verifstat = "Probable";
  return b;
}

TEST_F(IndividualSaveTest, WritesEveryBoxWithBlanksCut) {
  int64_t id = AddPerson("Old", "");
  // Gives the row values that the page cannot edit, so the checks at the end can tell whether the
  // save carried them over or reset them.
  Person before = db().PersonById(id);
  before.a_flag = true;
  before.f_num = 1;
  before.ord = 4;
  ASSERT_TRUE(db().UpdatePerson(before).ok());

  IndividualSaveResult r = SaveIndividual(db(), id, Typed());
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_TRUE(r.written);
  EXPECT_EQ(T(r.person.f_name), "Mary Ann");
  // The result above came from the open tables; from here on the values come from disk.
  Reopen();
  Person p = db().PersonById(id);
  EXPECT_EQ(T(p.title), "Dr.");
  EXPECT_EQ(T(p.f_name), "Mary Ann");
  EXPECT_EQ(T(p.l_name), "Lark");
  EXPECT_EQ(T(p.sjn), "III");
  EXPECT_EQ(T(p.fulltitle), "Countess of Leeds");
  EXPECT_EQ(T(p.dob), "abt 1820");
  EXPECT_EQ(T(p.b_where), "Krak\xF3w");  // stored as code page 1252
  EXPECT_EQ(T(p.dod), "1890");
  EXPECT_EQ(T(p.d_where), "Hull");
  EXPECT_EQ(T(p.buried), "St Mary's");
  // Blanks are cut at the two ends of the whole memo, while the line break inside it stays. The
  // memo is compared without T, so padding left at its end would fail the test.
  EXPECT_EQ(p.ind_notes, "two lines\r\nof notes");
  EXPECT_EQ(T(p.sex), "F");
  EXPECT_EQ(p.priv_lvl, 2);
  EXPECT_TRUE(p.dnamatch);
  EXPECT_FALSE(p.notable);
  EXPECT_TRUE(p.veteran);
  EXPECT_EQ(T(p.verifstat), "Probable");
  // What the page does not edit stays as stored.
  EXPECT_TRUE(p.a_flag);
  EXPECT_EQ(p.f_num, 1);
  EXPECT_EQ(p.ord, 4);
}

TEST_F(IndividualSaveTest, SexIsKeptWhenNeitherOptionIsChosen) {
  int64_t blank = AddPerson("Blank", "");
  int64_t man = AddPerson("Man", "M");
  IndividualBoxes b = Typed();
  // Zero means that neither option is chosen. A blank sex must then stay blank and "M" must stay
  // "M", even though the other boxes are written.
  b.sex = 0;
  b.verifstat = "";
  ASSERT_TRUE(SaveIndividual(db(), blank, b).ok());
  ASSERT_TRUE(SaveIndividual(db(), man, b).ok());
  Reopen();
  EXPECT_EQ(T(db().PersonById(blank).sex), "");
  EXPECT_EQ(T(db().PersonById(man).sex), "M");
  EXPECT_EQ(T(db().PersonById(man).verifstat), "");
}

TEST_F(IndividualSaveTest, UnstorableOrTooLongBoxWritesNothing) {
  int64_t id = AddPerson("Old", "M");
  // Each case spoils one box of an otherwise good set and names the first line expected in the
  // refusal.
  struct Case {
    void (*spoil)(IndividualBoxes*);
    std::string line;
  };
  // Code page 1252 has the curly quotes but not the arrow, so the second message must name the
  // arrow although the quotes come first. "Junior" has 6 characters against a limit of 4.
  const std::vector<Case> cases = {
      {[](IndividualBoxes* b) { b->f_name = "Āda"; },
       "The First Name box holds \"Ā\", a character that cannot be stored."},
      {[](IndividualBoxes* b) { b->notes = "ok\r\n\xE2\x80\x9Cquoted\xE2\x80\x9D and \xE2\x86\x92 arrow"; },
       "The Notes box holds \"\xE2\x86\x92\", a character that cannot be stored."},
      {[](IndividualBoxes* b) { b->sjn = "Junior"; },
       "The Sr. / Jr. / III / IV box holds more than 4 characters."},
  };
  for (const Case& c : cases) {
    IndividualBoxes b = Typed();
    c.spoil(&b);
    IndividualSaveResult r = SaveIndividual(db(), id, b);
    // Adds the expected line to a failure message, which tells the cases of the loop apart.
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(r.status.IsInvalidArgument());
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.problem.title, "Cannot Save");
    EXPECT_EQ(r.problem.icon, PromptIcon::kStop);
    EXPECT_EQ(r.problem.lines, (std::vector<std::string>{c.line, "Nothing was saved."}));
  }
  Reopen();
  // The spoiled sets also carried a good title and privacy level 2. An empty title and level 0
  // show that the good boxes were not written either.
  Person p = db().PersonById(id);
  EXPECT_EQ(T(p.f_name), "Old");
  EXPECT_EQ(T(p.title), "");
  EXPECT_EQ(p.priv_lvl, 0);
}

TEST_F(IndividualSaveTest, UnknownPersonIsNotFound) {
  IndividualSaveResult r = SaveIndividual(db(), 4711, Typed());
  EXPECT_TRUE(r.status.IsNotFound());
  EXPECT_FALSE(r.problem.lines.empty());
  // The tree holds just its root person, record 1, so a higher number would mean that the failed
  // save had added a row.
  EXPECT_EQ(db().HighestPersonId(), 1);
}

}  // namespace
}  // namespace wrenlow::editor
