// Test helper: the family tree the report tests share, and the reader of their expected texts.
//
// The Smith family (smith_family.h), where John (2) also married Sarah Lee (17) and Ellen (3) later married
// Tom Black (5). Alice (7) is married to Bob "Smith & Sons" (18), William Henry (8) to Rose, Kate and Lucy
// (16) and is the father of Tim (20). Ellen's father Hugh Brown (13) also has Fred (19), father of Gina
// (21), mother of Hal (22).
// Family groups: 1 (John, Ellen) with seven census returns and notes; 2 (Tom) with four returns, one of
// them holding "&" and "<", ">"; 3 (Paul) with twenty-one returns.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "testing/family_tree.h"
#include "testing/smith_family.h"

namespace wrenlow::report_tree {

using testing::Someone;

inline void PutReportFamily(testing::FamilyTree& t) {
  testing::PutSmithFamily(t);
  t.Put(Someone(16, "Lucy", "Hale", "F"));
  t.Put(Someone(17, "Sarah", "Lee", "F"));
  t.Put(Someone(18, "Bob", "Smith & Sons", "M"));
  Person fred = Someone(19, "Fred", "Brown", "M", 13, 0, 2);
  fred.dob = "1855";
  t.Put(fred);
  t.Put(Someone(20, "Tim", "Smith", "M", 8, 9, 1));
  t.Put(Someone(21, "Gina", "Brown", "F", 19, 0, 1));
  t.Put(Someone(22, "Hal", "Brown", "M", 0, 21, 1));
  t.Marry(2, 17, 3, "1880", "Leeds");
  t.Marry(5, 3, 3, "1931", "Selby");
  t.Marry(8, 9, 1);
  t.Marry(8, 10, 2);
  t.Marry(8, 16, 3);
  t.Marry(18, 7, 1);

  auto census = [&t](int64_t fam, const std::string& year, const std::string& county, const std::string& head,
                     const std::string& last) {
    CensusReturn c;
    c.fam_num = fam;
    c.c_year = year;
    c.county = county;
    c.info[0] = head;
    c.info[13] = last;
    ASSERT_TRUE(t.db().AppendCensus(c).ok());
  };
  t.Group(1, 2);
  t.Group(1, 3);
  for (const char* y : {"1901", "1841", "1881", "1851", "1891", "1861", "1871"}) {  // out of year order
    census(1, y, std::string(y) == "1841" ? "Yorkshire West Riding" : "Kent", std::string("Head ") + y,
           "End");
  }
  Notes n;
  n.fam_num = 1;
  n.histnotes = "History line one\r\nline two   ";
  n.miscnotes = "Misc <b>notes</b> & more";
  ASSERT_TRUE(t.db().AppendNotes(n).ok());
  t.Group(2, 5);
  census(2, "1911", "<unknown>", "Smith & Sons", "");
  for (const char* y : {"1921", "1931", "1941"}) census(2, y, "Kent", "Tom Black", "");
  t.Group(3, 11);
  for (int i = 0; i < 21; ++i)
    census(3, std::to_string(1700 + 10 * i), "Essex", "Paul " + std::to_string(i), "");
}

// Reads an expected text from tests/fixtures/reports/: "{N}" is N blanks, "{-N}" N hyphens, "{nbsp N}" N
// times "&nbsp;", and the "|" that ends every line stands for the line's carriage return.
inline std::string ExpectedReport(const std::string& file) {
  std::ifstream in(std::string(WRENLOW_TEST_FIXTURES) + "/reports/" + file, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << file;
  std::string out, line;
  static const std::regex kRun(R"(\{(-|nbsp )?(\d+)\})");
  while (std::getline(in, line)) {
    EXPECT_FALSE(line.empty() || line.back() != '|') << file << ": line without its end mark: " << line;
    if (!line.empty() && line.back() == '|') line.pop_back();
    std::string expanded;
    size_t pos = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kRun); it != std::sregex_iterator(); ++it) {
      expanded += line.substr(pos, static_cast<size_t>(it->position()) - pos);
      const size_t n = std::stoul((*it)[2].str());
      const std::string kind = (*it)[1].str();
      for (size_t i = 0; i < n; ++i) expanded += kind == "-" ? "-" : kind.empty() ? " " : "&nbsp;";
      pos = static_cast<size_t>(it->position() + it->length());
    }
    expanded += line.substr(pos);
    out += expanded + "\r";
  }
  return out;
}

}  // namespace wrenlow::report_tree
