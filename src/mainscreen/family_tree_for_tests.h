// Test helper: a family tree on a fresh temporary folder, with short calls to add persons, numbers,
// marriages, census returns and notes. The folder is removed when the helper goes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/records.h"

namespace wrenlow::testing_tree {

class TempTree {
 public:
  TempTree() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("wrenlow_mainscreen_") + (info ? info->name() : "tree") + "_" +
                       std::to_string(std::random_device{}()) + "_" + std::to_string(counter++);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Status s = Database::Open(dir_, Database::Mode::kReadWrite, &db_);
    EXPECT_TRUE(s.ok()) << s.ToString();
  }
  ~TempTree() {
    if (db_) db_->Close();
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  Database& db() { return *db_; }

  // Writes `p` as person p.id_num: rewrites the existing record (the root person) or appends.
  void Put(Person p) {
    Person old = db_->PersonById(p.id_num);
    Status s;
    if (old.found()) {
      p.recno = old.recno;
      s = db_->UpdatePerson(p);
    } else {
      s = db_->AppendPerson(p);
    }
    ASSERT_TRUE(s.ok()) << s.ToString();
  }
  void Number(int64_t id, uint64_t n) { ASSERT_TRUE(db_->AppendNumber(id, n).ok()); }
  void Marry(int64_t groom, int64_t bride, int64_t order, const std::string& dom = "",
             const std::string& where = "") {
    Marriage m;
    m.g_num = groom;
    m.b_num = bride;
    m.m_order = order;
    m.dom = dom;
    m.m_where = where;
    ASSERT_TRUE(db_->AppendMarriage(m).ok());
  }
  void Group(int64_t fam, int64_t id) { ASSERT_TRUE(db_->AppendFamilyMember(fam, id).ok()); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Database> db_;
};

// A person with the fields most tests need; the rest stay blank.
inline Person Someone(int64_t id, const std::string& f_name, const std::string& l_name,
                      const std::string& sex, int64_t f_num = 0, int64_t m_num = 0, int64_t ord = 0,
                      bool a_flag = false) {
  Person p;
  p.id_num = id;
  p.f_name = f_name;
  p.l_name = l_name;
  p.sex = sex;
  p.f_num = f_num;
  p.m_num = m_num;
  p.ord = ord;
  p.a_flag = a_flag;
  return p;
}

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

}  // namespace wrenlow::testing_tree
