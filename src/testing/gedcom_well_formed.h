// For tests of GEDCOM export: the ways a written file can be malformed that other readers refuse or
// quietly misread, checked line by line.
//
//   EXPECT_EQ(testing::GedcomProblems(text), "");
#pragma once

#include <string>
#include <string_view>

namespace wrenlow::testing {

// One line per problem ("line 7: CONC under CONT (CONT and CONC hold no lines)"), empty for none:
//   - the first line is not at level 0, or a line is more than one level deeper than the line before it;
//   - a line lies under a CONT or CONC line (they continue the text of the line above them and are
//     siblings under it: a "3 CONC" after a "2 CONT" is the error that loses text);
//   - a line has neither a value nor lines under it, but for CONT (an empty line of text), TRLR and CENS
//     (an event told of without details);
//   - in a 5.5.1 file (HEAD.GEDC.VERS 5.x), a line longer than 255 bytes.
inline std::string GedcomProblems(std::string_view text) {
  struct Parsed {
    int level = -1;
    std::string_view tag, value;
  };
  auto parse = [](std::string_view l) {
    Parsed p;
    size_t k = 0;
    while (k < l.size() && l[k] >= '0' && l[k] <= '9') ++k;
    if (k == 0) return p;
    p.level = std::stoi(std::string(l.substr(0, k)));
    std::string_view rest = l.substr(std::min(k + 1, l.size()));
    if (!rest.empty() && rest[0] == '@') {
      size_t sp = rest.find(' ');
      rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    }
    size_t sp = rest.find(' ');
    p.tag = rest.substr(0, sp);
    if (sp != std::string_view::npos) p.value = rest.substr(sp + 1);
    return p;
  };
  const bool v551 =
      text.find("\n2 VERS 5.") != std::string_view::npos && text.find("\n2 VERS 5.") < text.find("\n0 ", 1);
  std::string problems;
  auto problem = [&](size_t n, const std::string& what) {
    problems += "line " + std::to_string(n) + ": " + what + "\n";
  };
  Parsed prev;
  size_t prev_no = 0, pos = 0, n = 0;
  bool prev_has_children = false;
  auto check_leaf = [&] {
    if (prev_no != 0 && !prev_has_children && prev.value.empty() && prev.tag != "CONT" &&
        prev.tag != "TRLR" && prev.tag != "CENS")
      problem(prev_no, std::string(prev.tag) + " has neither a value nor lines under it");
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    pos = end + 1;
    ++n;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (v551 && l.size() > 255) problem(n, "longer than 255 bytes (" + std::to_string(l.size()) + ")");
    Parsed p = parse(l);
    if (p.level < 0 || p.tag.empty()) {
      problem(n, "no level and tag: \"" + std::string(l.substr(0, 40)) + "\"");
      continue;
    }
    if (prev_no == 0 && p.level != 0) problem(n, "the file does not begin at level 0");
    if (prev_no != 0 && p.level > prev.level + 1)
      problem(n, "level " + std::to_string(p.level) + " after level " + std::to_string(prev.level));
    if (prev_no != 0 && p.level > prev.level && (prev.tag == "CONT" || prev.tag == "CONC"))
      problem(n, std::string(p.tag) + " under " + std::string(prev.tag) + " (CONT and CONC hold no lines)");
    if (prev_no != 0) {
      prev_has_children = p.level > prev.level;
      check_leaf();
    }
    prev = p;
    prev_no = n;
  }
  prev_has_children = false;
  check_leaf();
  return problems;
}

}  // namespace wrenlow::testing
