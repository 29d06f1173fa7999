// The main window's current person and the values the tool row moves with: a plain value, held once in
// the AppState (app.current) and read and set by the main window's rebuild (mainscreen/page_texts.h).
#pragma once

#include <cstdint>

namespace wrenlow {

struct CurrentPerson {
  int64_t id = 0;                // lookupnum: ID_NUM of the current person; 0 while none is chosen
  uint64_t number = 0;           // nAhnen: its current Ahnentafel number; 0 when viewed under none
  int64_t spouse_id = 0;         // nSpousenum: ID_NUM of the default spouse; 0 when none
  int64_t father_id = 0;         // nFnum: ID_NUM of the current person's father (its F_NUM)
  int64_t spouse_father_id = 0;  // nMnum: ID_NUM of the default spouse's father; 0 when none
};

}  // namespace wrenlow
