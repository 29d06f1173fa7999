/*
 * Answers which of the six pages hold unsaved changes; pages count from 1 and the flags from 0, so
 * page 4 is read at changes[3].
 */
#include "editor/editor_frame.h"

namespace wrenlow::editor {

bool AnyPageChanged(const PageFlags& changes) {
  for (bool c : changes)
    if (c) return true;
  return false;
}

bool OtherPageChanged(const PageFlags& changes, int current_page) {
  for (int page = 1; page <= 6; ++page)
    if (page != current_page && changes[page - 1]) return true;
  return false;
}

std::vector<int> PagesToSave(const PageFlags& changes) {
  std::vector<int> pages;
  for (int page = 1; page <= 6; ++page)
    if (changes[page - 1]) pages.push_back(page);
  return pages;
}

}  // namespace wrenlow::editor
