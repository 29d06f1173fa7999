/*
 * Checks how node keys, node texts, the tree itself and the detail texts are made from person
 * records. The tree tests fill a FamilyTree, run BuildDescendancyTree from a start person and
 * reduce the result with Shape to key pairs, so that order and parentage are compared in one step.
 * Some people and marriages are stored in another order than the one expected, which shows that
 * the data decides and not the storage.
 */
#include "views/descendancy_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/family_tree.h"

namespace wrenlow {
namespace {

using testing::FamilyTree;
using testing::Someone;

// (key, parent key) of every node, in node order.
std::vector<std::pair<std::string, std::string>> Shape(const std::vector<TreeNode>& nodes) {
  std::vector<std::pair<std::string, std::string>> out;
  // A node without a parent has a negative index, which must not reach nodes[]; it gets an empty
  // parent key.
  for (const TreeNode& n : nodes) out.emplace_back(n.key, n.parent < 0 ? "" : nodes[n.parent].key);
  return out;
}

TEST(DescendancyTreeTest, KeysAndTexts) {
  EXPECT_EQ(TreeNodeKey(12, true), "R12");
  // A child key right-aligns the number in ten places after the C: 12 gets eight blanks, and the
  // ten digits of 1234567890 leave none.
  EXPECT_EQ(TreeNodeKey(12, false), "C        12");
  EXPECT_EQ(TreeNodeKey(1234567890, false), "C1234567890");

  struct Case {
    const char *title, *sjn, *fulltitle;
    bool a_flag;
    const char *root_text, *child_text;
  } cases[] = {
      {"", "", "", false, "John Smith  ", "John Smith "},
      {"", "", "", true, "John Smith  ", "** John Smith "},                    // the root is never marked
      {"", "", "Baron", false, "John Smith  Baron", "John Smith      Baron"},  // the suffix's 4 blanks
      {"", "Jr.", "Esq", false, "John Smith Jr. Esq", "John Smith Jr.  Esq"},
      {"", "Jr.", "", false, "John Smith Jr. ", "John Smith Jr."},
      {"", "III", "Earl", true, "John Smith III Earl", "** John Smith III  Earl"},
      {"Rev.", "", "", false, "Rev. John Smith  ", "Rev. John Smith "},
  };
  // The fields are padded to their record widths, yet the expected texts hold them trimmed, apart
  // from the suffix before a full title. There a child text has one blank, the suffix in four
  // places and another blank, so an empty suffix gives six blanks before Baron and "Jr." leaves
  // two before Esq.
  for (const Case& c : cases) {
    Person p = Person::Blank();
    p.recno = 1;
    p.id_num = 2;
    p.f_name = Pad("John", width::kFName);
    p.l_name = Pad("Smith", width::kLName);
    p.title = Pad(c.title, width::kTitle);
    p.sjn = Pad(c.sjn, width::kSjn);
    p.fulltitle = Pad(c.fulltitle, width::kFullTitle);
    p.a_flag = c.a_flag;
    EXPECT_EQ(RootNodeText(p), c.root_text) << c.sjn << "|" << c.fulltitle;
    EXPECT_EQ(ChildNodeText(p), c.child_text) << c.sjn << "|" << c.fulltitle;
  }
}

// Three generations: the root's children in ORD order first, then the grandchildren under their own
// parents, then the great-grandchild of two cousins, once, under the cousin walked first.
TEST(DescendancyTreeTest, BreadthFirstInOrdOrderWithCousinsWhoMarried) {
  FamilyTree tree;
  tree.Put(Someone(1, "Walter", "Kinney", "M", 0, 0, 0, true));
  tree.Put(Someone(2, "Mary", "Ashworth", "F"));
  tree.Put(Someone(3, "Bob", "Kinney", "M", 1, 2, 2, true));  // added before his elder sister
  tree.Put(Someone(4, "Anne", "Kinney", "F", 1, 2, 1));
  tree.Put(Someone(5, "Carl", "Kinney", "M", 1, 2, 3));
  tree.Put(Someone(6, "Tom", "Kinney", "M", 3, 0, 1));
  tree.Put(Someone(7, "Sue", "Kinney", "F", 3, 0, 2));
  tree.Put(Someone(8, "Jane", "Hall", "F", 9, 4, 1));  // Anne is her mother
  tree.Put(Someone(9, "Henry", "Hall", "M"));
  tree.Put(Someone(10, "Odd", "One", "M", 4, 0, 1));  // F_NUM names Anne, but a woman's children go by M_NUM
  tree.Put(Someone(11, "Amy", "Kinney", "F", 6, 8, 1));   // cousins Tom and Jane married
  tree.Put(Someone(12, "Ben", "Kinney", "M", 11, 0, 1));  // by M_NUM only: Amy is a woman
  tree.Put(Someone(13, "Cat", "Kinney", "F", 0, 11, 1));

  // Anne (4) stands before Bob (3) in the second generation, so her child Jane (8) is walked
  // before his child Tom (6). Amy (11) has both as parents and is taken when Jane's children are
  // listed; Tom's turn then adds no second node for her.
  const std::vector<TreeNode> nodes = BuildDescendancyTree(tree.db(), 1);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Shape(nodes), (std::vector<P>{{"R1", ""},
                                          {"C         4", "R1"},
                                          {"C         3", "R1"},
                                          {"C         5", "R1"},
                                          {"C         8", "C         4"},
                                          {"C         6", "C         3"},
                                          {"C         7", "C         3"},
                                          {"C        11", "C         8"},
                                          {"C        13", "C        11"}}));
  EXPECT_EQ(nodes[0].text, "Walter Kinney  ");
  // Walter and Bob both carry the flag, but just Bob gets the asterisks, since Walter is the root
  // here.
  EXPECT_EQ(nodes[2].text, "** Bob Kinney ");
  EXPECT_EQ(nodes[1].text, "Anne Kinney ");
  EXPECT_EQ(nodes[7].id, 11);

  // From Bob's side the shared great-grandchild hangs under Tom.
  EXPECT_EQ(Shape(BuildDescendancyTree(tree.db(), 3)), (std::vector<P>{{"R3", ""},
                                                                       {"C         6", "R3"},
                                                                       {"C         7", "R3"},
                                                                       {"C        11", "C         6"},
                                                                       {"C        13", "C        11"}}));
  EXPECT_EQ(Shape(BuildDescendancyTree(tree.db(), 9)), (std::vector<P>{{"R9", ""},
                                                                       {"C         8", "R9"},
                                                                       {"C        11", "C         8"},
                                                                       {"C        13", "C        11"}}));
  EXPECT_EQ(Shape(BuildDescendancyTree(tree.db(), 5)), (std::vector<P>{{"R5", ""}}));  // no children
  // An unknown start number gives an empty list and not a lone root, so a caller cannot count on
  // nodes[0].
  EXPECT_TRUE(BuildDescendancyTree(tree.db(), 99).empty());                            // nobody
  EXPECT_TRUE(BuildDescendancyTree(tree.db(), 0).empty());
}

// A person recorded as his own descendant (a loop in the data) ends the walk: each child key once.
TEST(DescendancyTreeTest, ALoopInTheDataEndsTheWalk) {
  // The fathers form a ring: 3 is the father of 1, 1 of 2 and 2 of 3. Adam still appears twice, as
  // the root R1 and as a child under 3, because a root key differs from a child key; his child 2
  // is by then in the list, and the walk stops.
  FamilyTree tree;
  tree.Put(Someone(1, "Adam", "Loop", "M", 3, 0, 1));
  tree.Put(Someone(2, "Bert", "Loop", "M", 1, 0, 1));
  tree.Put(Someone(3, "Carl", "Loop", "M", 2, 0, 1));
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Shape(BuildDescendancyTree(tree.db(), 1)), (std::vector<P>{{"R1", ""},
                                                                       {"C         2", "R1"},
                                                                       {"C         3", "C         2"},
                                                                       {"C         1", "C         3"}}));
}

TEST(DescendancyTreeTest, DetailsShowTheFirstMarriageAndTheNumber) {
  FamilyTree tree;
  Person w = Someone(5, "Ann", "Lee", "F");
  w.title = "Dr.";
  w.sjn = "II";
  w.fulltitle = "Lady of Bath";
  w.dob = "1 May 1850";
  w.b_where = "Bath";
  w.dod = "1920";
  w.d_where = "Leeds";
  w.buried = "St. Mary's";
  w.ind_notes = "Kept a diary.";
  tree.Put(w);
  tree.Put(Someone(6, "Carl", "Second", "M"));
  Person first = Someone(7, "Tom", "First", "M");
  first.fulltitle = "Esquire";
  tree.Put(first);
  // The third argument ranks the marriage, and the one ranked 1 is the one whose details are
  // expected below.
  tree.Marry(6, 5, 2, "1880", "York");   // stored first, but her second marriage
  tree.Marry(7, 5, 1, "1870", "Leeds");  // the first
  tree.Number(5, 9);

  // Lines within a text are separated by a bare carriage return. The dates are padded to 18
  // characters, as in "1870" with 14 blanks after it, while the place names are not padded.
  const TreeDetails d = TreeNodeDetails(tree.db(), 5);
  EXPECT_EQ(d.key, " Record number: 5\r Ahnentafel number: 9");
  EXPECT_EQ(d.name, " Dr. Ann Lee II\r Lady of Bath");
  EXPECT_EQ(d.qview,
            " Born: 1 May 1850        \r Where: Bath\r Died: 1920              \r Where: Leeds\r"
            " Buried: St. Mary's\r Married: 1870              \r Where: Leeds\r Spouse: \r"
            " Tom First \r Esquire");
  EXPECT_EQ(d.misc, "Notes:\rKept a diary.");

  // Without a marriage the marriage lines are empty and the spouse lines hold only their blanks.
  const TreeDetails lone = TreeNodeDetails(tree.db(), 6);
  // Carl has been given no Ahnentafel number, so that line is left out altogether instead of being
  // shown empty.
  EXPECT_EQ(lone.key, " Record number: 6");
  EXPECT_EQ(lone.qview.substr(lone.qview.find(" Married:")),
            " Married: 1880              \r Where: York\r"
            " Spouse: \r Dr. Ann Lee II\r Lady of Bath")
      << "his only marriage";
  // This test stores no person 1, yet the labels come back. The text before " Married:" is cut
  // off, so nothing is claimed here about the lines above it.
  const TreeDetails none = TreeNodeDetails(tree.db(), 1);
  EXPECT_EQ(none.qview.substr(none.qview.find(" Married:")), " Married: \r Where: \r Spouse: \r   \r ");
}

}  // namespace
}  // namespace wrenlow
