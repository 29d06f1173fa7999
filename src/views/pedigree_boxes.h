// The boxes of the pedigree page views: for a base person, who stands in each box, the box's name label and
// detail line, and the moves the views make (down one generation, the children list, the missing-ancestor
// warning). Pure functions of the tables; nothing here changes a table.
//
// Boxes are numbered from the base person like Ahnentafel numbers: box 1 is the base person, the father of
// the person in box i stands in box 2i and the mother in box 2i + 1. The page view has four generations
// (boxes 1 to 15), the expanded view five (boxes 1 to 31). Parents are followed through F_NUM and M_NUM;
// stored Ahnentafel numbers are only shown, as a prefix of each name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/records.h"
#include "family/spouses_and_children.h"
#include "family/visit_history.h"
#include "shell/prompter.h"

namespace wrenlow::views {

// Which of the two name forms a view shows: the page view's, or the expanded view's with FULLTITLE.
enum class NameForm { kPage, kExpanded };

struct PedigreeBox {
  int slot = 0;          // 1 .. 15 (31)
  int64_t edit_num = 0;  // EditNum: the identifier stored for this box (0 = no person); box 1: the base
  bool found = false;    // a person with edit_num exists
  std::string name;      // the name label (code page 1252)
  std::string detail;    // the detail line; empty when the person has neither date (or is not found)
};

struct PedigreePage {
  int generations = 4;             // 4 (15 boxes) or 5 (31 boxes)
  std::vector<PedigreeBox> boxes;  // boxes[i - 1] is box i
  const PedigreeBox& box(int slot) const { return boxes[static_cast<size_t>(slot - 1)]; }
};

// Number of boxes of a page of `generations` generations: 2^generations - 1.
constexpr int BoxCount(int generations) { return (1 << generations) - 1; }

// The base identifier a view starts at: `id`, or 1 when `id` is below 1.
int64_t StartIdentifier(int64_t id);

// The whole page for `base_id`. Box 1 holds `base_id`; boxes 2i and 2i + 1 hold the F_NUM and M_NUM of the
// person in box i when that person exists, 0 otherwise (so a parent that points at a missing record shows
// "[unknown]" and has no parents of its own). `generations` is 4 or 5; `form` picks the name form.
PedigreePage BuildPedigreePage(const Database& db, int64_t base_id, int generations, NameForm form);

// The name label of a found person `p` whose first stored Ahnentafel number is `first_number` (0 when the
// person holds none: no prefix). Fields are taken without their trailing blanks.
//   page form:     "N) " TITLE " " F_NAME " " L_NAME " " SJN, with "[unknown]" for a blank name
//   expanded form: as the page form with FULLTITLE right after SJN; a person with only a first name shows
//                  FULLTITLE in place of "[unknown]" when it has one
std::string NameLabel(const Person& p, bool has_number, uint64_t first_number, NameForm form);
// The detail line of a found person: empty when DOB and DOD are both blank, else DOB " - " DOD (trimmed).
std::string DetailLine(const Person& p);

// The down button: when `base_id` > 1, the first person in identifier order who is a child of the base
// person by the sex rule and carries the direct-line flag; otherwise (or when there is none) `base_id`.
int64_t DownOneGeneration(const Database& db, int64_t base_id);
// The children list (`curNav`): the base person's children by the sex rule in ascending ORD.
std::vector<NavRow> ChildrenRows(const Database& db, int64_t base_id);

// The right-click on box `slot` of `page`: 0 when the box's person exists (the "Edit" menu opens for the
// box's edit_num); otherwise the identifier the missing-ancestor warning names: that of the nearest box
// below it (slot / 2, slot / 4, ... down to box 1) that holds a person, the person whose ancestor is
// missing; 0 when not even the base person exists.
int64_t MissingAncestorNumber(const PedigreePage& page, int slot);
// The warning "Warning: Missing Ancestor" naming `number` (stop icon, OK button).
Prompt MissingAncestorPrompt(int64_t number);

// The expanded view's history step after every refresh: when `base_id` > 0 and differs from the current
// entry's person, a move that did not come from the history is recorded (entries ahead of the current one
// dropped, names as stored now, blank for a missing person); a history move records nothing. Then the
// history-move mark is cleared. Returns true when an entry was added.
bool RecordPedigreeVisit(const Database& db, VisitHistory* history, int64_t base_id);

}  // namespace wrenlow::views
