// Damaged copies of a small generated tree, each opened the way the program opens it (the store's open for
// writing, then the tree check where the open repaired anything) and then checked by `wrenlow-tool check`:
// either the tree is sound after the open, or the open refused it, or what the open told the user names
// every fault the check still finds, in the check's own words.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/table_id.h"
#include "shell/tree_open.h"
#include "testing/fixed_clock.h"
#include "testing/temp_dir.h"
#include "tool/check.h"
#include "tool/generate.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

void CheckLikeTheTool(const Database& db, std::vector<std::string>* faults) {
  tool::CheckResult r;
  tool::CheckOpenTree(db, &r);
  faults->insert(faults->end(), r.faults.begin(), r.faults.end());
}

// Where things lie in a table of the pristine tree, read once.
struct Layout {
  uint32_t header_length = 0, record_length = 0, count = 0;
  std::vector<DbfField> fields;
};

Layout LayoutOf(const fs::path& dbf) {
  std::unique_ptr<Table> t;
  Layout l;
  if (!Table::OpenFile(FileSystem::Default(), dbf, Table::Mode::kReadOnly, &t).ok()) return l;
  l.header_length = t->header().header_length;
  l.record_length = t->header().record_length;
  l.count = t->record_count();
  l.fields = t->fields();
  return l;
}

struct Damage {
  std::string name;
  std::function<void(const fs::path& folder)> apply;
};

void Edit(const fs::path& p, const std::function<void(std::string*)>& f) {
  std::string bytes = ReadFileBytes(p);
  f(&bytes);
  WriteFileBytes(p, bytes);
}

void SetCount(std::string* dbf, uint32_t n) {
  for (int i = 0; i < 4; ++i) (*dbf)[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

// The damages: for every table file, a zeroed page at its start, in its middle and at its end; for every
// .dbf, a record doubled (over the next one, and once more at the end), bytes of a number field and of a
// text field changed, a deleted mark changed, its record count lowered by one and to 0; for every .fpt,
// its end cut off.
std::vector<Damage> Damages(const fs::path& pristine) {
  std::vector<Damage> out;
  for (TableId t : kAllTables) {
    const std::string base = TableBaseName(t);
    for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
      const std::string name = base + ext;
      if (!fs::exists(pristine / name)) continue;
      const uint64_t size = fs::file_size(pristine / name);
      for (uint64_t page : {uint64_t{0}, size / 1024, (size - 1) / 512}) {
        out.push_back({name + ": page " + std::to_string(page) + " zeroed", [name, page](const fs::path& d) {
                         Edit(d / name, [page](std::string* b) {
                           const size_t at = static_cast<size_t>(page * 512);
                           std::memset(b->data() + at, 0, std::min<size_t>(512, b->size() - at));
                         });
                       }});
      }
    }
    const std::string dbf = base + ".dbf";
    const Layout l = LayoutOf(pristine / dbf);
    if (l.record_length == 0) continue;
    auto record_at = [l](RecNo r) { return l.header_length + static_cast<size_t>(r - 1) * l.record_length; };
    if (l.count >= 3) {
      out.push_back({dbf + ": record 2 written over record 3", [=](const fs::path& d) {
                       Edit(d / dbf, [&](std::string* b) {
                         b->replace(record_at(3), l.record_length, b->substr(record_at(2), l.record_length));
                       });
                     }});
    }
    if (l.count >= 1) {
      out.push_back({dbf + ": the last record doubled", [=](const fs::path& d) {
                       Edit(d / dbf, [&](std::string* b) {
                         const std::string last = b->substr(record_at(l.count), l.record_length);
                         b->insert(record_at(l.count + 1), last);
                         SetCount(b, l.count + 1);
                       });
                     }});
      out.push_back({dbf + ": the record count lowered by one", [=](const fs::path& d) {
                       Edit(d / dbf, [&](std::string* b) { SetCount(b, l.count - 1); });
                     }});
      out.push_back({dbf + ": the record count lowered to 0",
                     [=](const fs::path& d) { Edit(d / dbf, [&](std::string* b) { SetCount(b, 0); }); }});
      out.push_back({dbf + ": the deleted mark of record 1 changed", [=](const fs::path& d) {
                       Edit(d / dbf, [&](std::string* b) { (*b)[record_at(1)] = '#'; });
                     }});
    }
    const RecNo victim = l.count >= 2 ? 2 : 1;
    for (const DbfField& f : l.fields) {
      const bool number = f.type == 'N' || f.type == 'F';
      const bool text = f.type == 'C';
      if ((!number && !text) || l.count == 0) continue;
      const std::string what = number ? "number" : "text";
      out.push_back({dbf + ": bytes of " + what + " field " + f.name + " of record " +
                         std::to_string(victim) + " changed",
                     [=](const fs::path& d) {
                       Edit(d / dbf, [&](std::string* b) {
                         char* p = b->data() + record_at(victim) + f.offset;
                         p[f.length - 1] = number ? 'x' : '\0';
                         if (f.length > 1) p[0] = number ? '?' : '\x01';
                       });
                     }});
    }
    const std::string fpt = base + ".fpt";
    if (fs::exists(pristine / fpt)) {
      out.push_back({fpt + ": its last 100 bytes cut off",
                     [=](const fs::path& d) { fs::resize_file(d / fpt, fs::file_size(d / fpt) - 100); }});
    }
  }
  return out;
}

// Whether `fault` is said in one of `lines`.
bool Named(const std::string& fault, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    if (l.find(fault) != std::string::npos) return true;
  }
  return false;
}

TEST(OpenDamageTest, AfterTheProgramsOpenCheckFindsNoFaultTheOpenDidNotName) {
  TempDir work;
  const fs::path pristine = work / "pristine";
  tool::GenerateStats stats;
  ASSERT_TRUE(tool::GenerateTree(pristine, {.persons = 300, .seed = 7, .bulk = true}, &stats).ok());
  {
    // Closed once, so that its index stamp is written as a tree the program closed has one.
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(pristine, Database::Mode::kReadWrite, &db).ok());
    ASSERT_TRUE(db->Close().ok());
  }
  ASSERT_TRUE(tool::CheckTree(pristine).sound());
  testing::FixedClock clock(
      std::chrono::year_month_day(std::chrono::year(2024), std::chrono::May, std::chrono::day(1)), 12);
  const std::vector<Damage> damages = Damages(pristine);
  int refused = 0, sound = 0, named = 0, disagree = 0;
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const fs::path folder = work / "copy";
    fs::remove_all(folder);
    fs::create_directories(folder);
    testing::CopyFolder(pristine, folder);
    damage.apply(folder);
    std::unique_ptr<Database> db;
    TreeOpening opening;
    Status st = OpenTreeForProgram(folder, FileSystem::Default(), &clock, CheckLikeTheTool, &db, &opening);
    if (!st.ok()) {
      // A refused tree must not be one check calls sound.
      ++refused;
      EXPECT_FALSE(tool::CheckTree(folder).sound()) << st.ToString();
      continue;
    }
    ASSERT_TRUE(db->Close().ok());
    db.reset();
    const tool::CheckResult r = tool::CheckTree(folder);
    ASSERT_TRUE(r.opened) << (r.faults.empty() ? "" : r.faults[0]);
    // What the open repaired, check no longer finds to repair.
    EXPECT_TRUE(r.repairs.empty()) << r.repairs[0];
    if (r.sound()) {
      ++sound;
      continue;
    }
    std::vector<std::string> told = opening.report.notes;
    told.insert(told.end(), opening.faults.begin(), opening.faults.end());
    bool all = true;
    for (const std::string& f : r.faults) {
      if (!Named(f, told)) {
        all = false;
        ADD_FAILURE() << "check finds \"" << f << "\", which the open did not say";
      }
    }
    ++(all ? named : disagree);
  }
  std::printf("%zu damages: %d refused, %d sound after the open, %d with every fault named, %d not\n",
              damages.size(), refused, sound, named, disagree);
  EXPECT_EQ(disagree, 0);
}

}  // namespace
}  // namespace wrenlow
