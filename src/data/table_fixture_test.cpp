// Reading tables that other xBase tools wrote: every value of a sample per fixture must equal what an
// independent reading of the bytes gives (the expected values below were taken that way), deleted marks
// included; tables of kinds the store does not read are refused with NotSupported.
#include <gtest/gtest.h>

#include <set>

#include "data/durable/file_system.h"
#include "data/records.h"
#include "data/table.h"
#include "testing/shared_fixtures.h"

namespace wrenlow {
namespace {

// One expected field value of one record. The first test finds the field by name, reads it with
// Table::Value and compares text, so numbers, dates and logicals are written in the form Value
// gives them: a date as "20131212", a logical as "T" or "F", a blank date as "".
struct Sample {
  RecNo recno;
  // Looked up through FieldIndex, which ignores case, so "amount" and "AMOUNT" would find the same
  // field. The name says nothing of the type: the field INTEGER of TEST.DBF is expected to read
  // "4.56".
  const char* field;
  // A std::string and not a char pointer because values may hold zero bytes: PROPERTY of record 1
  // in EXPENSES.DBC has one as its second byte, where a C string would end. Text bytes are kept as
  // stored in the table, not converted to another encoding.
  std::string value;  // C values without trailing blanks; memos may be the first 60 bytes only
  // True: only the first value.size() bytes of what is read must match, and what follows them goes
  // unchecked. False: the whole value must match, so a short memo such as "Memo of record 3" is
  // pinned down to its end.
  bool prefix;
};

// What one table must read as. A table without records, such as 91.dbf, has empty lists; it still
// checks that the file opens and counts zero records.
struct Fixture {
  // Relative to the directory Shared() gives, with the case and the blanks of the name as they are
  // on disk. It also labels the failures of this table.
  const char* path;
  // Physical records, deleted ones included: vfp9_30.dbf has 3 although its record 3 is deleted.
  // The record numbers in `deleted` and `samples` must lie within 1 to this count.
  uint32_t records;
  // Must be in ascending order without duplicates, because it is compared element by element with
  // a list gathered from record 1 upwards.
  std::vector<RecNo> deleted;
  // Taken from the first and the last record of each table. A wrong record length or header length
  // shifts the last record the most, so it shows there even where record 1 reads well. Deleted
  // records are sampled like live ones, as Value does not look at the mark.
  std::vector<Sample> samples;
};

// clang-format off
const std::vector<Fixture>& Fixtures() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Each string is given its length as sizeof of the literal less one for the closing zero:
  // sizeof("Chai") is 5, so 4 bytes are taken. A literal changed in one place must be changed in
  // the other too. Bytes are escaped with three octal digits, the most such an escape takes, so
  // that a digit after it stays text: "\0423D" is the byte 042, then "3" and "D".
  static const std::vector<Fixture> all = {
    {"DBFFile/dbase_31.dbf", 77, {}, {
        {1, "PRODUCTID", std::string("1", sizeof("1") - 1), false},
        {1, "PRODUCTNAM", std::string("Chai", sizeof("Chai") - 1), false},
        {1, "UNITPRICE", std::string("18.0000", sizeof("18.0000") - 1), false},
        {1, "DISCONTINU", std::string("F", sizeof("F") - 1), false},
        {77, "PRODUCTID", std::string("77", sizeof("77") - 1), false},
        {77, "PRODUCTNAM", std::string("Original Frankfurter gr\374ne So\341e", sizeof("Original Frankfurter gr\374ne So\341e") - 1), false},
        {77, "UNITPRICE", std::string("13.0000", sizeof("13.0000") - 1), false},
        {77, "DISCONTINU", std::string("F", sizeof("F") - 1), false},
    }},
    {"DBFFile/dbase_currency.dbf", 2, {}, {
        {1, "HCODE", std::string("43659", sizeof("43659") - 1), false},
        {1, "UP", std::string("350.0000", sizeof("350.0000") - 1), false},
        {1, "DATEBEG", std::string("2023-05-13 00:00:00", sizeof("2023-05-13 00:00:00") - 1), false},
        {2, "HCODE", std::string("43659", sizeof("43659") - 1), false},
        {2, "UP", std::string("560.0000", sizeof("560.0000") - 1), false},
        {2, "DATEBEG", std::string("2023-05-17 00:00:00", sizeof("2023-05-17 00:00:00") - 1), false},
    }},
    {"DBFFile/vfp9_30.dbf", 3, {3}, {
        {1, "FIELD1", std::string("carlos manuel", sizeof("carlos manuel") - 1), false},
        {1, "FIELD2", std::string("20131212", sizeof("20131212") - 1), false},
        {1, "FIELD3", std::string("2013-12-12 08:30:00", sizeof("2013-12-12 08:30:00") - 1), false},
        {1, "FIELD4", std::string("17000000000.00", sizeof("17000000000.00") - 1), false},
        {1, "FIELD5", std::string("2500.55", sizeof("2500.55") - 1), false},
        {1, "FIELD6", std::string("T", sizeof("T") - 1), false},
        {3, "FIELD1", std::string("", sizeof("") - 1), false},
        {3, "FIELD2", std::string("", sizeof("") - 1), false},
        {3, "FIELD3", std::string("", sizeof("") - 1), false},
        {3, "FIELD4", std::string("", sizeof("") - 1), false},
        {3, "FIELD5", std::string("0.00", sizeof("0.00") - 1), false},
        {3, "FIELD6", std::string("", sizeof("") - 1), false},
    }},
    {"DBFFile/vfp9_30_memo.dbf", 3, {2}, {
        {1, "ID", std::string("1", sizeof("1") - 1), false},
        {1, "MEMO", std::string("Memo of record 1. Which needs to be very long to be bigger t", sizeof("Memo of record 1. Which needs to be very long to be bigger t") - 1), true},
        {1, "CHAR", std::string("Text1", sizeof("Text1") - 1), false},
        {1, "DATE", std::string("20211011", sizeof("20211011") - 1), false},
        {1, "TIME", std::string("2021-10-11 22:34:50", sizeof("2021-10-11 22:34:50") - 1), false},
        {3, "ID", std::string("3", sizeof("3") - 1), false},
        {3, "MEMO", std::string("Memo of record 3", sizeof("Memo of record 3") - 1), false},
        {3, "CHAR", std::string("Text3", sizeof("Text3") - 1), false},
        {3, "DATE", std::string("20200101", sizeof("20200101") - 1), false},
        {3, "TIME", std::string("2020-01-01 12:12:12", sizeof("2020-01-01 12:12:12") - 1), false},
    }},
    {"DBFFile/vfp9_memo_bs1.dbf", 5, {}, {
        {1, "CODE", std::string("a1", sizeof("a1") - 1), false},
        {1, "NOTES", std::string("Some notes here\015\012", sizeof("Some notes here\015\012") - 1), false},
        {5, "CODE", std::string("b3", sizeof("b3") - 1), false},
        {5, "NOTES", std::string(" ", sizeof(" ") - 1), false},
    }},
    {"go-dbase/database/EXPENSES.DBC", 59, {52, 54}, {
        {1, "OBJECTID", std::string("1", sizeof("1") - 1), false},
        {1, "OBJECTTYPE", std::string("Database", sizeof("Database") - 1), false},
        {1, "PROPERTY", std::string("\013\000\000\000\001\000\030\000\000\000\012", sizeof("\013\000\000\000\001\000\030\000\000\000\012") - 1), false},
        {59, "OBJECTID", std::string("59", sizeof("59") - 1), false},
        {59, "OBJECTTYPE", std::string("Relation", sizeof("Relation") - 1), false},
        {59, "PROPERTY", std::string("\022\000\000\000\001\000\015expensecat\000\032\000\000\000\001\000\022expense_categories\000\022\000\000\000\001\000\023primaryke", sizeof("\022\000\000\000\001\000\015expensecat\000\032\000\000\000\001\000\022expense_categories\000\022\000\000\000\001\000\023primaryke") - 1), true},
    }},
    {"go-dbase/database/employees.dbf", 3, {}, {
        {1, "EMPLOYEEID", std::string("1", sizeof("1") - 1), false},
        {1, "DEPARTMENT", std::string("Sales", sizeof("Sales") - 1), false},
        {1, "ADDRESS", std::string("908 W. Capital Way", sizeof("908 W. Capital Way") - 1), false},
        {3, "EMPLOYEEID", std::string("3", sizeof("3") - 1), false},
        {3, "DEPARTMENT", std::string("Marketing", sizeof("Marketing") - 1), false},
        {3, "ADDRESS", std::string("4726 - 11th Ave. N.E.", sizeof("4726 - 11th Ave. N.E.") - 1), false},
    }},
    {"go-dbase/database/expense categories.dbf", 5, {}, {
        {1, "EXPENSECAT", std::string("1", sizeof("1") - 1), false},
        {1, "EXPENSECA2", std::string("Meals", sizeof("Meals") - 1), false},
        {5, "EXPENSECAT", std::string("5", sizeof("5") - 1), false},
        {5, "EXPENSECA2", std::string("Miscellaneous", sizeof("Miscellaneous") - 1), false},
    }},
    {"go-dbase/database/expense details.dbf", 6, {}, {
        {1, "EXPENSEDET", std::string("1", sizeof("1") - 1), false},
        {1, "EXPENSEITE", std::string("431.0000", sizeof("431.0000") - 1), false},
        {1, "EXPENSEIT2", std::string("Plane ticket", sizeof("Plane ticket") - 1), false},
        {1, "EXPENSEDAT", std::string("1995-02-01 00:00:00", sizeof("1995-02-01 00:00:00") - 1), false},
        {6, "EXPENSEDET", std::string("6", sizeof("6") - 1), false},
        {6, "EXPENSEITE", std::string("750.0000", sizeof("750.0000") - 1), false},
        {6, "EXPENSEIT2", std::string("Magician for press (entertainment)", sizeof("Magician for press (entertainment)") - 1), false},
        {6, "EXPENSEDAT", std::string("1995-04-05 00:00:00", sizeof("1995-04-05 00:00:00") - 1), false},
    }},
    {"go-dbase/database/expense reports.dbf", 3, {}, {
        {1, "EXPENSEREP", std::string("1", sizeof("1") - 1), false},
        {1, "EXPENSETYP", std::string("", sizeof("") - 1), false},
        {1, "EXPENSERP2", std::string("Expenses during sales trip.", sizeof("Expenses during sales trip.") - 1), false},
        {1, "DATESUBMIT", std::string("1995-03-01 00:00:00", sizeof("1995-03-01 00:00:00") - 1), false},
        {1, "ADVANCEAMO", std::string("0.0000", sizeof("0.0000") - 1), false},
        {1, "PAID", std::string("F", sizeof("F") - 1), false},
        {3, "EXPENSEREP", std::string("3", sizeof("3") - 1), false},
        {3, "EXPENSETYP", std::string("", sizeof("") - 1), false},
        {3, "EXPENSERP2", std::string("Expenses associated with Press Tour '95.", sizeof("Expenses associated with Press Tour '95.") - 1), false},
        {3, "DATESUBMIT", std::string("1995-04-05 00:00:00", sizeof("1995-04-05 00:00:00") - 1), false},
        {3, "ADVANCEAMO", std::string("2500.0000", sizeof("2500.0000") - 1), false},
        {3, "PAID", std::string("F", sizeof("F") - 1), false},
    }},
    {"go-dbase/table/TEST.DBF", 3, {3}, {
        {1, "PRODUCTID", std::string("1", sizeof("1") - 1), false},
        {1, "PRODNAME", std::string("TEST PRODUCT", sizeof("TEST PRODUCT") - 1), false},
        {1, "PRICE", std::string("12.3456", sizeof("12.3456") - 1), false},
        {1, "DOUBLE", std::string("78.9000", sizeof("78.9000") - 1), false},
        {1, "DATE", std::string("20220410", sizeof("20220410") - 1), false},
        {1, "DATETIME", std::string("2022-04-10 00:00:00", sizeof("2022-04-10 00:00:00") - 1), false},
        {1, "INTEGER", std::string("4.56", sizeof("4.56") - 1), false},
        {1, "FLOAT", std::string("123", sizeof("123") - 1), false},
        {1, "ACTIVE", std::string("T", sizeof("T") - 1), false},
        {1, "DESC", std::string("PRODUCT DESCRIPTION", sizeof("PRODUCT DESCRIPTION") - 1), false},
        {1, "TAX", std::string("19.99", sizeof("19.99") - 1), false},
        {1, "INSTOCK", std::string("1", sizeof("1") - 1), false},
        {1, "BLOB", std::string("", sizeof("") - 1), false},
        {1, "VARBIN_NIL", std::string("\021\0423DUfw\210\231\252", sizeof("\021\0423DUfw\210\231\252") - 1), false},
        {1, "VAR_NIL", std::string("Test value with variable length", sizeof("Test value with variable length") - 1), false},
        {1, "VAR", std::string("", sizeof("") - 1), false},
        {3, "PRODUCTID", std::string("2", sizeof("2") - 1), false},
        {3, "PRODNAME", std::string("Test_2", sizeof("Test_2") - 1), false},
        {3, "PRICE", std::string("234.0000", sizeof("234.0000") - 1), false},
        {3, "DOUBLE", std::string("0.0000", sizeof("0.0000") - 1), false},
        {3, "DATE", std::string("20221210", sizeof("20221210") - 1), false},
        {3, "DATETIME", std::string("2022-12-10 01:00:00", sizeof("2022-12-10 01:00:00") - 1), false},
        {3, "INTEGER", std::string("2.30", sizeof("2.30") - 1), false},
        {3, "FLOAT", std::string("12", sizeof("12") - 1), false},
        {3, "ACTIVE", std::string("F", sizeof("F") - 1), false},
        {3, "DESC", std::string("", sizeof("") - 1), false},
        {3, "TAX", std::string("9.00", sizeof("9.00") - 1), false},
        {3, "INSTOCK", std::string("2", sizeof("2") - 1), false},
        {3, "BLOB", std::string("", sizeof("") - 1), false},
        {3, "VARBIN_NIL", std::string("", sizeof("") - 1), false},
        {3, "VAR_NIL", std::string("", sizeof("") - 1), false},
        {3, "VAR", std::string("Test", sizeof("Test") - 1), false},
    }},
    {"php-xbase/foxpro/91.dbf", 0, {}, {
    }},
    {"php-xbase/foxpro/Foxpro2.dbf", 3, {}, {
        {1, "NAME", std::string("Groot", sizeof("Groot") - 1), false},
        {1, "BIRTHDAY", std::string("19601101", sizeof("19601101") - 1), false},
        {1, "IS_MAN", std::string("F", sizeof("F") - 1), false},
        {1, "BIO", std::string("Groot (/\077ru\077t/) is a fictional character appearing in Americ", sizeof("Groot (/\077ru\077t/) is a fictional character appearing in Americ") - 1), true},
        {1, "MONEY", std::string("12.1235", sizeof("12.1235") - 1), false},
        {1, "RATE", std::string("1.20", sizeof("1.20") - 1), false},
        {3, "NAME", std::string("Star-Lord", sizeof("Star-Lord") - 1), false},
        {3, "BIRTHDAY", std::string("19760101", sizeof("19760101") - 1), false},
        {3, "IS_MAN", std::string("T", sizeof("T") - 1), false},
        {3, "BIO", std::string("Star-Lord (Peter Jason Quill) is a fictional superhero appea", sizeof("Star-Lord (Peter Jason Quill) is a fictional superhero appea") - 1), true},
        {3, "MONEY", std::string("0.0000", sizeof("0.0000") - 1), false},
        {3, "RATE", std::string("15.16", sizeof("15.16") - 1), false},
    }},
    {"php-xbase/foxpro/currency.dbf", 1, {}, {
        {1, "amount", std::string("10412.1241", sizeof("10412.1241") - 1), false},
    }},
    {"php-xbase/foxpro/issue115.dbf", 9, {}, {
        {1, "COD", std::string("0001", sizeof("0001") - 1), false},
        {1, "BLOCAT", std::string("", sizeof("") - 1), false},
        {9, "COD", std::string("a", sizeof("a") - 1), false},
        {9, "BLOCAT", std::string("1", sizeof("1") - 1), false},
    }},
    {"php-xbase/foxpro/pr90.dbf", 5, {}, {
        {1, "ACCOUNT", std::string("10855", sizeof("10855") - 1), false},
        {1, "UCODE", std::string("MASTER     06/27/2007 11:27", sizeof("MASTER     06/27/2007 11:27") - 1), false},
        {1, "SDATE", std::string("20070517", sizeof("20070517") - 1), false},
        {1, "PRI", std::string("F", sizeof("F") - 1), false},
        {1, "NOTEMEMO", std::string("He will call us on the 18th to settle - 123 xp", sizeof("He will call us on the 18th to settle - 123 xp") - 1), false},
        {5, "ACCOUNT", std::string("10858", sizeof("10858") - 1), false},
        {5, "UCODE", std::string("MASTER     on 9/11/2020 at 17:27", sizeof("MASTER     on 9/11/2020 at 17:27") - 1), false},
        {5, "SDATE", std::string("20200911", sizeof("20200911") - 1), false},
        {5, "PRI", std::string("F", sizeof("F") - 1), false},
        {5, "NOTEMEMO", std::string("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed", sizeof("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed") - 1), true},
    }},
    {"php-xbase/foxpro/vfp.dbf", 3, {}, {
        {1, "NAME", std::string("Groot", sizeof("Groot") - 1), false},
        {1, "BIRTHDAY", std::string("19601101", sizeof("19601101") - 1), false},
        {1, "IS_MAN", std::string("F", sizeof("F") - 1), false},
        {1, "BIO", std::string("Groot (/\077ru\077t/) is a fictional character appearing in Americ", sizeof("Groot (/\077ru\077t/) is a fictional character appearing in Americ") - 1), true},
        {1, "MONEY", std::string("12.1235", sizeof("12.1235") - 1), false},
        {1, "IMAGE", std::string("\377\330\377\340\000\020JFIF\000\001\001\001\000H\000H\000\000\377\341\000\310Exif\000\000MM\000*\000\000\000\010\000\007\001\022\000\003\000\000\000\001\000\001\000\000\001\032\000\005\000\000\000\001", sizeof("\377\330\377\340\000\020JFIF\000\001\001\001\000H\000H\000\000\377\341\000\310Exif\000\000MM\000*\000\000\000\010\000\007\001\022\000\003\000\000\000\001\000\001\000\000\001\032\000\005\000\000\000\001") - 1), true},
        {1, "RATE", std::string("1.20", sizeof("1.20") - 1), false},
        {1, "GENERAL", std::string("", sizeof("") - 1), false},
        {1, "BLOB", std::string("\211PNG\015\012\032\012\000\000\000\015IHDR\000\000\000\200\000\000\000\200\010\002\000\000\000L\134\366\234\000\000\000\011pHYs\000\000\013\023\000\000\013\023\001\000\232\234\030\000\000\012OiC", sizeof("\211PNG\015\012\032\012\000\000\000\015IHDR\000\000\000\200\000\000\000\200\010\002\000\000\000L\134\366\234\000\000\000\011pHYs\000\000\013\023\000\000\013\023\001\000\232\234\030\000\000\012OiC") - 1), true},
        {1, "CURRENCY", std::string("1.2000", sizeof("1.2000") - 1), false},
        {1, "DATETIME", std::string("1800-01-01 01:01:01", sizeof("1800-01-01 01:01:01") - 1), false},
        {1, "DOUBLE", std::string("2.3000", sizeof("2.3000") - 1), false},
        {1, "INTEGER", std::string("0", sizeof("0") - 1), false},
        {1, "AI", std::string("1", sizeof("1") - 1), false},
        {1, "VARCHAR", std::string("qwe", sizeof("qwe") - 1), false},
        {1, "NAME_BIN", std::string("Groot", sizeof("Groot") - 1), false},
        {1, "BIO_BIN", std::string("Groot (/\077ru\077t/) is a fictional character appearing in Americ", sizeof("Groot (/\077ru\077t/) is a fictional character appearing in Americ") - 1), true},
        {1, "VARBINARY", std::string("\253\315\357", sizeof("\253\315\357") - 1), false},
        {1, "VARCHAR_BI", std::string("qwe", sizeof("qwe") - 1), false},
        {3, "NAME", std::string("Star-Lord", sizeof("Star-Lord") - 1), false},
        {3, "BIRTHDAY", std::string("19760101", sizeof("19760101") - 1), false},
        {3, "IS_MAN", std::string("T", sizeof("T") - 1), false},
        {3, "BIO", std::string("Star-Lord (Peter Jason Quill) is a fictional superhero appea", sizeof("Star-Lord (Peter Jason Quill) is a fictional superhero appea") - 1), true},
        {3, "MONEY", std::string("0.0000", sizeof("0.0000") - 1), false},
        {3, "IMAGE", std::string("\211PNG\015\012\032\012\000\000\000\015IHDR\000\000\000\372\000\000\001{\010\006\000\000\000\373w\226\364\000\000\000\004gAMA\000\000\261\217\013\374a\005\000\000\000\006bKGD\000\377\000", sizeof("\211PNG\015\012\032\012\000\000\000\015IHDR\000\000\000\372\000\000\001{\010\006\000\000\000\373w\226\364\000\000\000\004gAMA\000\000\261\217\013\374a\005\000\000\000\006bKGD\000\377\000") - 1), true},
        {3, "RATE", std::string("15.16", sizeof("15.16") - 1), false},
        {3, "GENERAL", std::string("", sizeof("") - 1), false},
        {3, "BLOB", std::string("", sizeof("") - 1), false},
        {3, "CURRENCY", std::string("15.1600", sizeof("15.1600") - 1), false},
        {3, "DATETIME", std::string("2020-02-20 20:20:20", sizeof("2020-02-20 20:20:20") - 1), false},
        {3, "DOUBLE", std::string("987.6540", sizeof("987.6540") - 1), false},
        {3, "INTEGER", std::string("2", sizeof("2") - 1), false},
        {3, "AI", std::string("3", sizeof("3") - 1), false},
        {3, "VARCHAR", std::string("zxc", sizeof("zxc") - 1), false},
        {3, "NAME_BIN", std::string("Star-Lord", sizeof("Star-Lord") - 1), false},
        {3, "BIO_BIN", std::string("Star-Lord (Peter Jason Quill) is a fictional superhero appea", sizeof("Star-Lord (Peter Jason Quill) is a fictional superhero appea") - 1), true},
        {3, "VARBINARY", std::string("\372\316\215", sizeof("\372\316\215") - 1), false},
        {3, "VARCHAR_BI", std::string("", sizeof("") - 1), false},
    }},
    {"php-xbase/foxpro/visual_fox_pro6.dbf", 0, {}, {
    }},
    {"DBFFile/PYACFL.DBF", 45, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}, {
        {1, "AFACCD", std::string("04", sizeof("04") - 1), false},
        {1, "AFHRPW", std::string("0.00000", sizeof("0.00000") - 1), false},
        {1, "AFCRDA", std::string("19910415", sizeof("19910415") - 1), false},
        {45, "AFACCD", std::string("05", sizeof("05") - 1), false},
        {45, "AFHRPW", std::string("0.00000", sizeof("0.00000") - 1), false},
        {45, "AFCRDA", std::string("19910415", sizeof("19910415") - 1), false},
    }},
  };
  return all;
}
// clang-format on

std::filesystem::path Shared(const std::string& rel) {
  // The root is a macro holding a string literal, fixed at compile time. `rel` must be relative,
  // since joining an absolute path with / would drop the root. Blanks need no quoting:
  // "go-dbase/database/expense details.dbf" is passed as it is.
  return std::filesystem::path(WRENLOW_SHARED_FIXTURES) / "xbase" / rel;
}

// Adds nothing to its base; it gives the tests below their common name and whatever set-up the
// base class has.
class TableFixtureTest : public testing::SharedFixtureTest {};

// Each table goes through three passes: the count and deleted marks, the samples, then a read of
// every value. The first two compare with the expected data; the last only asks that reading
// succeeds.
TEST_F(TableFixtureTest, ForeignTablesReadAsTheirBytesSay) {
  // All tables share one test, so a failed ASSERT for one of them ends the test and leaves the
  // tables after it unchecked, while a failed EXPECT lets the loop go on.
  for (const Fixture& fx : Fixtures()) {
    // Adds the path to every failure reported in this pass of the loop; without it a message would
    // not tell which table it is about.
    SCOPED_TRACE(fx.path);
    // Declared inside the loop, so each table is released before the next is opened.
    std::unique_ptr<Table> t;
    // Read-only, because the fixtures are shared files: in read-write mode opening cuts off a torn
    // append or memo, which would change them. Only the .dbf is named; OpenFile looks for the memo
    // file and the index beside it.
    Status s = Table::OpenFile(FileSystem::Default(), Shared(fx.path), Table::Mode::kReadOnly, &t);
    // Must stop here on failure, as everything below goes through `t`.
    ASSERT_TRUE(s.ok()) << s.ToString();
    // An ASSERT because the samples name records up to the expected count, and Record() requires a
    // number within the table's own count. With 76 records instead of 77, sampling record 77 would
    // read past the record bytes.
    ASSERT_EQ(t->record_count(), fx.records);
    std::vector<RecNo> deleted;
    // Record numbers start at 1, so the last one equals the count and the test is <=. With a count
    // of 0 the loop does not run and the list stays empty.
    for (RecNo r = 1; r <= t->record_count(); ++r) {
      if (t->IsDeleted(r)) deleted.push_back(r);
    }
    // Compares the order and the length as well as the numbers, so a mark missed and a mark too
    // many both fail. The values can still be read after a mismatch, hence EXPECT.
    EXPECT_EQ(deleted, fx.deleted);
    for (const Sample& sm : fx.samples) {
      // Nested within the trace of the path, so a failure names both the table and, for example,
      // "UNITPRICE of record 77". It ends with each sample.
      SCOPED_TRACE(std::string(sm.field) + " of record " + std::to_string(sm.recno));
      int f = t->FieldIndex(sm.field);
      // FieldIndex gives -1 for an unknown name. That must not reach Value or fields()[f], which
      // would index the field list out of range.
      ASSERT_GE(f, 0);
      std::string v;
      s = t->Value(sm.recno, f, &v);
      ASSERT_TRUE(s.ok()) << s.ToString();
      // Value returns C fields as stored, padded with blanks to the field's width, while the
      // samples leave the padding out. Other types must not be trimmed: NOTES of record 5 in
      // vfp9_memo_bs1.dbf is a single blank, which trimming would turn into "" and so fail.
      if (t->fields()[f].type == 'C') v = TrimRight(v);
      // For the memo of record 1 in vfp9_30_memo.dbf this keeps the first 60 bytes. substr takes
      // less when there is less, so a value shorter than its sample stays shorter and fails below.
      if (sm.prefix) v = v.substr(0, sm.value.size());
      // Both sides are std::string, so lengths and all bytes count, those after a zero byte
      // included.
      EXPECT_EQ(v, sm.value);
    }
    // Every value of every record can be read without a fault.
    for (RecNo r = 1; r <= t->record_count(); ++r) {
      // Covers what the samples leave out, such as records 2 to 76 of dbase_31.dbf, and deleted
      // records too. The cast is there because Value takes the field index as an int.
      for (size_t f = 0; f < t->fields().size(); ++f) {
        std::string v;
        // Only the status is checked. A memo pointer that the memo file cannot hold gives
        // Corruption, so this follows the memo pointers of the whole table. EXPECT lets the loop
        // go on and report every bad value with its field and record.
        EXPECT_TRUE(t->Value(r, static_cast<int>(f), &v).ok()) << t->fields()[f].name << " of record " << r;
      }
    }
  }
}

// The names differ in case between the .dbf and its companions, so on a file system that tells
// case apart, replacing the extension by ".fpt" or ".cdx" would not find them.
TEST_F(TableFixtureTest, CompanionFilesAreFoundWhateverTheirCase) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::OpenFile(FileSystem::Default(), Shared("go-dbase/database/employees.dbf"),
                              Table::Mode::kReadOnly, &t)
                  .ok());
  // The name must come back as spelled on disk, not as derived from the .dbf. Only the last part
  // of the path is compared, so the test does not depend on where the fixtures lie.
  EXPECT_EQ(t->paths().fpt.filename().string(), "employees.FPT");
  // The index path is set even for a table that has no index, so a path that is merely not empty
  // would prove nothing; the capital extension shows that the file was found.
  EXPECT_EQ(t->paths().cdx.filename().string(), "employees.CDX");
  // The mark is the raw value from the header; the next check is the code page it stands for, 1252
  // here. An unmarked table would give 0 there.
  EXPECT_EQ(t->code_page_mark(), 0x03);
  EXPECT_EQ(t->code_page(), 1252);
  // Reuses `t`: storing the second table in it destroys the first, so nothing taken from the first
  // may be used from here on.
  ASSERT_TRUE(Table::OpenFile(FileSystem::Default(), Shared("php-xbase/foxpro/issue115.dbf"),
                              Table::Mode::kReadOnly, &t)
                  .ok());
  // A second table with another page shows that the page follows the table's own mark and is not
  // fixed at 1252.
  EXPECT_EQ(t->code_page(), 1250);
}

// A refusal must carry three things: the NotSupported status, so that callers can tell it from
// Corruption, words that give the reason, and the name of the file.
TEST_F(TableFixtureTest, OtherKindsOfTableAreRefusedClearly) {
  struct Case {
    const char* path;
    // A part of the message that must appear, case included; the rest of the wording may change
    // without breaking the test.
    const char* words;
  };
  // Two reasons for refusal are covered: the dBASE 7 format, and memos kept in a .dbt file.
  const Case cases[] = {
      {"php-xbase/dBase/dBaseVII.dbf", "dBASE 7"},   {"php-xbase/dBase/dBaseVII_int.dbf", "dBASE 7"},
      {"php-xbase/dBase/dBaseIII.dbf", ".dbt"},      {"php-xbase/dBase/dBaseIV.dbf", ".dbt"},
      {"DBFFile/dbase_8b_missing_memo.dbf", ".dbt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<Table> t;
    Status s = Table::OpenFile(FileSystem::Default(), Shared(c.path), Table::Mode::kReadOnly, &t);
    // EXPECT is enough, since the checks that follow read only the status and never touch `t`. All
    // three are thus reported for each path.
    EXPECT_TRUE(s.IsNotSupported()) << s.ToString();
    EXPECT_NE(s.message().find(c.words), std::string::npos) << s.message();
    // Looks for the name with its extension but without directories: "dBaseIII.dbf" for the third
    // case. A message that gives the full path passes as well.
    EXPECT_NE(s.message().find(std::filesystem::path(c.path).filename().string()), std::string::npos);
  }
}

}  // namespace
}  // namespace wrenlow
