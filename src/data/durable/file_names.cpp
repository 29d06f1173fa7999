/*
 * Folds ASCII letters to lower case by hand, independent of the locale, and builds comparison and
 * lookup on that form.
 */
#include "data/durable/file_names.h"

#include <algorithm>

namespace wrenlow {

std::string FoldCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SameFileName(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

std::map<std::string, std::string> NamesByFoldedCase(std::vector<std::string> names) {
  // emplace leaves an existing key alone, so sorting first decides which name stays.
  std::sort(names.begin(), names.end());
  std::map<std::string, std::string> out;
  for (std::string& n : names) out.emplace(FoldCase(n), std::move(n));
  return out;
}

}  // namespace wrenlow
