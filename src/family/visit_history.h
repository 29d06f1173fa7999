// A window's visit history (the main window's `curNavHistory`, a pedigree view's `curPedHistory`): the
// entries visited, the current position and the Back / Forward / history-list rules. Plain values; the
// window keeps one instance for its lifetime and shows what this class says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wrenlow {

struct HistoryEntry {
  int64_t ord = 0;     // position, 1 .. max() without gaps
  int64_t id_num = 0;  // the person visited
  std::string f_name;  // the person's names as last shown (cp1252, as stored)
  std::string l_name;
};

// One entry of the history pop-up list.
struct HistoryListItem {
  std::string text;  // ID_NUM right-aligned in 10, two blanks, trimmed F_NAME, a blank, trimmed L_NAME
  int64_t ord = 0;   // the entry chosen by this item (pass it to Choose)
  int64_t id_num = 0;
  bool current = false;  // the current entry: bold italic, pre-selected when the list opens
};

class VisitHistory {
 public:
  VisitHistory() = default;

  const std::vector<HistoryEntry>& entries() const { return entries_; }
  int64_t ptr() const { return ptr_; }  // nHistoryPtr: position of the current entry, 0 = none
  int64_t max() const { return static_cast<int64_t>(entries_.size()); }  // nHistoryMax
  bool nav() const { return nav_; }  // bHistoryNav: set by Back, Forward and Choose until EndRebuild
  // ID_NUM of the current entry; 0 when there is none.
  int64_t CurrentId() const;

  // Recording a visit (first step of a rebuild for `id` > 0). Nothing happens when `id` is the current
  // entry's person or when the move came from the history (nav()). Otherwise every entry after the
  // current one is dropped and a new entry for `id` (names blank) becomes the current and last one.
  // Returns true when an entry was added.
  bool RecordVisit(int64_t id);
  // Copies the person's names into the current entry (later in the same rebuild). No entry: nothing.
  void SetCurrentNames(const std::string& f_name, const std::string& l_name);
  // The last step of every rebuild: clears nav().
  void EndRebuild();

  // Back: when ptr() > 1, sets nav(), makes the previous entry current and returns its ID_NUM (the new
  // current.id); otherwise nothing changes and nullopt is returned.
  std::optional<int64_t> Back();
  // Forward: when ptr() < max(), sets nav(), makes the next entry current and returns its ID_NUM;
  // otherwise nothing changes and nullopt is returned.
  std::optional<int64_t> Forward();
  // Choosing an entry of the history list (HistNavProc): when 1 <= ord <= max(), sets nav(), makes entry
  // `ord` current and returns its ID_NUM; the entries are not changed. Otherwise nullopt, nothing changes.
  std::optional<int64_t> Choose(int64_t ord);

  bool BackEnabled() const { return ptr_ > 1; }
  bool ForwardEnabled() const { return ptr_ < max(); }
  bool HistoryEnabled() const { return !entries_.empty(); }  // from the first recorded visit on

  // The history list: every entry, newest first (descending ORD).
  std::vector<HistoryListItem> ListItems() const;

 private:
  std::vector<HistoryEntry> entries_;
  int64_t ptr_ = 0;
  bool nav_ = false;
};

}  // namespace wrenlow
