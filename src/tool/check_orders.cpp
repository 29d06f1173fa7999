// The store's in-memory orders against the records: each order's entries, and the lists of children and
// marriages the store keeps by identifier.
#include "data/format/code_page.h"
#include "data/records.h"
#include "tool/checker.h"

namespace wrenlow::tool::internal {
namespace {

// Asks the bytes of record `rec` at the offsets `at` into the cache.
void Prefetch(const char* rec, const uint32_t (&at)[3]) {
#if defined(__GNUC__) || defined(__clang__)
  for (uint32_t a : at) __builtin_prefetch(rec + a);
#else
  (void)rec;
  (void)at;
#endif
}

}  // namespace

// A key as its fields' values, for a fault line: "F_NUM 3, ORD 2".
std::string Checker::KeyText(TableId t, const SchemaTag& tag, const OrderEntry& e) const {
  const TableSchema& s = SchemaOf(t);
  std::string out = std::string(s.fields[static_cast<size_t>(tag.field1)].name) + " ";
  out += tag.kind == KeyKind::kUnsigned ? Num(e.k1) : Num(OrderKeyToSigned(e.k1));
  if (tag.kind == KeyKind::kStrStr || tag.kind == KeyKind::kStrText) {
    out += ", " + std::string(s.fields[static_cast<size_t>(tag.field2)].name) + " ";
    if (tag.kind == KeyKind::kStrStr) {
      out += Num(OrderKeyToSigned(e.k2));
    } else {
      std::string text(8, ' ');
      for (int i = 0; i < 8; ++i) text[static_cast<size_t>(i)] = static_cast<char>(e.k2 >> (56 - 8 * i));
      out += "\"" + Cp1252ToUtf8(TrimRight(text)) + "\"";
    }
  }
  return out;
}

// Compares the in-memory order `which` of t with the records in one pass over the order: its entries
// must stand in strictly ascending order, each must name a live record and carry that record's key, and
// there must be one per live record. Then the order is exactly the sorted keys of the live records, and
// every lookup through it finds what the records hold. Returns whether it is so.
bool Checker::CheckOrder(TableId t, size_t which, Findings* out) const {
  const Table& tab = T(t);
  const SchemaTag& tag = *MemoryTags(t)[which];
  const std::string what = "order check: " + tab.file_name() + " by " + tag.name;
  constexpr int kMostLines = 20;  // fault lines per order; the rest are counted
  int lines = 0;
  uint64_t more = 0, entries = 0;
  auto fault = [&](std::string s) {
    if (lines < kMostLines) {
      out->Fault(what + ": " + s);
      ++lines;
    } else {
      ++more;
    }
  };
  bool have_prev = false;
  OrderEntry prev;
  auto verify = [&](const OrderEntry& e) {
    if (have_prev && !(prev < e)) {
      fault("the entry of record " + Num(e.recno) + " (" + KeyText(t, tag, e) +
            ") does not follow the one of record " + Num(prev.recno) + " (" + KeyText(t, tag, prev) + ")");
    }
    have_prev = true;
    prev = e;
    if (!Live(t, tab, e.recno)) {
      fault("the store lists record " + Num(e.recno) + " (" + KeyText(t, tag, e) +
            "), which is not a live record");
      return;
    }
    const OrderEntry want = KeyOf(t, tab, tag, e.recno);
    if (want.k1 != e.k1 || want.k2 != e.k2) {
      fault("the store files record " + Num(e.recno) + " under " + KeyText(t, tag, e) +
            ", the record holds " + KeyText(t, tag, want));
    }
  };
  // The records an order lists are scattered over the table: the bytes each is read at (its deleted mark
  // and its key fields) are asked into the cache a few entries before they are read, so that the misses
  // overlap.
  uint32_t at[3] = {0, spots_[Slot(t)][static_cast<size_t>(tag.field1)].offset, 0};
  at[2] = tag.field2 >= 0 ? spots_[Slot(t)][static_cast<size_t>(tag.field2)].offset : at[1];
  const bool columns = t == TableId::kIndividuals && columns_;  // read from the columns, not the records
  constexpr size_t kAhead = 16;
  OrderEntry pending[kAhead];
  db_.ForEachOrderEntry(t, which, [&](const OrderEntry& e) {
    if (!columns && e.recno >= 1 && e.recno <= tab.record_count()) Prefetch(tab.Record(e.recno).data(), at);
    if (entries >= kAhead) verify(pending[entries % kAhead]);
    pending[entries % kAhead] = e;
    ++entries;
  });
  for (uint64_t i = entries > kAhead ? entries - kAhead : 0; i < entries; ++i) verify(pending[i % kAhead]);
  if (entries != live_[Slot(t)]) {
    fault("the store lists " + Num(entries) + " records, the table holds " + Num(live_[Slot(t)]) +
          " live ones");
  }
  if (more > 0) out->Fault(what + ": and " + Num(more) + " more faults");
  return lines == 0;
}

// Compares the list the store gives for each identifier (`lookup`, e.g. the children of a father) with the
// records the order `which` of t files under that identifier, in one pass over the order. What it finds
// counts only where the order itself is found sound.
template <typename Lookup>
void Checker::CheckLists(TableId t, size_t which, const char* what, Lookup lookup, Findings* out) const {
  constexpr int kMostLines = 20;
  int lines = 0;
  uint64_t more = 0;
  bool have = false;
  int64_t id = 0;
  std::vector<RecNo> run;
  auto finish = [&] {
    if (!have || id == 0) return;  // 0 names nobody: no list is kept for it
    std::vector<RecNo> store = lookup(id);
    if (store == run) return;
    if (lines++ < kMostLines) {
      out->Fault("order check: " + std::string(what) + Num(id) + ": the store finds records " + List(store) +
                 ", the records hold " + List(run));
    } else {
      ++more;
    }
  };
  db_.ForEachOrderEntry(t, which, [&](const OrderEntry& e) {
    const int64_t k = OrderKeyToSigned(e.k1);
    if (!have || k != id) {
      finish();
      have = true;
      id = k;
      run.clear();
    }
    run.push_back(e.recno);
  });
  finish();
  if (more > 0) out->Fault("order check: " + std::string(what) + "...: and " + Num(more) + " more faults");
}

void Checker::StartListChecks(TaskGroup& workers, Findings* lists) {
  // The lists of children and marriages by identifier have maps of their own beside the orders.
  Start(workers, [this, lists] {
    CheckLists(
        TableId::kIndividuals, 1, "children of father ",
        [this](int64_t id) { return db_.ChildRecordsOfFather(id); }, &lists[0]);
  });
  Start(workers, [this, lists] {
    CheckLists(
        TableId::kIndividuals, 2, "children of mother ",
        [this](int64_t id) { return db_.ChildRecordsOfMother(id); }, &lists[1]);
  });
  Start(workers, [this, lists] {
    CheckLists(
        TableId::kMarriages, 0, "marriages of groom ",
        [this](int64_t id) { return db_.MarriageRecordsAsGroom(id); }, &lists[2]);
  });
  Start(workers, [this, lists] {
    CheckLists(
        TableId::kMarriages, 1, "marriages of bride ",
        [this](int64_t id) { return db_.MarriageRecordsAsBride(id); }, &lists[3]);
  });
}

}  // namespace wrenlow::tool::internal
