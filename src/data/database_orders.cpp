// The in-memory orders of the tables: their keys, their upkeep on every write, and building them at open.
#include "data/database_impl.h"

namespace wrenlow {

OrderEntry Database::Impl::KeyOf(TableId t, size_t which, RecNo r) const {
  return KeyFor(*MemoryTags(t)[which], t, r);
}

OrderEntry Database::Impl::KeyFor(const SchemaTag& tag, TableId t, RecNo r) const {
  switch (tag.kind) {
    case KeyKind::kNumber:
      return {S(Int(t, r, tag.field1)), 0, r};
    case KeyKind::kUnsigned:
      return {T(t).Unsigned(r, F(t, tag.field1)), 0, r};
    case KeyKind::kStrStr:
      return {S(Int(t, r, tag.field1)), S(Int(t, r, tag.field2)), r};
    case KeyKind::kStrText:
      return {S(Int(t, r, tag.field1)), TextKey(T(t).Raw(r, F(t, tag.field2))), r};
    case KeyKind::kUpperText2:
      break;  // not kept in memory
  }
  return {};
}

Database::Impl::Entries Database::Impl::EntriesOf(TableId t, RecNo r) {
  Entries e;
  if (!Live(t, r)) return e;
  std::vector<KeyOrder*> orders = OrdersOf(t);
  for (size_t i = 0; i < orders.size(); ++i) e.push_back({orders[i], KeyOf(t, i, r)});
  return e;
}

void Database::Impl::Apply(const Entries& e, bool insert) {
  for (const auto& [order, entry] : e) {
    if (insert) {
      order->Insert(entry);
    } else {
      order->Erase(entry);
    }
  }
}

void Database::Impl::Reindex(TableId t, const Entries& old, const Entries& now) {
  ++changes[Slot(t)];
  Apply(old, false);
  Apply(now, true);
  // The lists of the numbers the record left and joined (once when it stayed with the same number).
  for (size_t i = 0; i < std::max(old.size(), now.size()); ++i) {
    const auto& [order, entry] = i < now.size() ? now[i] : old[i];
    ListIndex* lists = ListsOf(order);
    if (!lists) continue;
    if (i < old.size() && i < now.size() && old[i].second.k1 != entry.k1)
      lists->Refresh(*order, OrderKeyToSigned(old[i].second.k1));
    lists->Refresh(*order, OrderKeyToSigned(entry.k1));
  }
  if (t != TableId::kIndividuals) return;
  for (const Entries* e : {&old, &now}) {
    if (!e->empty()) ind_by_id.Refresh(ind_id, OrderKeyToSigned(e->front().second.k1));
  }
}

void Database::Impl::BuildListsOf(TableId t) {
  TaskGroup workers;
  for (KeyOrder* order : OrdersOf(t)) {
    ListIndex* lists = ListsOf(order);
    if (!lists) continue;
    if (order->size() >= 20000) {
      workers.Run([lists, order] { lists->Build(*order); });
    } else {
      lists->Build(*order);
    }
  }
  workers.Wait();
}

void Database::Impl::BuildOrdersOf(TableId t, const TagNumbers* read) {
  BindSpots(t);
  std::vector<KeyOrder*> orders = OrdersOf(t);
  const Table& tab = T(t);
  const RecNo n = tab.record_count();
  TagNumbers own;
  if (!read) {
    own.Build(SchemaOf(t), tab, maps[Slot(t)]);
    read = &own;
  }
  const TagNumbers& columns = *read;
  // The entries of one order for records [from, to], from the columns, sorted (typical tables are
  // appended in key order, so the sort is mostly skipped).
  auto gather = [this, t, &tab, &columns](size_t which, RecNo from, RecNo to, std::vector<OrderEntry>* out) {
    const SchemaTag& tag = *MemoryTags(t)[which];
    out->reserve(to - from + 1);
    for (RecNo r = from; r <= to; ++r) {
      if (tab.IsDeleted(r)) continue;
      switch (tag.kind) {
        case KeyKind::kNumber:
        case KeyKind::kUnsigned:
          out->push_back({columns.At(tag.field1, r), 0, r});
          break;
        case KeyKind::kStrStr:
          out->push_back({columns.At(tag.field1, r), columns.At(tag.field2, r), r});
          break;
        case KeyKind::kStrText:
          out->push_back({columns.At(tag.field1, r), TextKey(tab.Raw(r, F(t, tag.field2))), r});
          break;
        case KeyKind::kUpperText2:
          break;  // not kept in memory
      }
    }
    if (!std::is_sorted(out->begin(), out->end())) std::sort(out->begin(), out->end());
  };
  const RecNo runs = n < 20000 ? 1 : 4;
  std::vector<std::vector<std::vector<OrderEntry>>> parts(orders.size(),
                                                          std::vector<std::vector<OrderEntry>>(runs));
  {
    TaskGroup workers;
    for (size_t i = 0; i < orders.size(); ++i) {
      for (RecNo run = 0; run < runs; ++run) {
        const RecNo from = static_cast<RecNo>(static_cast<uint64_t>(n) * run / runs) + 1;
        const RecNo to = static_cast<RecNo>(static_cast<uint64_t>(n) * (run + 1) / runs);
        std::vector<OrderEntry>* out = &parts[i][run];
        if (runs == 1) {
          gather(i, from, to, out);
        } else {
          workers.Run([&gather, i, from, to, out] { gather(i, from, to, out); });
        }
      }
    }
    workers.Wait();
  }
  {
    TaskGroup workers;
    for (size_t i = 0; i < orders.size(); ++i) {
      if (runs == 1) {
        orders[i]->BuildFromRuns(&parts[i]);
      } else {
        workers.Run([&parts, &orders, i] { orders[i]->BuildFromRuns(&parts[i]); });
      }
    }
    workers.Wait();
  }
  if (t == TableId::kIndividuals) ind_by_id.Build(ind_id);
  BuildListsOf(t);
}

// The orders stand in the order of MemoryTags(t): the n-th is kept by the n-th in-memory tag's key.
std::vector<KeyOrder*> Database::Impl::OrdersOf(TableId t) {
  switch (t) {
    case TableId::kIndividuals:
      return {&ind_id, &ind_father, &ind_mother};
    case TableId::kAhnentafel:
      return {&ahn_num, &ahn_id};
    case TableId::kMarriages:
      return {&mar_groom, &mar_bride};
    case TableId::kCensus:
      return {&cen_fam};
    case TableId::kFamGroups:
      return {&fam_fam, &fam_id};
    case TableId::kNotes:
      return {&notes_fam};
    case TableId::kUserPrefs:
      return {};
  }
  return {};
}

}  // namespace wrenlow
