#include "views/descendancy_tree.h"

#include <cstdio>
#include <unordered_set>

namespace wrenlow {
namespace {

// The part of a name that a title adds: the title without trailing blanks and a blank, or nothing.
std::string TitlePart(const std::string& title) {
  std::string t = TrimRight(title);
  return t.empty() ? t : t + " ";
}

// [title ]first last suffix: the name line of the panel and of the root node.
std::string NameLine(const Person& p) {
  return TitlePart(p.title) + TrimRight(p.f_name) + " " + TrimRight(p.l_name) + " " + TrimRight(p.sjn);
}

}  // namespace

std::string TreeNodeKey(int64_t id, bool root) {
  if (root) return "R" + std::to_string(id);
  char buf[32];
  std::snprintf(buf, sizeof buf, "C%10lld", static_cast<long long>(id));
  return buf;
}

std::string RootNodeText(const Person& p) { return NameLine(p) + " " + TrimRight(p.fulltitle); }

std::string ChildNodeText(const Person& p) {
  std::string s = p.a_flag ? "** " : "";
  s += TitlePart(p.title) + TrimRight(p.f_name) + " " + TrimRight(p.l_name) + " ";
  s += TrimRight(Pad(TrimRight(p.sjn), width::kSjn) + " " + TrimRight(p.fulltitle));
  return s;
}

std::vector<TreeNode> BuildDescendancyTree(const Database& db, int64_t base_id) {
  std::vector<TreeNode> nodes;
  const Person root = db.PersonById(base_id);
  if (!root.found()) return nodes;
  nodes.push_back({TreeNodeKey(base_id, true), RootNodeText(root), base_id, -1});
  std::vector<bool> male = {root.is_male()};
  std::unordered_set<int64_t> children_in_tree;  // the "C" keys, by identifier
  // The walk reads the node count afresh at every step, so the nodes it adds are walked in turn.
  for (size_t i = 0; i < nodes.size(); ++i) {
    const int64_t id = nodes[i].id;
    std::vector<Person> children = male[i] ? db.ChildrenOfFather(id) : db.ChildrenOfMother(id);
    for (const Person& c : children) {
      if (!children_in_tree.insert(c.id_num).second) continue;
      nodes.push_back({TreeNodeKey(c.id_num, false), ChildNodeText(c), c.id_num, static_cast<int>(i)});
      male.push_back(c.is_male());
    }
  }
  return nodes;
}

TreeDetails TreeNodeDetails(const Database& db, int64_t id) {
  TreeDetails d;
  const Person p = db.PersonById(id);  // a person not found reads as the blank record
  d.key = " Record number: " + std::to_string(id);
  d.name = " " + NameLine(p) + "\r " + TrimRight(p.fulltitle);
  d.qview = " Born: " + p.dob + "\r Where: " + TrimRight(p.b_where) + "\r Died: " + p.dod +
            "\r Where: " + TrimRight(p.d_where) + "\r Buried: " + TrimRight(p.buried) + "\r";
  d.misc = "Notes:\r" + p.ind_notes;
  if (const uint64_t n = db.FirstNumberOf(id); n != 0) d.key += "\r Ahnentafel number: " + std::to_string(n);
  // The first marriage is the one that comes first in the person's own order (lowest M_ORDER).
  Marriage first;
  Person spouse;
  if (p.found()) {
    const std::vector<Marriage> marriages = db.MarriagesOf(p);
    if (!marriages.empty()) {
      first = marriages.front();
      spouse = db.PersonById(Database::PartnerIn(first, p));
    }
  }
  d.qview += " Married: " + first.dom + "\r Where: " + TrimRight(first.m_where) + "\r Spouse: \r " +
             NameLine(spouse) + "\r " + TrimRight(spouse.fulltitle);
  return d;
}

Prompt TreeNeedNumberPrompt() {
  return Prompt{"Warning: Need Number",
                {"Please use Search to select a number first."},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

}  // namespace wrenlow
