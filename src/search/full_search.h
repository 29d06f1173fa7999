// Full search: persons by record number or by the start (or any part) of their first name, last name and
// full title, the order the matches are listed in, the grid's cells of one match and the details text.
//
//   SearchInputs in;
//   in.l_name = "kin";                       // code page 1252, as typed
//   std::vector<int64_t> ids;
//   if (FullSearch(db, in, &ids)) ...        // King, Kinney ...; with in.fuzzy also Atkins
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "data/records.h"

namespace wrenlow {

// What the user typed into the four boxes (code page 1252), and the "Fuzzy Search" tick.
struct SearchInputs {
  std::string rec_no, f_name, l_name, full_title;
  bool fuzzy = false;
};

// One name or title input as a pattern. The input is trimmed and upper-cased; not fuzzy, a field matches
// when it starts with the input; fuzzy, when it holds the input anywhere. A "%" in the input stands for any
// run of characters (none included) and a "_" for any single character; nothing else is special, and no
// input can make the pattern do more than match one field's text. The field is trimmed of leading and
// trailing blanks and upper-cased (code page 1252) before it is matched.
class NamePattern {
 public:
  NamePattern(std::string_view input, bool fuzzy);
  bool empty() const { return empty_; }  // the input was blank: the pattern is not used
  bool Matches(std::string_view field) const;
  // The input holds no wildcard: the pattern is a plain start (or, fuzzy, a plain part) of the field.
  bool plain() const { return plain_; }
  // The input is nothing but "%": every field matches, a blank one too.
  bool MatchesAll() const { return !empty_ && text_.find_first_not_of('%') == std::string::npos; }

 private:
  bool empty_ = true;
  bool fuzzy_ = false;
  bool plain_ = true;    // no wildcard typed: a plain prefix or substring test
  std::string text_;     // the upper-cased, trimmed input
  std::string pattern_;  // with the leading / trailing "%" added
};

// The sort of a search: the fields compared, in turn, all ascending (ties by ID_NUM).
enum class SortField { kLName, kFName, kFullTitle };

// Which of the filters decides the search and its sort, for the given inputs (the first row of the table
// whose inputs are all given): the fields that must match and the sort. Empty `filter` when no name or
// title input is given.
struct SearchPlan {
  std::vector<SortField> filter;
  std::vector<SortField> sort;
};
SearchPlan PlanSearch(const SearchInputs& in);

// What a searching window keeps between searches. A search given one reads the store's name orders
// (Database::NameOrders, which every save keeps current) and keeps its scratch space here. A search that
// starts with a last or first name, not fuzzy, then reads only the persons whose name starts with what was
// typed, already in the order they are listed in; a search of the names alone (fuzzy or with wildcards
// too) tests each distinct name once and lists the persons in the order's order, with no scan of the
// records and no sort. Not copyable; one per searching window.
class SearchCache {
 public:
  SearchCache();
  SearchCache(const SearchCache&) = delete;
  SearchCache& operator=(const SearchCache&) = delete;
  ~SearchCache();

  struct Scratch;      // what the searches keep between calls (full_search.cpp)
  Scratch& scratch();  // made on first use

 private:
  std::unique_ptr<Scratch> scratch_;
};

// Runs the search. Returns false, and leaves *ids alone, when every input is blank (no search is run).
// Otherwise *ids becomes the matching persons' ID_NUMs in the order they are listed: with a record number
// input, the person whose ID_NUM is the input read as a number (a text not beginning with a number reads
// as 0; a number with a fraction or below 1 finds nobody), whatever the names say; without one, the live
// persons whose fields match every pattern of the plan, sorted by the plan (upper-case, trimmed values;
// ties by ID_NUM). Persons whose ID_NUM is below 1 are never listed.
// With `cache` the name orders are used where they spare a scan of the whole table; the result is the same.
bool FullSearch(const Database& db, const SearchInputs& in, std::vector<int64_t>* ids,
                SearchCache* cache = nullptr);

// The grid's cells for one person, trailing blanks cut: "Record Number", "First Name", "Last Name", "Born",
// "Died", "Full Title".
struct SearchRow {
  std::string id_num, f_name, l_name, dob, dod, fulltitle;
};
SearchRow SearchRowOf(const Person& p);

// The details text of a person (loaddetail), one line each, every line ending with "\r":
// " Record number: 12", " Name: [title ]first last suffix", " Born: ", " Where: ", " Died: ", " Buried: ".
std::string SearchDetails(const Person& p);

}  // namespace wrenlow
