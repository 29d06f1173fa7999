// Pure decisions of the record editor's frame, kept out of the window so they can be tested alone.
// Pages are numbered 1 to 6 (Individual, Marriages/Unions, Children, Census, History, Misc); `changes`
// holds changes1 .. changes6 at index 0 .. 5.
#pragma once

#include <array>
#include <vector>

namespace wrenlow::editor {

using PageFlags = std::array<bool, 6>;

// True when any page has unsaved changes.
bool AnyPageChanged(const PageFlags& changes);
// True when a page other than `current_page` has unsaved changes (switching person is then refused).
bool OtherPageChanged(const PageFlags& changes, int current_page);
// The pages whose Save the Close button's Yes runs, in page order 1 to 6.
std::vector<int> PagesToSave(const PageFlags& changes);

}  // namespace wrenlow::editor
