/*
 * Keeps the list of visited persons and a 1-based position in it. Back and Forward go through
 * Choose, which moves the position and sets nav_; the rebuild that follows calls RecordVisit,
 * which adds nothing while nav_ is set, and EndRebuild then clears it.
 */
#include "family/visit_history.h"

#include "data/records.h"

namespace wrenlow {

int64_t VisitHistory::CurrentId() const {
  if (ptr_ < 1 || ptr_ > max()) return 0;
  return entries_[static_cast<size_t>(ptr_ - 1)].id_num;
}

bool VisitHistory::RecordVisit(int64_t id) {
  // Returning before the resize keeps the entries ahead, so Forward still works after Back.
  if (id == CurrentId() || nav_) return false;
  entries_.resize(static_cast<size_t>(ptr_));  // drops every entry after the current one
  HistoryEntry e;
  // At position 1 of 3 one entry is left, and the new one gets ord 2.
  e.ord = ptr_ + 1;
  e.id_num = id;
  entries_.push_back(std::move(e));
  ptr_ = max();
  return true;
}

void VisitHistory::SetCurrentNames(const std::string& f_name, const std::string& l_name) {
  if (ptr_ < 1 || ptr_ > max()) return;
  HistoryEntry& e = entries_[static_cast<size_t>(ptr_ - 1)];
  e.f_name = f_name;
  e.l_name = l_name;
}

void VisitHistory::EndRebuild() { nav_ = false; }

std::optional<int64_t> VisitHistory::Back() {
  if (ptr_ <= 1) return std::nullopt;
  return Choose(ptr_ - 1);
}

std::optional<int64_t> VisitHistory::Forward() {
  if (ptr_ >= max()) return std::nullopt;
  return Choose(ptr_ + 1);
}

std::optional<int64_t> VisitHistory::Choose(int64_t ord) {
  if (ord < 1 || ord > max()) return std::nullopt;
  nav_ = true;
  ptr_ = ord;
  return entries_[static_cast<size_t>(ord - 1)].id_num;
}

std::vector<HistoryListItem> VisitHistory::ListItems() const {
  std::vector<HistoryListItem> items;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    std::string id = std::to_string(it->id_num);
    HistoryListItem item;
    // An identifier longer than 10 characters gets no blanks; the size test keeps the unsigned
    // subtraction from wrapping.
    item.text = std::string(id.size() < 10 ? 10 - id.size() : 0, ' ') + id + "  " + Trim(it->f_name) + " " +
                Trim(it->l_name);
    item.ord = it->ord;
    item.id_num = it->id_num;
    item.current = it->ord == ptr_;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace wrenlow
