// The descendancy tree: every recorded descendant of one person, built breadth first, and the detail
// panel of one node. Texts are code page 1252; "\r" breaks the lines of a detail label.
//
//   std::vector<TreeNode> nodes = BuildDescendancyTree(db, 12);
//   nodes[0] is the root; nodes[i].parent indexes the node it hangs under.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/records.h"
#include "shell/prompter.h"

namespace wrenlow {

struct TreeNode {
  std::string key;   // "R12" for the root, "C" and the identifier right-aligned in 10 characters otherwise
  std::string text;  // what the tree shows
  int64_t id = 0;    // the person's ID_NUM (the number after the key's first character)
  int parent = -1;   // index of the node this one hangs under; -1 for the root
};

// "R" and the identifier for the root; "C" and the identifier as a 10-character right-aligned decimal
// otherwise.
std::string TreeNodeKey(int64_t id, bool root);
// The root's text: [title ]first last suffix fulltitle, each field without its trailing blanks.
std::string RootNodeText(const Person& p);
// Another node's text: "** " for a direct-line person, [title ]first last, and then the suffix at its full
// width of 4, a blank and the full title, trimmed of trailing blanks as a whole.
std::string ChildNodeText(const Person& p);

// The tree for the person `base_id`: empty when no live person has that identifier; otherwise the root
// first, then every child of the root in ORD order, then every grandchild under its own parent, and so on,
// generation by generation (breadth first; within a generation in the order the parents were added). A
// node whose key is already in the tree is skipped, so a child of two descendants hangs once, under the
// parent walked first, and its own descendants are walked once.
std::vector<TreeNode> BuildDescendancyTree(const Database& db, int64_t base_id);

// The detail panel for the person `id` (lblKey, lblName, lblQView, lblMiscInfo).
struct TreeDetails {
  std::string key, name, qview, misc;
};
TreeDetails TreeNodeDetails(const Database& db, int64_t id);

// The tree view opened without a person: "Please use Search to select a number first.", titled
// "Warning: Need Number", OK, stop icon.
Prompt TreeNeedNumberPrompt();

}  // namespace wrenlow
