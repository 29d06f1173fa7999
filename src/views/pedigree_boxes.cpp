/*
 * Turns database records into the texts and identifiers of a pedigree page, without touching a
 * widget. BuildPedigreePage fills the boxes in slot order, where the parents of slot n are 2n and
 * 2n + 1, so each box receives its identifier from its child before its own turn comes. The
 * missing-ancestor search walks the same numbering back by halving the slot.
 */
#include "views/pedigree_boxes.h"

namespace wrenlow::views {

namespace {

constexpr const char* kUnknown = "[unknown]";

// The title followed by one blank, or nothing for a blank title.
std::string TitlePart(const Person& p) {
  const std::string title = Trim(p.title);
  return title.empty() ? std::string() : title + " ";
}

}  // namespace

int64_t StartIdentifier(int64_t id) { return id < 1 ? 1 : id; }

std::string NameLabel(const Person& p, bool has_number, uint64_t first_number, NameForm form) {
  const std::string prefix = has_number ? std::to_string(first_number) + ") " : std::string();
  const std::string first = TrimRight(p.f_name);
  const std::string last = TrimRight(p.l_name);
  const std::string sjn = TrimRight(p.sjn);
  const std::string fulltitle = form == NameForm::kExpanded ? TrimRight(p.fulltitle) : std::string();
  if (!first.empty() && !last.empty())
    return prefix + TitlePart(p) + first + " " + last + " " + sjn + fulltitle;
  if (first.empty() && last.empty()) return prefix + kUnknown;
  if (first.empty()) return prefix + kUnknown + " " + last + " " + sjn;
  // Without a last name, the full title stands in its place in the expanded form, and "[unknown]"
  // otherwise; sjn is left out.
  return prefix + TitlePart(p) + first + " " + (fulltitle.empty() ? std::string(kUnknown) : fulltitle);
}

std::string DetailLine(const Person& p) {
  const std::string dob = Trim(p.dob);
  const std::string dod = Trim(p.dod);
  if (dob.empty() && dod.empty()) return std::string();
  // One missing date leaves its side empty, as in "1850 - ".
  return dob + " - " + dod;
}

PedigreePage BuildPedigreePage(const Database& db, int64_t base_id, int generations, NameForm form) {
  PedigreePage page;
  // Any value other than 5 gives four generations.
  page.generations = generations == 5 ? 5 : 4;
  const int count = BoxCount(page.generations);
  page.boxes.resize(static_cast<size_t>(count));
  page.boxes[0].edit_num = base_id;
  for (int slot = 1; slot <= count; ++slot) {
    PedigreeBox& box = page.boxes[static_cast<size_t>(slot - 1)];
    box.slot = slot;
    const Person p = box.edit_num != 0 ? db.PersonById(box.edit_num) : Person();
    box.found = p.found();
    if (2 * slot + 1 <= count) {
      // Index 2 * slot - 1 holds slot 2 * slot, as indexes start at 0. A box without a person
      // passes 0 on, so its whole branch stays unknown.
      page.boxes[static_cast<size_t>(2 * slot - 1)].edit_num = box.found ? p.f_num : 0;
      page.boxes[static_cast<size_t>(2 * slot)].edit_num = box.found ? p.m_num : 0;
    }
    if (!box.found) {
      box.name = kUnknown;
      continue;
    }
    const std::vector<AhnenRow> numbers = db.NumbersOf(p.id_num);
    box.name = NameLabel(p, !numbers.empty(), numbers.empty() ? 0 : numbers.front().ahnen, form);
    box.detail = DetailLine(p);
  }
  return page;
}

int64_t DownOneGeneration(const Database& db, int64_t base_id) {
  if (base_id <= 1) return base_id;
  return ChildMove(db, base_id).target;
}

std::vector<NavRow> ChildrenRows(const Database& db, int64_t base_id) { return ChildListRows(db, base_id); }

int64_t MissingAncestorNumber(const PedigreePage& page, int slot) {
  if (slot < 1 || slot > static_cast<int>(page.boxes.size())) return 0;
  if (page.box(slot).found) return 0;
  // Integer halving leads from either parent to the child: 13, 6, 3, 1. The first person found is
  // the nearest known descendant.
  for (int below = slot / 2; below >= 1; below /= 2) {
    if (page.box(below).found) return page.box(below).edit_num;
  }
  return 0;
}

Prompt MissingAncestorPrompt(int64_t number) {
  Prompt p;
  p.title = "Warning: Missing Ancestor";
  p.lines = {"No match was found for " + std::to_string(number) + ".", "(Immediate descendent)",
             "Please add this person first."};
  p.icon = PromptIcon::kStop;
  p.buttons = PromptButtons::kOk;
  return p;
}

bool RecordPedigreeVisit(const Database& db, VisitHistory* history, int64_t base_id) {
  bool added = false;
  if (base_id > 0 && history->RecordVisit(base_id)) {
    const Person p = db.PersonById(base_id);
    history->SetCurrentNames(p.f_name, p.l_name);
    added = true;
  }
  // Runs even when nothing was recorded, so the rebuild is ended on each refresh.
  history->EndRebuild();
  return added;
}

}  // namespace wrenlow::views
