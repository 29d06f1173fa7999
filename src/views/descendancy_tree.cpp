#include "views/descendancy_tree.h"

#include <cstdio>
#include <unordered_set>

#include "data/table.h"

namespace wrenlow {
namespace {

// The part of a name that a title adds: the title without trailing blanks and a blank, or nothing.
std::string TitlePart(std::string_view title) {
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
  // The children are read straight from their records: only the fields of a node's text, its sex and
  // its identifier.
  const Table& t = db.GetTable(TableId::kIndividuals);
  const int f_id = t.FieldIndex("ID_NUM"), f_sex = t.FieldIndex("SEX"), f_flag = t.FieldIndex("A_FLAG");
  const int f_title = t.FieldIndex("TITLE"), f_first = t.FieldIndex("F_NAME"),
            f_last = t.FieldIndex("L_NAME");
  const int f_sjn = t.FieldIndex("SJN"), f_full = t.FieldIndex("FULLTITLE");
  std::vector<bool> male = {root.is_male()};
  std::unordered_set<int64_t> children_in_tree;  // the "C" keys, by identifier
  Person child;
  // The walk reads the node count afresh at every step, so the nodes it adds are walked in turn.
  for (size_t i = 0; i < nodes.size(); ++i) {
    const int64_t id = nodes[i].id;
    const std::vector<RecNo> children = male[i] ? db.ChildRecordsOfFather(id) : db.ChildRecordsOfMother(id);
    for (RecNo r : children) {
      child.id_num = t.Integer(r, f_id);
      if (!children_in_tree.insert(child.id_num).second) continue;
      child.title.assign(t.Raw(r, f_title));
      child.f_name.assign(t.Raw(r, f_first));
      child.l_name.assign(t.Raw(r, f_last));
      child.sjn.assign(t.Raw(r, f_sjn));
      child.fulltitle.assign(t.Raw(r, f_full));
      child.sex.assign(t.Raw(r, f_sex));
      child.a_flag = t.Logical(r, f_flag);
      nodes.push_back(
          {TreeNodeKey(child.id_num, false), ChildNodeText(child), child.id_num, static_cast<int>(i)});
      male.push_back(child.is_male());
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
