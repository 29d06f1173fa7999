// For GoogleTest tests of page and report texts: expected texts kept in tests/fixtures/pages/.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#ifndef WRENLOW_TEST_FIXTURES
#error "WRENLOW_TEST_FIXTURES names tests/fixtures; the test executables of every folder define it"
#endif

namespace wrenlow::testing {

// Reads an expected page text from tests/fixtures/pages/ and expands its notation: "{N}" is N blanks,
// "{-N}" N hyphens, and the "|" that ends every line stands for the line's carriage return.
inline std::string ExpectedPage(const std::string& file) {
  std::ifstream in(std::string(WRENLOW_TEST_FIXTURES) + "/pages/" + file, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << file;
  std::string out, line;
  static const std::regex kRun(R"(\{(-?)(\d+)\})");
  while (std::getline(in, line)) {
    EXPECT_FALSE(line.empty() || line.back() != '|') << file << ": line without its end mark: " << line;
    if (!line.empty() && line.back() == '|') line.pop_back();
    std::string expanded;
    auto begin = std::sregex_iterator(line.begin(), line.end(), kRun);
    size_t pos = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
      expanded += line.substr(pos, static_cast<size_t>(it->position()) - pos);
      expanded += std::string(std::stoul((*it)[2].str()), (*it)[1].length() ? '-' : ' ');
      pos = static_cast<size_t>(it->position() + it->length());
    }
    expanded += line.substr(pos);
    out += expanded + "\r";
  }
  return out;
}

// The lines of a page text (split at "\r"; a final "\r" gives no empty last line).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\r') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace wrenlow::testing
