// The references between the tables: every person an identifier, parent, partner or group member names
// is a live person held once, nobody is their own ancestor, each number and group membership is held
// once, and the census returns and notes belong to groups with members.
#include <limits>

#include "tool/checker.h"

namespace wrenlow::tool::internal {

// The persons by identifier (persons_), from the columns the first pass took; an identifier below 1 or
// held twice is a fault, and so is a count or highest identifier the store holds otherwise.
void Checker::IndexPersons(Findings* out) {
  const Table& t = T(TableId::kIndividuals);
  const RecNo n = t.record_count();
  const Column<int64_t>& ids = cols_.id;
  const Column<uint8_t>& marks = cols_.marks;
  int64_t highest = 0;
  for (RecNo r = 1; r <= n; ++r) {
    if (!marks[r - 1]) continue;
    const int64_t id = ids[r - 1];
    highest = std::max(highest, id);
    if (id <= 0) out->Fault(PersonRef(r) + ": the identifier must be 1 or more");
    if (RecNo first = persons_.Add(id, r, marks[r - 1] & 2); first != 0) {
      out->Fault("identifier " + Num(id) + " is held by two persons: records " + Num(first) + " and " +
                 Num(r));
    }
  }
  persons_.Finish([&](int64_t id, RecNo first, RecNo r) {
    out->Fault("identifier " + Num(id) + " is held by two persons: records " + Num(first) + " and " + Num(r));
  });
  const uint32_t live = live_[Slot(TableId::kIndividuals)];
  if (db_.PersonCount() != live) {
    out->Fault("order check: the store counts " + Num(static_cast<uint64_t>(db_.PersonCount())) +
               " persons, the records hold " + Num(static_cast<uint64_t>(live)));
  }
  if (db_.HighestPersonId() != highest) {
    out->Fault("order check: the store's highest identifier is " + Num(db_.HighestPersonId()) +
               ", the records hold " + Num(highest));
  }
}

// Also gives each live person's parents' records, two a person (father, mother; 0 for none), for the
// ancestry walk.
void Checker::CheckParents(Findings* out, std::vector<RecNo>* parent_records) const {
  // The lookup by identifier has a direct map of its own beside the order.
  persons_.ForEach([&](int64_t id, RecNo r) {
    if (RecNo found = db_.PersonRecord(id); found != r) {
      out->Fault("order check: person " + Num(id) + ": the store finds records " + List({found}) +
                 ", the records hold " + List({r}));
    }
  });
  // Parents: each names a live person.
  const Table& t = T(TableId::kIndividuals);
  parent_records->assign(2 * static_cast<size_t>(t.record_count()), 0);
  RecNo* parents_of = parent_records->data();
  InParts(t.record_count(), out, [&](RecNo from, RecNo to, Findings* part) {
    for (RecNo r = from; r <= to; ++r) {
      if (!(cols_.marks[r - 1] & 1)) continue;
      const int64_t f = cols_.father[r - 1], m = cols_.mother[r - 1];
      if (f != 0) {
        const PersonIndex::Ref p = persons_.Find(f);
        parents_of[2 * (r - 1)] = p.recno;
        if (!p.recno)
          part->Fault(PersonRef(r) + ": the father " + Num(f) + " (F_NUM) names no live person");
        else if (!p.male)
          part->tally.Add("a father (F_NUM) whose SEX is not \"M\"", [&] { return PersonRef(r); });
      }
      if (m != 0) {
        const PersonIndex::Ref p = persons_.Find(m);
        parents_of[2 * (r - 1) + 1] = p.recno;
        if (!p.recno)
          part->Fault(PersonRef(r) + ": the mother " + Num(m) + " (M_NUM) names no live person");
        else if (p.male)
          part->tally.Add("a mother (M_NUM) whose SEX is \"M\"", [&] { return PersonRef(r); });
      }
    }
  });
}

// Nobody is their own ancestor: following F_NUM and M_NUM up from anyone ends, and never comes back to
// a person already on the way. A depth-first walk over the parent links, each person visited once.
void Checker::CheckAncestry(const std::vector<RecNo>& parent_records, Findings* out) const {
  const RecNo n = T(TableId::kIndividuals).record_count();
  enum : uint8_t { kNotSeen, kOnPath, kDone };
  std::vector<uint8_t> state(static_cast<size_t>(n) + 1, kNotSeen);
  struct Step {
    RecNo r;
    uint8_t next;  // 0: the father is next, 1: the mother, 2: both followed
  };
  std::vector<Step> path;
  constexpr int kMostLines = 20;
  int lines = 0, more = 0;
  auto parent = [&parent_records](RecNo r, int which) { return parent_records[2 * (r - 1) + which]; };
  for (RecNo start = 1; start <= n; ++start) {
    if (state[start] != kNotSeen) continue;
    // Most people lead nowhere new: no parents, or parents already walked.
    const RecNo f = parent(start, 0), m = parent(start, 1);
    if ((f == 0 || state[f] == kDone) && (m == 0 || state[m] == kDone)) {
      state[start] = kDone;
      continue;
    }
    state[start] = kOnPath;
    path.push_back({start, 0});
    while (!path.empty()) {
      const RecNo r = path.back().r;
      const int which = path.back().next;
      if (which == 2) {
        state[r] = kDone;
        path.pop_back();
        continue;
      }
      ++path.back().next;
      const RecNo p = parent(r, which);
      if (p == 0 || state[p] == kDone) continue;
      if (state[p] == kNotSeen) {
        state[p] = kOnPath;
        path.push_back({p, 0});
        continue;
      }
      // p is on the path: the path from p down to r, then p again, is a loop.
      if (lines == kMostLines) {
        ++more;
        continue;
      }
      ++lines;
      size_t from = path.size();
      while (from > 0 && path[from - 1].r != p) --from;
      std::string loop;
      for (size_t i = from - 1; i < path.size(); ++i) loop += Num(cols_.id[path[i].r - 1]) + " -> ";
      loop += Num(cols_.id[p - 1]);
      out->Fault(PersonRef(p) + " is their own ancestor: following F_NUM and M_NUM, " + loop);
    }
  }
  if (more > 0) out->Fault("and " + Num(more) + " more persons who are their own ancestors");
}

void Checker::CheckNumbers(Findings* out) const {
  const Table& t = T(TableId::kAhnentafel);
  const Table& persons = T(TableId::kIndividuals);
  bool root = false;
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (t.IsDeleted(r)) continue;
    const int64_t id = Number(t, r, a_id_);
    const uint64_t n = t.Unsigned(r, a_n_.index);
    root = root || n == 1;
    if (n == 0) out->Fault("ahnentafel.dbf record " + Num(r) + ": the number must be 1 or more");
    const PersonIndex::Ref p = persons_.Find(id);
    if (!p.recno) {
      out->Fault("ahnentafel.dbf record " + Num(r) + ": number " + Num(n) + " is held by identifier " +
                 Num(id) + ", which names no live person");
    } else if (!persons.Logical(p.recno, i_aflag_.index)) {
      out->tally.Add("a person holding a number without the direct-line flag",
                     [&] { return PersonRef(p.recno); });
    }
  }
  if (!root) out->notes.push_back("nobody holds number 1 (the root person)");
}

void Checker::NumbersHeldTwice(bool sound, Findings* out) const {
  const Table& t = T(TableId::kAhnentafel);
  ForEachRepeat(TableId::kAhnentafel, 0, sound, [&](const OrderEntry& first, const OrderEntry& e) {
    const uint64_t n = e.k1;
    const int64_t first_id = Number(t, first.recno, a_id_), id = Number(t, e.recno, a_id_);
    if (first_id == id) {
      out->Fault("ahnentafel.dbf record " + Num(e.recno) + ": number " + Num(n) +
                 " is stored twice for identifier " + Num(id) + " (also record " + Num(first.recno) + ")");
    } else {
      out->Fault("number " + Num(n) + " is held by two persons: identifiers " + Num(first_id) + " and " +
                 Num(id) + " (ahnentafel.dbf records " + Num(first.recno) + " and " + Num(e.recno) + ")");
    }
  });
}

void Checker::CheckMarriages(Findings* out) const {
  const Table& t = T(TableId::kMarriages);
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (t.IsDeleted(r)) continue;
    const int64_t g = Number(t, r, m_g_), b = Number(t, r, m_b_);
    if (g != 0) {
      const PersonIndex::Ref p = persons_.Find(g);
      if (!p.recno)
        out->Fault("marriages.dbf record " + Num(r) + ": the groom " + Num(g) +
                   " (G_NUM) names no live person");
      else if (!p.male)
        out->tally.Add("a groom (G_NUM) whose SEX is not \"M\"",
                       [&] { return "marriages.dbf record " + Num(r); });
    }
    if (b != 0) {
      const PersonIndex::Ref p = persons_.Find(b);
      if (!p.recno)
        out->Fault("marriages.dbf record " + Num(r) + ": the bride " + Num(b) +
                   " (B_NUM) names no live person");
      else if (p.male)
        out->tally.Add("a bride (B_NUM) whose SEX is \"M\"",
                       [&] { return "marriages.dbf record " + Num(r); });
    }
  }
}

void Checker::CheckGroups(Findings* out) const {
  const Table& t = T(TableId::kFamGroups);
  int64_t highest = 0;
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (t.IsDeleted(r)) continue;
    const int64_t fam = Number(t, r, g_fam_), id = Number(t, r, g_id_);
    highest = std::max(highest, fam);
    if (fam <= 0) out->Fault("famgroups.dbf record " + Num(r) + ": the group number must be 1 or more");
    if (!persons_.Find(id).recno) {
      out->Fault("famgroups.dbf record " + Num(r) + ": group " + Num(fam) + " names identifier " + Num(id) +
                 ", no live person");
    }
  }
  if (db_.HighestFamNum() != highest) {
    out->Fault("order check: the store's highest group is " + Num(db_.HighestFamNum()) +
               ", the records hold " + Num(highest));
  }
}

// The two parents of a numbered person (numbers 2n and 2n + 1) are made one family group. One of them
// alone in a group of their own that holds no census return and no notes, while the other is in another
// group, is what is left when a group lost a member: a group of one is made only with its first return
// or notes. Read through the store's orders as it holds them, beside the order checks, and kept only
// where those find the orders sound.
void Checker::CheckCoupleGroups(Findings* out) const {
  const Table& t = T(TableId::kAhnentafel);
  std::vector<std::pair<uint64_t, int64_t>> held;  // (number, identifier), ascending
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (!t.IsDeleted(r)) held.emplace_back(t.Unsigned(r, a_n_.index), Number(t, r, a_id_));
  }
  std::sort(held.begin(), held.end());
  auto holder = [&held](uint64_t n) -> int64_t {
    auto it = std::lower_bound(held.begin(), held.end(),
                               std::pair<uint64_t, int64_t>{n, std::numeric_limits<int64_t>::min()});
    return it != held.end() && it->first == n ? it->second : 0;
  };
  auto left_half = [this](int64_t fam) {
    return db_.FamilyMembers(fam).size() == 1 && db_.CensusOf(fam).empty() && !db_.NotesOf(fam).found();
  };
  for (const auto& [n, mother] : held) {
    if (n < 3 || n % 2 == 0) continue;
    const int64_t father = holder(n - 1);
    if (father == 0 || father == mother) continue;
    const int64_t father_fam = db_.FamilyOf(father), mother_fam = db_.FamilyOf(mother);
    if (father_fam == 0 || mother_fam == 0 || father_fam == mother_fam) continue;
    auto say = [&](int64_t alone, uint64_t alone_n, int64_t fam, int64_t other, uint64_t other_n,
                   int64_t other_fam) {
      out->Fault("family group " + Num(fam) + " is left half: identifier " + Num(alone) + " (number " +
                 Num(alone_n) + ") is its only member and it holds no census return or notes, while " +
                 "identifier " + Num(other) + " (number " + Num(other_n) + ") is in group " + Num(other_fam));
    };
    if (left_half(mother_fam)) say(mother, n, mother_fam, father, n - 1, father_fam);
    if (left_half(father_fam)) say(father, n - 1, father_fam, mother, n, mother_fam);
  }
}

void Checker::MembersInTwoGroups(bool sound, Findings* out) const {
  const Table& t = T(TableId::kFamGroups);
  ForEachRepeat(TableId::kFamGroups, 1, sound, [&](const OrderEntry& first, const OrderEntry& e) {
    out->Fault("identifier " + Num(OrderKeyToSigned(e.k1)) + " is in two family groups: " +
               Num(Number(t, first.recno, g_fam_)) + " and " + Num(Number(t, e.recno, g_fam_)) +
               " (famgroups.dbf records " + Num(first.recno) + " and " + Num(e.recno) + ")");
  });
}

// The groups that have members, ascending, for the census returns and notes.
void Checker::GroupsWithMembers(bool sound) {
  InKeyOrder(TableId::kFamGroups, 0, sound, [&](const OrderEntry& e) {
    const int64_t fam = OrderKeyToSigned(e.k1);
    if (groups_.empty() || groups_.back() != fam) groups_.push_back(fam);
  });
}

void Checker::CheckCensus(Findings* out) const {
  const Table& t = T(TableId::kCensus);
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (t.IsDeleted(r)) continue;
    if (!HasMembers(Number(t, r, c_fam_))) {
      out->tally.Add("a census return of a group with no members",
                     [&] { return "census.dbf record " + Num(r); });
    }
  }
}

void Checker::CheckNotes(Findings* out) const {
  const Table& t = T(TableId::kNotes);
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (t.IsDeleted(r)) continue;
    if (!HasMembers(Number(t, r, n_fam_)))
      out->tally.Add("notes of a group with no members", [&] { return "notes.dbf record " + Num(r); });
  }
}

void Checker::NotesRowsHeldTwice(bool sound, Findings* out) const {
  ForEachRepeat(TableId::kNotes, 0, sound, [&](const OrderEntry& first, const OrderEntry& e) {
    out->Fault("group " + Num(OrderKeyToSigned(e.k1)) + " has two notes rows: notes.dbf records " +
               Num(first.recno) + " and " + Num(e.recno));
  });
}

}  // namespace wrenlow::tool::internal
