// Save of the editor's Marriage page: a new partner with a new marriage, or the shown partner's names and
// the shown marriage's date, place and notes.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"
#include "editor/editor_data.h"
#include "editor/save_outcome.h"

namespace wrenlow::editor {

struct MarriageBoxes {                     // UTF-8, as typed
  std::string title, f_name, l_name, sjn;  // the partner's
  std::string dom, m_where;                // txtMarried, txtMWhere
  std::string notes;                       // Edit1 (M_NOTES)
};

struct MarriageSaveResult : SaveOutcome {
  int64_t partner_id = 0;    // the saved partner (new or shown)
  RecNo marriage_recno = 0;  // the saved MARRIAGES row
};

// `new_partner` is the page's bAddMarr. For an existing partner, `shown` is the MARR_ptr row on the page
// (`nullptr` when the person has no partner: then nothing is written, OK with written false).
//
// New partner: identifier = highest live ID_NUM + 1; M_ORDER = the last partner's M_ORDER + 1 (1 for the
// first); the partner's INDIVIDUALS row is appended (A_FLAG false, PRIV_LVL 0) and then the MARRIAGES row
// (the edited person in G_NUM when SEX is "M", else in B_NUM).
// Existing partner: the partner's row and the shown MARRIAGES row (by its record) are rewritten; M_ORDER,
// A_FLAG and PRIV_LVL stay as stored.
// Either way the partner's SEX becomes the opposite of the edited person's ("F" for a man, else "M").
// Every box is checked before the first write; InvalidArgument with `problem` when one cannot be stored.
MarriageSaveResult SaveMarriage(Database& db, int64_t edit_id, bool new_partner, const PartnerRow* shown,
                                const MarriageBoxes& boxes);

}  // namespace wrenlow::editor
