// The dates the store stamps into its files come from the clock the tree was opened with.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "testing/fixed_clock.h"
#include "testing/open_or_die.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using namespace std::chrono;
using testing::FixedClock;
using testing::OpenOrDie;
using testing::ReadFileBytes;
using testing::TempDir;

// The last-update date of a .dbf header (bytes 1..3: years since 1900 modulo 100, month, day) as "YY-MM-DD".
std::string HeaderDate(const std::filesystem::path& dbf) {
  const std::string b = ReadFileBytes(dbf);
  if (b.size() < 4) return "short file";
  char out[16];
  std::snprintf(out, sizeof out, "%02u-%02u-%02u", static_cast<unsigned char>(b[1]),
                static_cast<unsigned char>(b[2]), static_cast<unsigned char>(b[3]));
  return out;
}

TEST(StampedDatesTest, ANewTreesTablesAreDatedByTheClock) {
  TempDir dir;
  FixedClock clock(year(2031) / February / 28, 23, 59, 59);
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, nullptr,
                      Database::IndexCheck::kTrustStamp, &clock);
  ASSERT_TRUE(db->Close().ok());
  for (const char* table : {"individuals.dbf", "marriages.dbf", "ahnentafel.dbf", "userprefs.dbf"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(HeaderDate(dir.path() / table), "31-02-28");
  }
}

// Each kind of write dates the headers of the tables it writes by the clock of the tree it goes through: a
// save the table it changes only, a pack every table (it writes them all anew).
TEST(StampedDatesTest, AWriteDatesTheHeaderOfItsTableByTheClock) {
  struct Case {
    const char* what;
    std::function<Status(Database&)> write;
    const char* marriages_date;  // a table the write does not change, unless it rewrites every table
  };
  const Case cases[] = {
      {"an append",
       [](Database& db) {
         Person p = Person::Blank();
         p.id_num = 2;
         p.f_name = "Ann";
         p.sex = "F";
         return db.AppendPerson(p);
       },
       "99-12-31"},
      {"a rewrite and a pack",
       [](Database& db) {
         Person p = Person::Blank();
         p.id_num = 2;
         p.f_name = "Ann";
         if (Status s = db.AppendPerson(p); !s.ok()) return s;
         p = db.PersonById(2);
         p.f_name = "Anne";
         if (Status s = db.UpdatePerson(p); !s.ok()) return s;
         return db.Pack();
       },
       "04-03-07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FixedClock made(year(1999) / December / 31);
    ASSERT_TRUE(OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, nullptr,
                          Database::IndexCheck::kTrustStamp, &made)
                    ->Close()
                    .ok());
    FixedClock later(year(2004) / March / 7, 12);
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, nullptr,
                        Database::IndexCheck::kTrustStamp, &later);
    ASSERT_TRUE(c.write(*db).ok());
    ASSERT_TRUE(db->Close().ok());
    EXPECT_EQ(HeaderDate(dir.path() / "individuals.dbf"), "04-03-07");
    EXPECT_EQ(HeaderDate(dir.path() / "marriages.dbf"), c.marriages_date);
  }
}

}  // namespace
}  // namespace wrenlow
