// Generated family trees for the main-screen benchmarks (page texts, start-up), made once into a cache folder
// (WRENLOW_BENCH_CACHE, default /tmp/wrenlow-bench-cache) and reused by later runs. A cached folder counts
// as complete when its "complete" marker exists; the marker holds one number a caller may store with it.
// Failures abort the run: a benchmark without its tree has nothing to measure.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "data/database.h"
#include "data/status.h"
#include "testing/open_or_die.h"
#include "tool/generate.h"

namespace wrenlow::bench {

inline std::filesystem::path CacheRoot() {
  const char* env = std::getenv("WRENLOW_BENCH_CACHE");
  return env && *env ? std::filesystem::path(env) : std::filesystem::path("/tmp/wrenlow-bench-cache");
}

inline void DieUnless(const Status& s, const std::string& what) {
  if (s.ok()) return;
  std::fprintf(stderr, "%s failed: %s\n", what.c_str(), s.ToString().c_str());
  std::abort();
}

// The benchmarks open their trees with the tests' OpenOrDie.
using ::wrenlow::testing::OpenOrDie;

// The cached folder `name` holding a generated tree of `persons` persons (seed 1), after `finish` has
// changed it (opened read-write; it returns the number kept in the marker). Returns the folder and sets
// *marker to that number.
inline std::filesystem::path CachedTree(const std::string& name, int64_t persons,
                                        const std::function<int64_t(Database&)>& finish,
                                        int64_t* marker = nullptr) {
  namespace fs = std::filesystem;
  const fs::path dir = CacheRoot() / name;
  if (fs::exists(dir / "complete")) {
    int64_t kept = 0;
    std::ifstream(dir / "complete") >> kept;
    if (marker) *marker = kept;
    return dir;
  }
  fs::remove_all(dir);
  fs::create_directories(CacheRoot());
  tool::GenerateOptions opt;
  opt.persons = persons;
  opt.seed = 1;
  tool::GenerateStats st;
  std::fprintf(stderr, "generating %s (%lld persons) ...\n", dir.c_str(), static_cast<long long>(persons));
  DieUnless(tool::GenerateTree(dir, opt, &st), "generating " + dir.string());
  int64_t kept = 0;
  {
    std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
    kept = finish(*db);
    DieUnless(db->Close(), "closing " + dir.string());
  }
  std::ofstream(dir / "complete") << kept << "\n";
  if (marker) *marker = kept;
  return dir;
}

// Appends a large family through the store and returns the man's identifier: a man with three marriages,
// thirteen children (each married one to three times), a first wife with two further partners and children
// of her own, a family group with thirteen census returns and long notes. The generator makes no family
// that large.
inline int64_t AddLargeFamily(Database& db) {
  DieUnless(db.BeginBulk(), "bulk");
  int64_t next = db.HighestPersonId() + 1;
  int serial = 0;
  auto person = [&](bool male, const std::string& f_name, const std::string& l_name, int64_t f_num,
                    int64_t m_num, int64_t ord) {
    Person p;
    p.id_num = next++;
    ++serial;
    p.f_name = f_name;
    p.l_name = l_name;
    p.sex = male ? "M" : "F";
    p.dob = std::to_string(3 + serial % 25) + " Mar " + std::to_string(1800 + serial % 90);
    p.b_where = "Halifax, Yorkshire, England";
    p.dod = std::to_string(1 + serial % 27) + " Oct " + std::to_string(1870 + serial % 60);
    p.d_where = "Bolton, Lancashire, England";
    p.buried = "Churchyard, St. Mary's Church, Whitby";
    p.f_num = f_num;
    p.m_num = m_num;
    p.ord = ord;
    p.verifstat = "Probable";
    DieUnless(db.AppendPerson(p), "append person");
    return p.id_num;
  };
  auto marry = [&](int64_t g, int64_t b, int64_t order) {
    Marriage m;
    m.g_num = g;
    m.b_num = b;
    m.m_order = order;
    m.dom = std::to_string(10 + order) + " Jun " + std::to_string(1820 + 7 * order);
    m.m_where = "Leeds, Yorkshire, England";
    DieUnless(db.AppendMarriage(m), "append marriage");
  };

  // The man, with a title, a suffix and a full title, so that every part of the name line is used.
  Person man;
  man.id_num = next++;
  man.title = "Rev.";
  man.f_name = "Bartholomew Augustus";
  man.l_name = "Featherstonehaugh";
  man.sjn = "III";
  man.fulltitle = "Lord of the Manor of Bolton";
  man.sex = "M";
  man.dob = "12 Feb 1801";
  man.b_where = "Qu\351bec City, Qu\351bec, Canada";  // octal: no hex digit may follow a \x escape
  man.dod = "3 Nov 1889";
  man.d_where = "K\xF6ln, Nordrhein-Westfalen";
  man.buried = "Churchyard, St. Mary's Church, Whitby";
  DieUnless(db.AppendPerson(man), "append person");

  const char* const wives[] = {"Charlotte Louisa", "Ang\xE9lique", "Susannah"};
  const char* const girls[] = {"Mary", "Elizabeth", "Harriet", "Florence", "Agnes", "Isabella", "Zo\xEB"};
  const char* const boys[] = {"John", "William", "Frederick", "Ren\xE9", "J\xFCrgen", "Benjamin", "Owen"};
  const int kChildren[] = {5, 4, 4};
  int64_t ord = 0;
  int64_t first_wife = 0;
  for (int w = 0; w < 3; ++w) {
    int64_t wife = person(false, wives[w], w == 1 ? "Lef\xE8vre" : "Pemberton", 0, 0, 0);
    if (w == 0) first_wife = wife;
    marry(man.id_num, wife, w + 1);
    for (int k = 0; k < kChildren[w]; ++k) {
      ++ord;
      const bool male = ord % 2 == 1;
      int64_t child = person(male, male ? boys[ord % 7] : girls[ord % 7], man.l_name, man.id_num, wife, ord);
      // One to three marriages for each child.
      for (int m = 1; m <= 1 + ord % 3; ++m) {
        int64_t partner = person(!male, male ? girls[(ord + m) % 7] : boys[(ord + m) % 7],
                                 m == 2 ? "M\xFCller" : "Ashworth", 0, 0, 0);
        marry(male ? child : partner, male ? partner : child, m);
      }
    }
  }
  // The first wife's two further partners, with two children by the first of them.
  for (int m = 2; m <= 3; ++m) {
    int64_t partner = person(true, boys[m], m == 2 ? "Blackwood" : "Ramsbottom", 0, 0, 0);
    marry(partner, first_wife, m);
    if (m == 2) {
      for (int k = 1; k <= 2; ++k)
        person(k == 1, k == 1 ? "Walter" : "Edith", "Blackwood", partner, first_wife, k);
    }
  }

  // The man's family group, with more census returns than the page shows and long notes.
  const int64_t fam = db.HighestFamNum() + 1;
  DieUnless(db.AppendFamilyMember(fam, man.id_num), "append member");
  DieUnless(db.AppendFamilyMember(fam, first_wife), "append member");
  for (int year = 1961; year >= 1841; year -= 10) {  // stored out of year order on purpose
    CensusReturn c;
    c.fam_num = fam;
    c.c_year = std::to_string(year);
    c.c_date = "6/4";
    c.county = "Northumberland";
    for (size_t i = 0; i < c.info.size(); ++i) {
      c.info[i] =
          std::string(i % 2 ? girls[i % 7] : boys[i % 7]) + " Featherstonehaugh, " + std::to_string(10 + i);
      c.info[i].resize(std::min<size_t>(c.info[i].size(), width::kInfo));
    }
    DieUnless(db.AppendCensus(c), "append census");
  }
  Notes n;
  n.fam_num = fam;
  for (int i = 0; i < 40; ++i) {
    n.histnotes += "The Featherstonehaugh family farmed at Halifax for three generations before moving. ";
    if (i % 4 == 3) n.histnotes += "\r\n";
  }
  for (int i = 0; i < 20; ++i)
    n.miscnotes += "Parish register, baptisms 1820-1850, film 104; not yet seen.\r\n";
  DieUnless(db.AppendNotes(n), "append notes");
  DieUnless(db.EndBulk(), "bulk end");
  return man.id_num;
}

// The cached tree benchui-pages-N: a generated tree of n persons with the large family added; sets
// *family to the man's identifier.
inline std::filesystem::path PagesTree(int64_t n, int64_t* family) {
  return CachedTree("benchui-pages-" + std::to_string(n), n, AddLargeFamily, family);
}

inline constexpr int64_t kDescendants = 100000;

// Appends a man with kDescendants descendants, breadth first: every descendant with children has a spouse
// (married, M_ORDER 1) and two to five children with ORD 1..k. Returns the man's identifier.
inline int64_t AddDescendants(Database& db) {
  const char* const first[] = {"John", "Mary", "William", "Elizabeth", "Thomas", "Ann", "George", "Sarah"};
  const char* const last[] = {"Whitworth", "Ashdown", "Pennington", "Holloway"};
  DieUnless(db.BeginBulk(), "bulk");
  int64_t next = db.HighestPersonId() + 1;
  std::unordered_map<int64_t, bool> male;
  auto add = [&](bool is_male, int64_t f_num, int64_t m_num, int64_t ord, bool a_flag) {
    Person p;
    p.id_num = next++;
    p.f_name = first[(p.id_num * 2 + (is_male ? 0 : 1)) % 8];
    p.l_name = last[p.id_num % 4];
    if (p.id_num % 17 == 0) p.sjn = "Jr.";
    if (p.id_num % 29 == 0) p.fulltitle = "Lord of the Manor";
    p.sex = is_male ? "M" : "F";
    p.dob = std::to_string(1 + p.id_num % 28) + " Jan " + std::to_string(1700 + p.id_num % 250);
    p.f_num = f_num;
    p.m_num = m_num;
    p.ord = ord;
    p.a_flag = a_flag;
    DieUnless(db.AppendPerson(p), "append person");
    male[p.id_num] = is_male;
    return p.id_num;
  };
  const int64_t base = add(true, 0, 0, 0, false);
  std::deque<int64_t> parents = {base};
  int64_t made = 0, serial = 0;
  while (made < kDescendants && !parents.empty()) {
    const int64_t parent = parents.front();
    parents.pop_front();
    const bool is_male = male[parent];
    const int64_t spouse = add(!is_male, 0, 0, 0, false);
    Marriage m;
    m.g_num = is_male ? parent : spouse;
    m.b_num = is_male ? spouse : parent;
    m.m_order = 1;
    m.dom = "1 Jun 1800";
    DieUnless(db.AppendMarriage(m), "append marriage");
    const int64_t kids = 2 + (serial++ % 4);
    for (int64_t k = 1; k <= kids && made < kDescendants; ++k, ++made) {
      const int64_t child = add(serial % 2 == k % 2, is_male ? parent : spouse, is_male ? spouse : parent, k,
                                k == 1 && made < 20);
      parents.push_back(child);
    }
  }
  DieUnless(db.EndBulk(), "bulk end");
  return base;
}

// The cached tree benchui-descendants-100000: a generated tree of 1,000 persons with the family of
// AddDescendants added; sets *base to the man at its top.
inline std::filesystem::path DescendantsTree(int64_t* base) {
  return CachedTree("benchui-descendants-" + std::to_string(kDescendants), 1000, AddDescendants, base);
}

}  // namespace wrenlow::bench
