// File names compared whatever their case. Tables copied from systems that ignore case arrive as
// "INDIVIDUALS.DBF" beside "Individuals.cdx"; the store finds a table's files, and a table's companion
// memo and index files, by name in any case, and keeps the actual names it found.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace wrenlow {

// `name` with its ASCII letters in lower case: the form in which file names are compared. Other bytes
// are kept as they are.
std::string FoldCase(std::string_view name);

// Whether `a` and `b` name the same file whatever their case.
bool SameFileName(std::string_view a, std::string_view b);

// Folded name -> actual name of each of `names`. Where names differ only in case, the first in byte order
// is kept, so the choice does not depend on the order the folder lists them in.
std::map<std::string, std::string> NamesByFoldedCase(std::vector<std::string> names);

}  // namespace wrenlow
