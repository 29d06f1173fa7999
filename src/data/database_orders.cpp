// The in-memory orders of the tables: their keys, their upkeep on every write, and building them at open.
#include "data/database_impl.h"
#include "data/index/order_builder.h"

namespace wrenlow {
namespace {

// From this many records a table's orders are built side by side.
constexpr RecNo kParallelRecords = 20000;

}  // namespace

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
  // The name orders follow a change they were current before; the record is the one the entries name (a
  // record with neither was not live before and is not now, and has no names in the orders).
  const bool keep_names = t == TableId::kIndividuals && names_made && names_at == changes[Slot(t)];
  ++changes[Slot(t)];
  if (keep_names) {
    if (!now.empty() || !old.empty())
      SetNames(now.empty() ? old.front().second.recno : now.front().second.recno);
    names_at = changes[Slot(t)];
  }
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

void Database::Impl::SetNames(RecNo r) {
  const TableId t = TableId::kIndividuals;
  names.Set(r, Live(t, r), T(t).Raw(r, F(t, ind::L_NAME)), T(t).Raw(r, F(t, ind::F_NAME)),
            T(t).Integer(r, F(t, ind::ID_NUM)));
}

const PersonNames& Database::NameOrders() const {
  Impl& im = *impl_;
  const TableId t = TableId::kIndividuals;
  if (im.names_made && im.names_at == im.changes[Slot(t)]) return im.names;
  const Table& tab = im.T(t);
  const int last = im.F(t, ind::L_NAME), first = im.F(t, ind::F_NAME), id = im.F(t, ind::ID_NUM);
  im.names.Build(tab.record_count(),
                 [&tab, last, first, id](RecNo r, std::string_view* l, std::string_view* f, int64_t* n) {
                   if (tab.IsDeleted(r)) return false;
                   *l = tab.Raw(r, last);
                   *f = tab.Raw(r, first);
                   *n = tab.Integer(r, id);
                   return true;
                 });
  im.names_made = true;
  im.names_at = im.changes[Slot(t)];
  return im.names;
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
  // The orders of a large table are built side by side, each from the columns (typical tables are
  // appended in key order, so most are taken as they stand).
  const bool large = n >= kParallelRecords;
  auto build = [this, t, n, &tab, &columns, &orders](size_t which) {
    const SchemaTag& tag = *MemoryTags(t)[which];
    OrderColumns in;
    in.k1 = columns.Column(tag.field1);
    in.deleted = columns.Deleted();
    in.count = n;
    std::vector<uint64_t> texts;
    switch (tag.kind) {
      case KeyKind::kNumber:
      case KeyKind::kUnsigned:
        break;
      case KeyKind::kStrStr:
        in.k2 = columns.Column(tag.field2);
        break;
      case KeyKind::kStrText: {
        texts.resize(n);
        const int field = F(t, tag.field2);
        for (RecNo r = 1; r <= n; ++r) texts[r - 1] = TextKey(tab.Raw(r, field));
        in.k2 = texts.data();
        break;
      }
      case KeyKind::kUpperText2:
        return;  // not kept in memory
    }
    BuildOrderFromColumns(in, orders[which], n >= kParallelRecords ? 2 : 1);
  };
  {
    TaskGroup workers;
    for (size_t i = 0; i < orders.size(); ++i) {
      if (large && i + 1 < orders.size()) {
        workers.Run([&build, i] { build(i); });
      } else {
        build(i);
      }
    }
    workers.Wait();
  }
  if (t == TableId::kIndividuals) {
    ind_by_id.Build(ind_id);
    names_made = false;  // made again from these records when next asked for
  }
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
