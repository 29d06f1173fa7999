/*
 * Tests SaveNotes and StoredNotes on trees of one or two people, reopening the database to check
 * what was kept. The cases are a person without a family group, two members writing to one shared
 * row, and a text with a character that cannot be stored.
 */
#include "editor/notes_save.h"

#include <gtest/gtest.h>

#include "editor/editor_data.h"
#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

class NotesSaveTest : public testing::TreeTest {};

TEST_F(NotesSaveTest, HistoryForAPersonWithoutGroupMakesGroupAndRow) {
  int64_t man = AddPerson("Tom", "M");
  // Outer blanks, an empty line and CRLF line ends would each show up a save that trims or tidies
  // the text.
  const std::string text = "  Came from York.\r\n\r\nSettled in Leeds.  \r\n";
  NotesSaveResult r = SaveNotes(db(), man, NotesKind::kHistory, text);
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_EQ(r.stored, text);
  Reopen();
  int64_t fam = db().FamilyOf(man);
  ASSERT_GT(fam, 0);
  EXPECT_EQ(db().FamilyMembers(fam), (std::vector<int64_t>{man}));
  Notes n = db().NotesOf(fam);
  ASSERT_TRUE(n.found());
  EXPECT_EQ(n.histnotes, text);  // blanks and empty lines kept
  EXPECT_EQ(n.miscnotes, "");
}

TEST_F(NotesSaveTest, TheTwoTextsShareOneRowWithoutTouchingEachOther) {
  int64_t dad = AddPerson("Tom", "M");
  int64_t mum = AddPerson("Ann", "F");
  // Both people join group 2, so a save through either one has to reach the same NOTES row.
  ASSERT_TRUE(db().AppendFamilyMember(2, dad).ok());
  ASSERT_TRUE(db().AppendFamilyMember(2, mum).ok());
  ASSERT_TRUE(SaveNotes(db(), dad, NotesKind::kHistory, "history").ok());
  ASSERT_TRUE(SaveNotes(db(), mum, NotesKind::kMisc, "misc").ok());
  // The row exists by now; only its history may change, and the "misc" saved through the other
  // member has to stay.
  ASSERT_TRUE(SaveNotes(db(), dad, NotesKind::kHistory, "history 2").ok());
  Reopen();
  Notes n = db().NotesOf(2);
  EXPECT_EQ(n.histnotes, "history 2");
  EXPECT_EQ(n.miscnotes, "misc");
  // Both see the same texts; the editor's working data reads them.
  EXPECT_EQ(LoadEditorData(db(), mum).hist, "history 2");
  EXPECT_EQ(LoadEditorData(db(), dad).misc, "misc");
  EXPECT_EQ(StoredNotes(db(), mum, NotesKind::kHistory), "history 2");
  // Saving an empty text over a stored one is allowed.
  ASSERT_TRUE(SaveNotes(db(), mum, NotesKind::kHistory, "").ok());
  Reopen();
  EXPECT_EQ(db().NotesOf(2).histnotes, "");
  EXPECT_EQ(db().NotesOf(2).miscnotes, "misc");
}

TEST_F(NotesSaveTest, CancelTextAndRefusal) {
  int64_t man = AddPerson("Tom", "M");
  EXPECT_EQ(StoredNotes(db(), man, NotesKind::kMisc), "");  // no group
  NotesSaveResult r = SaveNotes(db(), man, NotesKind::kMisc, "Grüße aus Łódź");
  EXPECT_TRUE(r.status.IsInvalidArgument());
  EXPECT_EQ(r.problem.lines[0], "The Misc box holds \"Ł\", a character that cannot be stored.");
  Reopen();
  // The refused save must not leave an empty family group behind.
  EXPECT_EQ(db().FamilyOf(man), 0);
  // Characters of code page 1252 are stored as its bytes.
  ASSERT_TRUE(SaveNotes(db(), man, NotesKind::kMisc, "Grüße €").ok());
  Reopen();
  // The literal is split because a hex escape takes in all hex digits after it, and the "e" would
  // count as one. Byte 80 is the euro sign in code page 1252.
  EXPECT_EQ(StoredNotes(db(), man, NotesKind::kMisc),
            "Gr\xFC\xDF"
            "e \x80");
}

}  // namespace
}  // namespace wrenlow::editor
