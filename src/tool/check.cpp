#include "tool/check.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/durable/folder_lock.h"
#include "data/format/code_page.h"
#include "data/records.h"
#include "data/table.h"
#include "tool/checker.h"
#include "tool/dry_run_file_system.h"

namespace wrenlow::tool {
namespace internal {

// What the pieces of Run find. The pieces run side by side and are put together in a fixed order, so
// that the report does not depend on which finished first.
struct Checker::Pieces {
  Findings fields;
  // Each table's files, and its line of the report.
  Findings summary[8];
  std::string lines[8];
  // Found through the store's orders alone, beside the passes over the records: the lists of children
  // (of father, of mother) and marriages (as groom, as bride) by identifier, what is held twice, and the
  // couples' groups.
  Findings lists[4];
  Findings twice_numbers, twice_members, twice_notes, couples;
  // The references of each table.
  Findings persons, parents, ancestry, numbers, marriages, groups, census, notes;
  // Each in-memory order against the records, and whether it was found sound.
  Findings orders[8][4];
  bool sound[8][4] = {};
};

// The files of every table first (with what the orders alone tell beside them), then the references
// against the persons by identifier (with every order against the records beside them), then what was
// read through an order found unsound is found again from the records.
void Checker::Run() {
  Pieces p;
  const bool fields_ok = Fields(&p.fields);
  if (fields_ok) PrepareColumns();
  CheckTablesBesideOrders(fields_ok, &p);
  for (TableId t : kAllTables) {
    r_.tables.push_back(p.lines[Slot(t)]);
    Take(&p.summary[Slot(t)]);
  }
  Take(&p.fields);
  if (!fields_ok) return;
  CheckReferencesAndOrders(&p);
  cols_ = PersonColumns();
  columns_ = false;
  FindAgainWhereUnsound(&p);
  TakeInReportOrder(&p);
  CheckPrefs();
  tally_.AppendTo(&r_.notes);
}

// The first pass over the persons also takes the fields the later ones read.
void Checker::PrepareColumns() {
  const size_t n = T(TableId::kIndividuals).record_count();
  cols_.id.Reset(n);
  cols_.father.Reset(n);
  cols_.mother.Reset(n);
  cols_.ord.Reset(n);
  cols_.marks.Reset(n);
  columns_ = true;
}

// Each table's files, side by side. What is found through the store's orders alone (the lists of
// children and marriages by identifier, numbers, group members and notes rows held twice, the groups with
// members) needs nothing of the passes over the records, so it is found beside them, through the orders
// as the store holds them. Each is kept only where the order's own check later finds the order sound;
// else it is found again from the records' keys, as it would have been had it waited.
void Checker::CheckTablesBesideOrders(bool fields_ok, Pieces* p) {
  TaskGroup workers;
  if (fields_ok) {
    StartListChecks(workers, p->lists);
    Start(workers, [this, p] { NumbersHeldTwice(true, &p->twice_numbers); });
    Start(workers, [this, p] { MembersInTwoGroups(true, &p->twice_members); });
    Start(workers, [this, p] {
      NotesRowsHeldTwice(true, &p->twice_notes);
      GroupsWithMembers(true);
    });
    Start(workers, [this, p] { CheckCoupleGroups(&p->couples); });
  }
  for (TableId t : kAllTables) {
    Start(workers, [this, t, p] { p->lines[Slot(t)] = Summarize(t, &p->summary[Slot(t)]); });
  }
}

// The persons by identifier, which every other reference is checked against, beside every order of the
// store; then the references of each table.
void Checker::CheckReferencesAndOrders(Pieces* p) {
  std::vector<RecNo> parent_records;
  TaskGroup workers;
  for (TableId t : kAllTables) {
    for (size_t which = 0; which < MemoryTags(t).size() && which < 4; ++which) {
      Start(workers, [this, t, which, p] {
        p->sound[Slot(t)][which] = CheckOrder(t, which, &p->orders[Slot(t)][which]);
      });
    }
  }
  IndexPersons(&p->persons);
  Start(workers, [this, p, &parent_records] {
    CheckParents(&p->parents, &parent_records);
    CheckAncestry(parent_records, &p->ancestry);
  });
  Start(workers, [this, p] { CheckNumbers(&p->numbers); });
  Start(workers, [this, p] { CheckMarriages(&p->marriages); });
  Start(workers, [this, p] { CheckGroups(&p->groups); });
  // The census returns and notes that name a group, against the groups with members.
  Start(workers, [this, p] { CheckCensus(&p->census); });
  Start(workers, [this, p] { CheckNotes(&p->notes); });
}

// What was found through an order the check found unsound: the order's own faults say what is wrong with
// the lists; the rest is found again from the records' keys.
void Checker::FindAgainWhereUnsound(Pieces* p) {
  auto sound = [p](TableId t, size_t which) { return p->sound[Slot(t)][which]; };
  if (!sound(TableId::kIndividuals, 1)) p->lists[0] = Findings();
  if (!sound(TableId::kIndividuals, 2)) p->lists[1] = Findings();
  if (!sound(TableId::kMarriages, 0)) p->lists[2] = Findings();
  if (!sound(TableId::kMarriages, 1)) p->lists[3] = Findings();
  if (!sound(TableId::kAhnentafel, 0)) {
    p->twice_numbers = Findings();
    NumbersHeldTwice(false, &p->twice_numbers);
  }
  if (!sound(TableId::kFamGroups, 1)) {
    p->twice_members = Findings();
    MembersInTwoGroups(false, &p->twice_members);
  }
  if (!sound(TableId::kNotes, 0)) {
    p->twice_notes = Findings();
    NotesRowsHeldTwice(false, &p->twice_notes);
  }
  if (!sound(TableId::kFamGroups, 0)) {
    groups_.clear();
    GroupsWithMembers(false);
    p->census = Findings();
    p->notes = Findings();
    CheckCensus(&p->census);
    CheckNotes(&p->notes);
  }
  // The couples' groups were read through the orders; where one of those is unsound, its own faults say
  // what is wrong.
  if (!sound(TableId::kFamGroups, 0) || !sound(TableId::kFamGroups, 1) || !sound(TableId::kCensus, 0) ||
      !sound(TableId::kNotes, 0)) {
    p->couples = Findings();
  }
}

// The references and orders, table by table: each table's references, then its orders, then what was
// found through them.
void Checker::TakeInReportOrder(Pieces* p) {
  auto take_orders = [&](TableId t) {
    for (size_t which = 0; which < 4; ++which) Take(&p->orders[Slot(t)][which]);
  };
  Take(&p->persons);
  Take(&p->parents);
  Take(&p->ancestry);
  take_orders(TableId::kIndividuals);
  Take(&p->lists[0]);
  Take(&p->lists[1]);
  Take(&p->numbers);
  take_orders(TableId::kAhnentafel);
  Take(&p->twice_numbers);
  Take(&p->marriages);
  take_orders(TableId::kMarriages);
  Take(&p->lists[2]);
  Take(&p->lists[3]);
  Take(&p->groups);
  take_orders(TableId::kFamGroups);
  Take(&p->twice_members);
  Take(&p->couples);
  Take(&p->census);
  take_orders(TableId::kCensus);
  Take(&p->notes);
  take_orders(TableId::kNotes);
  Take(&p->twice_notes);
}

// ---- the texts of fault lines ----

std::string Checker::Who(RecNo r) const {
  const Table& t = T(TableId::kIndividuals);
  std::string name =
      Trim(std::string(Bytes(t, r, i_fname_))) + " " + Trim(std::string(Bytes(t, r, i_lname_)));
  return Cp1252ToUtf8(Trim(name));
}

std::string Checker::PersonRef(RecNo r) const {
  const Table& t = T(TableId::kIndividuals);
  std::string who = Who(r);
  return "individuals.dbf record " + Num(r) + " (identifier " + Num(Number(t, r, i_id_)) +
         (who.empty() ? "" : ", " + who) + ")";
}

std::string Checker::List(const std::vector<RecNo>& v) {
  std::string s;
  for (size_t i = 0; i < v.size() && i < 8; ++i) s += (i ? " " : "") + Num(v[i]);
  if (v.size() > 8) s += " ...";
  return s.empty() ? std::string("none") : s;
}

}  // namespace internal

using internal::Checker;
using internal::Num;

namespace {

struct HiddenTail {
  TableId table;
  uint32_t count;        // the header's record count
  std::string dbf, cdx;  // file names
};

// What a read-write open does with records a lowered header count hides, which a read-only open cannot
// tell: the tree is opened once more, read-write, through a file system that keeps every change in memory.
// Where that open counts records in, the note on the table's tail says so instead of "would be cut off",
// and an index that matches the table once they are counted in is no longer said to be rebuilt.
void AmendHiddenRecordRepairs(const std::filesystem::path& folder, const std::vector<HiddenTail>& tails,
                              Database::IndexCheck index_check, std::vector<std::string>* repairs) {
  DryRunFileSystem dry(FileSystem::Default());
  std::unique_ptr<Database> db;
  Database::OpenReport report;
  if (!Database::Open(folder, Database::Mode::kReadWrite, &db, &report, &dry, index_check).ok()) return;
  const std::vector<DryRunFileSystem::Change> changes = dry.Changes();
  for (const HiddenTail& tail : tails) {
    const uint32_t now = db->GetTable(tail.table).record_count();
    if (now <= tail.count) continue;
    uint64_t cut = 0;  // the bytes beyond the records kept, cut off into a side file
    bool cdx_rebuilt = false;
    for (const DryRunFileSystem::Change& c : changes) {
      const std::string name = c.path.filename().string();
      if (c.created && name.size() > tail.dbf.size() + 4 &&
          name.compare(0, tail.dbf.size() + 1, tail.dbf + ".") == 0 &&
          name.compare(name.size() - 4, 4, ".cut") == 0) {
        cut += c.size;
      }
      if (name == tail.cdx) cdx_rebuilt = true;
    }
    std::vector<std::string> amended;
    for (const std::string& line : *repairs) {
      if (line.compare(0, tail.dbf.size() + 2, tail.dbf + ": ") == 0 &&
          line.find(" of an unfinished append ") != std::string::npos) {
        amended.push_back(tail.dbf + ": the record count says " + Num(tail.count) + "; " +
                          Num(now - tail.count) +
                          " saved records beyond it would be kept and the count corrected");
        if (cut > 0) {
          amended.push_back(
              tail.dbf + ": " + Num(cut) +
              " bytes of an unfinished append beyond them would be cut off and kept in a side file");
        }
      } else if (!cdx_rebuilt && line.compare(0, tail.cdx.size() + 1, tail.cdx + " ") == 0 &&
                 line.find(" does not match the table") != std::string::npos) {
        continue;  // the index lists the records counted in: it matches once they are
      } else {
        amended.push_back(line);
      }
    }
    *repairs = std::move(amended);
  }
}

// A folder where the lock file belongs: every program that would write the tree is refused its lock (a
// reader's shared lock on the folder still succeeds, so the check itself would not notice).
void CheckLockFile(const std::filesystem::path& folder, CheckResult* r) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder / FolderLock::kFileName, ec)) {
    r->faults.push_back(
        std::string(FolderLock::kFileName) +
        " is a folder where the tree's lock file belongs: the tree cannot be opened for writing");
  }
}

}  // namespace

void CheckOpenTree(const Database& db, CheckResult* r) { Checker(db, r).Run(); }

CheckResult CheckTree(const std::filesystem::path& folder, bool full_index_check) {
  CheckResult r;
  const Database::IndexCheck index_check =
      full_index_check ? Database::IndexCheck::kFull : Database::IndexCheck::kTrustStamp;
  // A program writing the tree could be caught between two writes: check only a tree nobody writes.
  std::unique_ptr<FolderLock> lock;
  if (Status held = FolderLock::Acquire(folder, FolderLock::Kind::kShared, &lock); !held.ok()) {
    r.faults.push_back(held.IsBusy() ? held.message() + " Close it, or check a copy of the folder."
                                     : held.ToString());
    return r;
  }
  // A folder where a table's file belongs cannot be replaced by a file: the first write to that file, or
  // the rebuild of an index, would fail.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_directory(ec)) continue;
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (TableId t : kAllTables) {
      for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
        if (name == std::string(TableBaseName(t)) + ext) {
          r.faults.push_back(
              e.path().filename().string() +
              " is a folder where the table's file belongs: the tree cannot be opened for writing");
        }
      }
    }
  }
  CheckLockFile(folder, &r);
  std::unique_ptr<Database> db;
  Database::OpenReport report;
  Status s = Database::Open(folder, Database::Mode::kReadOnly, &db, &report, nullptr, index_check);
  if (!s.ok()) {
    r.faults.push_back(s.IsNotFound() ? s.message() : s.ToString());
    return r;
  }
  r.opened = true;
  r.repairs = report.notes;
  CheckOpenTree(*db, &r);
  // Tables whose .dbf goes on past the record count by a whole record or more: a read-write open counts
  // such records in when the .cdx shows them saved, which the read-only open only notes as a tail.
  std::vector<HiddenTail> tails;
  for (TableId t : kAllTables) {
    const Table& tab = db->GetTable(t);
    const uint64_t end =
        tab.header().header_length + static_cast<uint64_t>(tab.record_count()) * tab.header().record_length;
    const uint64_t size = std::filesystem::file_size(tab.paths().dbf, ec);
    if (!ec && tab.header().record_length > 0 && size >= end + tab.header().record_length) {
      tails.push_back({t, tab.record_count(), tab.file_name(), tab.paths().cdx.filename().string()});
    }
  }
  if (!tails.empty()) {
    db.reset();  // one tree in memory at a time
    AmendHiddenRecordRepairs(folder, tails, index_check, &r.repairs);
  }
  return r;
}

std::string FormatCheckReport(const std::filesystem::path& folder, const CheckResult& r, size_t max_lines) {
  std::string out = "Family tree in " + folder.string() + "\n";
  for (const std::string& t : r.tables) out += "  " + t + "\n";
  if (!r.repairs.empty()) {
    out += "Repairs the next start would make:\n";
    for (const std::string& n : r.repairs) out += "  " + n + "\n";
  }
  if (!r.notes.empty()) {
    out += "Notes:\n";
    for (const std::string& n : r.notes) out += "  " + n + "\n";
  }
  if (!r.faults.empty()) {
    out += "Faults:\n";
    for (size_t i = 0; i < r.faults.size() && i < max_lines; ++i) out += "  " + r.faults[i] + "\n";
    if (r.faults.size() > max_lines)
      out += "  ... and " + Num(static_cast<uint64_t>(r.faults.size() - max_lines)) + " more\n";
  }
  if (r.sound()) {
    out += "Sound.\n";
  } else if (r.opened && r.faults.empty()) {
    size_t n = r.repairs.size();
    out += "Not sound: opening the tree would make " + Num(static_cast<uint64_t>(n)) +
           (n == 1 ? " repair.\n" : " repairs.\n");
  } else {
    size_t n = r.faults.size();
    out += Num(static_cast<uint64_t>(n)) + (n == 1 ? " fault found.\n" : " faults found.\n");
  }
  return out;
}

std::string CheckReport(const std::filesystem::path& folder, bool* sound, size_t max_lines,
                        bool full_index_check) {
  CheckResult r = CheckTree(folder, full_index_check);
  if (sound) *sound = r.sound();
  return FormatCheckReport(folder, r, max_lines);
}

}  // namespace wrenlow::tool
