// Opening and creating a family tree, checking and writing its .cdx files, and closing it.
#include "data/database_impl.h"
#include "data/repair_log.h"
#include "data/util/clock.h"

namespace wrenlow {

Database::Impl::FileNames Database::Impl::NamesIn(const std::map<std::string, std::string>& files,
                                                  const std::string& base) {
  FileNames n;
  auto find = [&files](const std::string& lower, std::string* out) {
    auto it = files.find(lower);
    if (it == files.end()) {
      *out = lower;
      return false;
    }
    *out = it->second;
    return true;
  };
  find(base + ".dbf", &n.dbf);
  n.has_fpt = find(base + ".fpt", &n.fpt);
  n.has_cdx = find(base + ".cdx", &n.cdx);
  return n;
}

Status Database::Impl::ListFiles(FileSystem* fs, const std::filesystem::path& dir,
                                 const std::map<std::string, std::string>& pending,
                                 std::map<std::string, std::string>* out) {
  std::vector<std::string> names;
  WRENLOW_RETURN_IF_ERROR(fs->List(dir, &names));
  std::erase_if(names, [](const std::string& n) {
    return EndsWith(n, durable::kNewSuffix) || EndsWith(n, durable::kMarkerSuffix);
  });
  *out = NamesByFoldedCase(std::move(names));
  for (const auto& [final_name, tmp] : pending) {
    if (tmp.empty()) {
      out->erase(final_name);
    } else {
      (*out)[final_name] = tmp;
    }
  }
  return Status::OK();
}

Status Database::Impl::CreateNewTree(std::vector<std::string>* notes) {
  durable::FileSwitch sw;
  std::vector<std::filesystem::path> written;
  auto cleanup = [&]() { durable::DiscardNewFiles(fs, written); };
  std::string suffix(durable::kNewSuffix);
  const auto now = clock->Now();  // one date for the seven new tables
  for (TableId t : kAllTables) {
    const TableSchema& s = SchemaOf(t);
    std::string dbf, fpt;
    Table::NewTableBytes(NewTableFields(s), now, &dbf, &fpt);
    std::string base = s.base;
    std::vector<std::pair<std::string, std::string*>> files = {{base + ".dbf", &dbf}};
    if (!fpt.empty()) files.push_back({base + ".fpt", &fpt});
    for (const auto& [name, bytes] : files) {
      written.push_back(folder / (name + suffix));
      Status st = durable::WriteNewFile(fs, written.back(), *bytes);
      if (!st.ok()) {
        cleanup();
        return st;
      }
      sw.renames.push_back({name + suffix, name});
    }
  }
  // The first rows go into the new files before they are switched in, so a tree never lacks them.
  Status st;
  for (TableId t : {TableId::kIndividuals, TableId::kAhnentafel, TableId::kUserPrefs}) {
    const TableSchema& s = SchemaOf(t);
    Table::Paths p;
    p.dbf = folder / (std::string(s.base) + ".dbf" + suffix);
    if (s.has_memo()) p.fpt = folder / (std::string(s.base) + ".fpt" + suffix);
    p.cdx = folder / (std::string(s.base) + ".cdx");
    st = Table::Open(fs, p, Table::Mode::kReadWrite, &tables[Slot(t)]);
    if (st.ok()) T(t).set_clock(clock);
    if (st.ok()) st = BindFields(s, T(t), &maps[Slot(t)]);
    if (!st.ok()) break;
    std::string rec = T(t).BlankRecord();
    if (t == TableId::kIndividuals) {
      Person root = Person::Blank();
      root.id_num = 1;
      root.a_flag = true;
      st = EncodePerson(root, &rec);
    } else if (t == TableId::kAhnentafel) {
      st = EncodeAhnen(1, 1, &rec);
    } else {
      st = EncodePrefs(Prefs(), &rec);
    }
    if (st.ok()) st = T(t).Append(rec, nullptr);
    tables[Slot(t)].reset();
    if (!st.ok()) break;
  }
  if (st.ok()) st = durable::SwitchFiles(fs, folder, "newtree", sw);
  if (!st.ok()) {
    cleanup();
    return st;
  }
  if (notes) notes->push_back(folder.string() + ": a new family tree was created");
  return Status::OK();
}

Status Database::Impl::FindTables(bool create, std::map<std::string, std::string>* pending,
                                  std::vector<journal::FileWrites>* overlay, Table::Paths paths[8],
                                  OpenReport* report) {
  const bool ro = mode == Mode::kReadOnly;
  std::map<std::string, std::string> files;
  WRENLOW_RETURN_IF_ERROR(durable::RecoverFileSets(fs, folder, ro, pending, &report->notes));
  // A change set's journal is finished (or, read-only, laid over the files in memory) before any table is
  // read.
  WRENLOW_RETURN_IF_ERROR(journal::Recover(fs, folder, ro, overlay, &report->notes));
  WRENLOW_RETURN_IF_ERROR(ListFiles(fs, folder, *pending, &files));
  std::vector<std::string> missing;
  for (TableId t : kAllTables) {
    if (!files.count(std::string(TableBaseName(t)) + ".dbf"))
      missing.push_back(std::string(TableBaseName(t)) + ".dbf");
  }
  if (missing.size() == 7) {
    if (!create) return Status::NotFound(folder.string() + ": the folder holds no family tree");
    WRENLOW_RETURN_IF_ERROR(CreateNewTree(&report->notes));
    report->created = true;
    WRENLOW_RETURN_IF_ERROR(ListFiles(fs, folder, *pending, &files));
    missing.clear();
  }
  if (!missing.empty()) {
    std::string list;
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    return Status::NotFound(list + (missing.size() == 1 ? " is" : " are") +
                            " missing: the folder holds only some of the family tree's tables");
  }
  for (TableId t : kAllTables) {
    FileNames n = NamesIn(files, TableBaseName(t));
    Table::Paths& p = paths[Slot(t)];
    p.dbf = folder / n.dbf;
    if (n.has_fpt) p.fpt = folder / n.fpt;
    p.cdx = folder / n.cdx;
  }
  return Status::OK();
}

Status Database::Impl::LoadTable(FileSystem* fs, const Table::Paths& p, bool read_only,
                                 const std::vector<journal::FileWrites>& overlay,
                                 std::unique_ptr<Table>* out) {
  const std::string dbf_name = p.dbf.filename().string();
  const std::string fpt_name = p.fpt.empty() ? std::string() : p.fpt.filename().string();
  if (!overlay.empty() &&
      (journal::Names(overlay, dbf_name) || (!fpt_name.empty() && journal::Names(overlay, fpt_name)))) {
    std::string dbf, fpt;
    WRENLOW_RETURN_IF_ERROR(fs->ReadAll(p.dbf, &dbf));
    if (!p.fpt.empty()) WRENLOW_RETURN_IF_ERROR(fs->ReadAll(p.fpt, &fpt));
    journal::Overlay(overlay, dbf_name, &dbf);
    if (!fpt_name.empty()) journal::Overlay(overlay, fpt_name, &fpt);
    return Table::FromFileBytes(fs, p, dbf, fpt, out);
  }
  return Table::Open(fs, p, read_only ? Table::Mode::kReadOnly : Table::Mode::kReadWrite, out, nullptr,
                     /*defer_repairs=*/true);
}

Status Database::OpenTable(const std::filesystem::path& folder, TableId t, std::unique_ptr<Table>* out,
                           FileSystem* fs) {
  if (!fs) fs = FileSystem::Default();
  if (!fs->Exists(folder)) return Status::NotFound(folder.string() + ": no such folder");
  Impl im;
  im.fs = fs;
  im.folder = folder;
  im.mode = Mode::kReadOnly;
  std::map<std::string, std::string> pending;
  std::vector<journal::FileWrites> overlay;
  Table::Paths paths[8];
  OpenReport report;
  WRENLOW_RETURN_IF_ERROR(im.FindTables(false, &pending, &overlay, paths, &report));
  std::unique_ptr<Table> tab;
  WRENLOW_RETURN_IF_ERROR(Impl::LoadTable(fs, paths[Slot(t)], true, overlay, &tab));
  std::vector<int> map;
  WRENLOW_RETURN_IF_ERROR(BindFields(SchemaOf(t), *tab, &map));
  // A read-only load leaves a torn tail alone; its repairs are only noted, and the table reads as repaired.
  std::vector<std::string> notes;
  WRENLOW_RETURN_IF_ERROR(tab->FinishRepairs(&notes));
  *out = std::move(tab);
  return Status::OK();
}

Status Database::Impl::LoadTables(OpenReport* report, bool check_indexes) {
  // A .cdx still being written in the background would land after the files are read again; none stays
  // open to be changed in place.
  (void)SettleIndexWrites();
  DropCdxFiles();
  // Recovery below finishes the journals (their sets' files synced) and removes the journal file; a new
  // one is made by the next change set.
  ForgetJournals();
  for (auto& sp : spots) sp.clear();  // the tables are about to be replaced
  for (StampEntry& e : on_stamp) e = StampEntry();
  for (auto& pages : stamped_cdx_pages) pages.clear();
  // Without the check, the .cdx files on disk are the ones the store has just written (a pack): their
  // names stay. With it, each table's name comes from what this load finds or writes.
  std::shared_ptr<CdxNamed> written_before[8];
  for (TableId t : kAllTables) written_before[Slot(t)] = std::move(cdx_named[Slot(t)]);
  const bool ro = mode == Mode::kReadOnly;
  std::map<std::string, std::string> pending;
  std::vector<journal::FileWrites> overlay;
  Table::Paths paths[8];
  WRENLOW_RETURN_IF_ERROR(FindTables(!ro, &pending, &overlay, paths, report));
  for (TableId t : kAllTables) {
    cdx_status[Slot(t)] = Status::OK();
    DropCdxBytes(t);
    columns[Slot(t)].Clear();
  }
  // Each .cdx is viewed (or read) on a thread of its own while the tables load.
  TaskGroup readers;
  for (TableId t : kAllTables) {
    if (SchemaOf(t).tags.empty() || !check_indexes) continue;
    readers.Run([this, t, &paths, &overlay] {
      const Table::Paths& p = paths[Slot(t)];
      if (!fs->Exists(p.cdx)) {
        cdx_status[Slot(t)] = Status::NotFound("it was missing");
        return;
      }
      const std::string cdx_name = p.cdx.filename().string();
      if (!overlay.empty() && journal::Names(overlay, cdx_name)) {
        // Read-only, a change set's pages are laid over the .cdx as its records are over the .dbf.
        cdx_status[Slot(t)] = fs->ReadAll(p.cdx, &cdx_copies[Slot(t)]);
        journal::Overlay(overlay, cdx_name, &cdx_copies[Slot(t)]);
        cdx_bytes[Slot(t)] = cdx_copies[Slot(t)];
        return;
      }
      cdx_status[Slot(t)] =
          fs->ReadOrMap(p.cdx, &cdx_views[Slot(t)], &cdx_copies[Slot(t)], &cdx_bytes[Slot(t)]);
    });
  }
  // The tables load side by side too; the first failure in table order is the one reported.
  Status loads[8];
  TaskGroup loaders;
  for (TableId t : kAllTables) {
    loaders.Run([this, t, ro, &paths, &loads, &overlay] {
      Status st = LoadTable(fs, paths[Slot(t)], ro, overlay, &tables[Slot(t)]);
      if (st.ok()) st = BindFields(SchemaOf(t), T(t), &maps[Slot(t)]);
      loads[Slot(t)] = st;
    });
  }
  loaders.Wait();
  readers.Wait();
  for (TableId t : kAllTables) WRENLOW_RETURN_IF_ERROR(loads[Slot(t)]);
  if (check_indexes) MatchStamp(paths, overlay, report);
  // A damaged header count can hide saved records: whole records beyond it that the table's .cdx lists
  // with their own keys are counted in again instead of being cut off.
  if (!ro && check_indexes) {
    for (TableId t : kAllTables) CountInIndexedTail(t);
  }
  if (!ro) CountInPrefsRow();
  // Every table is sound: only now are torn tails cut off.
  for (TableId t : kAllTables) {
    T(t).set_clock(clock);
    std::vector<std::string> notes;
    WRENLOW_RETURN_IF_ERROR(T(t).FinishRepairs(&notes));
    if (t == TableId::kUserPrefs && !ro) {
      WRENLOW_RETURN_IF_ERROR(KeepAPrefsRow(&notes));
      WRENLOW_RETURN_IF_ERROR(MendPrefsFields(&notes));
    }
    report->notes.insert(report->notes.end(), notes.begin(), notes.end());
  }
  // The tags' fields are read once; the orders are then built from them while the indexes are checked
  // against them, each table on its own thread when it is large.
  {
    TaskGroup readers;
    for (TableId t : kAllTables) {
      if (T(t).record_count() >= 20000) {
        readers.Run([this, t] { columns[Slot(t)].Build(SchemaOf(t), T(t), maps[Slot(t)]); });
      } else {
        columns[Slot(t)].Build(SchemaOf(t), T(t), maps[Slot(t)]);
      }
    }
  }
  TaskGroup workers;
  for (TableId t : kAllTables) {
    if (T(t).record_count() >= 20000) {
      workers.Run([this, t] { BuildOrdersOf(t, &columns[Slot(t)]); });
    } else {
      BuildOrdersOf(t, &columns[Slot(t)]);
    }
  }
  Status st = check_indexes ? CheckIndexes(&report->notes) : Status::OK();
  workers.Wait();
  for (TableId t : kAllTables) {
    columns[Slot(t)].Clear();
    DropCdxBytes(t);
  }
  // Each .cdx now matches its table: it was found to, rebuilt, or (without the check) just written. A
  // read-only open leaves a stale one alone, but never writes one either.
  if (st.ok()) MarkAllCdxCurrent();
  for (TableId t : kAllTables) {
    on_stamp_changes[Slot(t)] = changes[Slot(t)];
    if (!check_indexes) cdx_named[Slot(t)] = std::move(written_before[Slot(t)]);
    if (!st.ok()) cdx_named[Slot(t)].reset();
    if (cdx_named[Slot(t)]) cdx_named[Slot(t)]->made_at = cdx_written_at[Slot(t)];
  }
  return st;
}

// What the .dbf at `dbf` holds beyond the bytes table `tab` read from it (its header and counted records):
// normally the end-of-file byte. A tail over 1 MiB is refused (an unfinished append, never stamped).
static Status ReadDbfTail(FileSystem* fs, const Table& tab, const std::filesystem::path& dbf,
                          std::string* tail) {
  const uint64_t read = tab.header_bytes().size() + tab.record_bytes().size();
  std::unique_ptr<File> f;
  uint64_t size = 0;
  WRENLOW_RETURN_IF_ERROR(fs->Open(dbf, FileSystem::OpenMode::kRead, &f));
  WRENLOW_RETURN_IF_ERROR(f->Size(&size));
  if (size < read || size - read > (uint64_t{1} << 20)) return Status::Corruption("not the table's bytes");
  tail->assign(static_cast<size_t>(size - read), '\0');
  size_t got = 0;
  WRENLOW_RETURN_IF_ERROR(f->ReadAt(read, tail->size(), tail->data(), &got));
  if (got != tail->size()) return Status::IOError("short read");
  return Status::OK();
}

void Database::Impl::MatchStamp(const Table::Paths* paths, const std::vector<journal::FileWrites>& overlay,
                                OpenReport* report) {
  if (index_check == IndexCheck::kFull) return;
  const std::filesystem::path path = folder / std::string(stamp::kFileName);
  std::string bytes;
  IndexStamp found;
  if (!fs->Exists(path) || !fs->ReadAll(path, &bytes).ok() || !stamp::Decode(bytes, &found)) return;
  bool matched[8] = {};
  TaskGroup hashers;
  for (TableId t : kAllTables) {
    const StampEntry& want = found.entries[Slot(t)];
    if (!want.present || SchemaOf(t).tags.empty() || !cdx_status[Slot(t)].ok() ||
        cdx_bytes[Slot(t)].size() != want.cdx_size) {
      continue;
    }
    // Records that a damaged count hides, and a table read with a change set's journal laid over it, are
    // not what the files' bytes say alone: such a table is checked in full.
    if (T(t).UncountedRecords() != 0) continue;
    if (!overlay.empty() && journal::Names(overlay, paths[Slot(t)].dbf.filename().string())) continue;
    hashers.Run([this, t, &want, &matched, paths] {
      // The table's bytes as read are the file's bytes up to its last counted record.
      const Table& tab = T(t);
      std::string tail;
      if (!ReadDbfTail(fs, tab, paths[Slot(t)].dbf, &tail).ok() ||
          tab.header_bytes().size() + tab.record_bytes().size() + tail.size() != want.dbf_size) {
        return;
      }
      // The .cdx's page hashes are kept: they name it, and let a change in place hash only its pages.
      StampEntry got;
      got.present = true;
      got.dbf_size = want.dbf_size;
      got.cdx_size = cdx_bytes[Slot(t)].size();
      {
        TaskGroup side;
        side.Run([&] { stamped_cdx_pages[Slot(t)] = stamp::CdxPageHashes(cdx_bytes[Slot(t)]); });
        got.dbf_hash = ContentHashOf({tab.header_bytes(), tab.record_bytes(), tail});
      }
      got.cdx_hash = HashOfPieces(stamped_cdx_pages[Slot(t)], got.cdx_size);
      matched[Slot(t)] = got == want;
      if (!matched[Slot(t)]) stamped_cdx_pages[Slot(t)].clear();
    });
  }
  hashers.Wait();
  bool all = true;
  for (TableId t : kAllTables) {
    if (!SchemaOf(t).tags.empty() && !matched[Slot(t)]) all = false;
    if (!matched[Slot(t)]) continue;
    on_stamp[Slot(t)] = found.entries[Slot(t)];
    report->cdx_on_stamp.push_back(paths[Slot(t)].cdx.filename().string());
  }
  report->as_closed = all;
}

Status Database::Impl::WriteStamp(bool* folder_synced) {
  *folder_synced = false;
  IndexStamp s;
  TaskGroup hashers;
  for (TableId t : kAllTables) {
    // A table whose .cdx is not current, or whose .dbf a failed write may have left holding other bytes
    // than its records, gets no entry.
    if (!tables[Slot(t)] || SchemaOf(t).tags.empty() || CdxStale(t) || T(t).dbf_write_failed()) continue;
    if (on_stamp[Slot(t)].present && changes[Slot(t)] == on_stamp_changes[Slot(t)]) {
      s.entries[Slot(t)] = on_stamp[Slot(t)];  // the same files as at the open
      continue;
    }
    // The .dbf is named by the bytes in memory, which the .cdx was made from: where the file holds
    // other bytes, the entry does not match it.
    // The .cdx is named by the bytes this store made for the records as they are now.
    const CdxNamed* named = cdx_named[Slot(t)].get();
    if (!named || !named->known || named->made_at != cdx_written_at[Slot(t)]) continue;
    hashers.Run([this, t, &s, named] {
      const Table& tab = T(t);
      std::string tail;
      if (!ReadDbfTail(fs, tab, tab.paths().dbf, &tail).ok()) return;
      StampEntry e;
      e.present = true;
      e.dbf_size = tab.header_bytes().size() + tab.record_bytes().size() + tail.size();
      e.dbf_hash = ContentHashOf({tab.header_bytes(), tab.record_bytes(), tail});
      e.cdx_size = named->size;
      e.cdx_hash = named->Hash();
      s.entries[Slot(t)] = e;
    });
  }
  hashers.Wait();
  bool any = false;
  for (const StampEntry& e : s.entries) any = any || e.present;
  const std::filesystem::path path = folder / std::string(stamp::kFileName);
  if (!any) return Status::OK();
  const std::string bytes = stamp::Encode(s);
  std::string old;
  if (fs->Exists(path) && fs->ReadAll(path, &old).ok() && old == bytes) return Status::OK();
  WRENLOW_RETURN_IF_ERROR(durable::ReplaceFile(fs, folder, std::string(stamp::kFileName), bytes));
  *folder_synced = true;
  return Status::OK();
}

void Database::Impl::CountInIndexedTail(TableId t) {
  Table& tab = T(t);
  const uint32_t uncounted = tab.UncountedRecords();
  if (uncounted == 0 || !cdx_status[Slot(t)].ok() || SchemaOf(t).tags.empty()) return;
  CdxFile cdx;
  if (!DecodeSchemaCdx(SchemaOf(t), cdx_bytes[Slot(t)], tab.paths().cdx.filename().string(), &cdx).ok() ||
      cdx.tags.empty()) {
    return;
  }
  const SchemaTag& want = SchemaOf(t).tags[0];
  const CdxEntries& entries = cdx.tags[0].entries;
  if (entries.key_length != TagKeyLength(want, tab, maps[Slot(t)])) return;
  const RecNo counted = tab.record_count();
  std::map<RecNo, std::string_view> listed;  // the index's keys of records beyond the count
  for (size_t e = 0; e < entries.size(); ++e) {
    const uint32_t r = entries.recno(e);
    if (r > counted && r <= counted + uncounted) listed[r] = entries.key(e);
  }
  if (listed.empty()) return;
  tab.CountInUncounted(uncounted);  // to compute their keys
  uint32_t proven = 0;
  std::string key;
  for (RecNo r = counted + 1; r <= counted + uncounted; ++r) {
    auto it = listed.find(r);
    if (it == listed.end()) break;
    key.clear();
    AppendTagKey(want, tab, maps[Slot(t)], r, &key);
    if (key != it->second) break;
    ++proven;
  }
  tab.CountInUncounted(proven);
}

namespace {

// Whether record r holds what the store writes in each field: numbers (blanks, digits, a sign, a decimal
// point) in N and F fields, a logical mark in L fields, no NUL byte in C fields. The bytes of a record
// that was never wholly written, or that were damaged, rarely pass.
bool FieldValid(char type, std::string_view raw) {
  for (char c : raw) {
    const bool ok = type == 'N' || type == 'F'
                        ? c == ' ' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')
                    : type == 'L' ? std::string_view("TtFfYyNn? ").find(c) != std::string_view::npos
                    : type == 'C' ? c != '\0'
                                  : true;
    if (!ok) return false;
  }
  return true;
}

bool FieldsValid(const Table& tab, RecNo r) {
  for (int f = 0; f < static_cast<int>(tab.fields().size()); ++f) {
    if (!FieldValid(tab.fields()[f].type, tab.Raw(r, f))) return false;
  }
  return true;
}

}  // namespace

void Database::Impl::CountInPrefsRow() {
  Table& tab = T(TableId::kUserPrefs);
  if (tab.record_count() != 0 || tab.UncountedRecords() == 0) return;
  tab.CountInUncounted(1);
  if (!FieldsValid(tab, 1)) tab.CountInUncounted(0);
}

Status Database::Impl::KeepAPrefsRow(std::vector<std::string>* notes) {
  Table& tab = T(TableId::kUserPrefs);
  RecNo marked = 0;
  for (RecNo r = 1; r <= tab.record_count(); ++r) {
    if (!tab.IsDeleted(r)) return Status::OK();
    if (marked == 0 && FieldsValid(tab, r)) marked = r;
  }
  if (marked != 0) {
    WRENLOW_RETURN_IF_ERROR(tab.SetDeleted(marked, false));
    notes->push_back(tab.file_name() + ": the preference row (record " + std::to_string(marked) +
                     ") was marked deleted; the mark was taken off");
    return Status::OK();
  }
  std::string rec = tab.BlankRecord();
  WRENLOW_RETURN_IF_ERROR(EncodePrefs(Prefs(), &rec));
  WRENLOW_RETURN_IF_ERROR(tab.Append(rec, nullptr));
  // The bytes the row was cut from are named by the note on the cut, which this note takes the place of.
  std::string kept;
  for (auto it = notes->begin(); it != notes->end(); ++it) {
    const size_t at = it->find(" of an unfinished append were cut off and kept in ");
    if (at != std::string::npos && it->compare(0, tab.file_name().size(), tab.file_name()) == 0) {
      kept = it->substr(it->rfind(' ') + 1);
      notes->erase(it);
      break;
    }
  }
  notes->push_back(tab.file_name() +
                   ": no preference row could be kept; the preferences were reset to "
                   "their defaults" +
                   (kept.empty() ? std::string() : "; the damaged bytes were kept in " + kept));
  return Status::OK();
}

Status Database::Impl::MendPrefsFields(std::vector<std::string>* notes) {
  Table& tab = T(TableId::kUserPrefs);
  RecNo r = 1;
  while (r <= tab.record_count() && tab.IsDeleted(r)) ++r;
  if (r > tab.record_count()) return Status::OK();
  std::string defaults = tab.BlankRecord();
  WRENLOW_RETURN_IF_ERROR(EncodePrefs(Prefs(), &defaults));
  std::string rec(tab.Record(r));
  bool mended = false;
  for (int f = 0; f < static_cast<int>(tab.fields().size()); ++f) {
    const DbfField& field = tab.fields()[f];
    if (field.type != 'N' && field.type != 'F' && field.type != 'L') continue;
    const std::string_view raw = tab.Raw(r, f);
    if (FieldValid(field.type, raw)) continue;
    const std::string_view value = std::string_view(defaults).substr(field.offset, field.length);
    rec.replace(field.offset, field.length, value);
    mended = true;
    // The fault in the words of `wrenlow-tool check`, then what was done.
    std::string shown(value.substr(value.find_first_not_of(' ') == std::string_view::npos
                                       ? value.size()
                                       : value.find_first_not_of(' ')));
    notes->push_back(tab.file_name() + " record " + std::to_string(r) + " field " + field.name + ": \"" +
                     std::string(raw) + "\" is not a " + (field.type == 'L' ? "logical value" : "number") +
                     "; it was set to its default, " + shown);
  }
  return mended ? tab.Rewrite(r, rec) : Status::OK();
}

Status Database::Impl::CheckIndexes(std::vector<std::string>* notes) {
  // Why each table's .cdx must be rebuilt ("" when it matches), found side by side for the large tables.
  std::string reasons[8];
  auto check = [this, &reasons](TableId t) {
    if (on_stamp[Slot(t)].present) {
      // Exactly the .cdx that was written or checked for exactly these records.
      // (The change count is set once the load ends.)
      cdx_named[Slot(t)] =
          NameCdx(changes[Slot(t)], on_stamp[Slot(t)].cdx_size, std::move(stamped_cdx_pages[Slot(t)]));
      DropCdxBytes(t);
      return;
    }
    Status st = cdx_status[Slot(t)];
    if (st.ok())
      st = MatchCdxBytes(SchemaOf(t), T(t), maps[Slot(t)], columns[Slot(t)], cdx_bytes[Slot(t)],
                         cdx_views[Slot(t)].get());
    if (st.ok()) {
      cdx_named[Slot(t)] = NameCdx(changes[Slot(t)], cdx_bytes[Slot(t)]);
    } else {
      reasons[Slot(t)] = st.message();
    }
    DropCdxBytes(t);
  };
  TaskGroup workers;
  for (TableId t : kAllTables) {
    if (SchemaOf(t).tags.empty()) continue;
    if (T(t).record_count() >= 20000) {
      workers.Run([&check, t] { check(t); });
    } else {
      check(t);
    }
  }
  workers.Wait();
  for (TableId t : kAllTables) {
    const std::string& reason = reasons[Slot(t)];
    if (reason.empty()) continue;
    std::string name = T(t).paths().cdx.filename().string();
    if (mode == Mode::kReadOnly) {
      notes->push_back(name + " does not match the table (" + reason + "); it was not rebuilt (read-only)");
      continue;
    }
    // The index being replaced is kept beside the new one first, whatever is wrong with it.
    std::string kept;
    const std::filesystem::path cdx = T(t).paths().cdx;
    std::string old_bytes;
    if (fs->Exists(cdx) && fs->ReadAll(cdx, &old_bytes).ok()) {
      WRENLOW_RETURN_IF_ERROR(durable::KeepAside(fs, clock->Now(), folder, name, "old", old_bytes, &kept));
    }
    WRENLOW_RETURN_IF_ERROR(WriteIndex(t));
    notes->push_back(name + " rebuilt: " + reason +
                     (kept.empty() ? "" : "; the old index was kept in " + kept));
  }
  return Status::OK();
}

namespace {

// A sink that writes a .cdx's bytes into the new file `out`, keeping the file's size in *size and the hash
// of each page, as written, in *pages (stamp::CdxPageHashes of the file; the encoder hands over whole
// pages at page offsets).
CdxPieceEncoder::Sink SinkInto(File* out, uint64_t* size, std::vector<uint64_t>* pages) {
  *size = 0;
  pages->clear();
  return [out, size, pages](uint64_t offset, std::string_view bytes) {
    if (offset % cdx::kPageSize != 0 || bytes.size() % cdx::kPageSize != 0)
      return Status::InvalidArgument("a .cdx piece that is not whole pages");
    *size = std::max<uint64_t>(*size, offset + bytes.size());
    const size_t first = static_cast<size_t>(offset / cdx::kPageSize);
    if (pages->size() < *size / cdx::kPageSize) pages->resize(static_cast<size_t>(*size / cdx::kPageSize));
    for (size_t at = 0; at < bytes.size(); at += cdx::kPageSize) {
      const size_t k = first + at / cdx::kPageSize;
      (*pages)[k] = HashBytes(bytes.substr(at, cdx::kPageSize), k);
    }
    return out->WriteAt(offset, bytes.data(), bytes.size());
  };
}

}  // namespace

Status Database::Impl::WriteIndex(TableId t) {
  Table& tab = T(t);
  const uint64_t made_at = changes[Slot(t)];
  cdx_named[Slot(t)].reset();
  DropCdxFile(t);  // the file is replaced whole
  uint64_t size = 0;
  std::vector<uint64_t> pages;
  WRENLOW_RETURN_IF_ERROR(durable::ReplaceFileBy(
      fs, folder, tab.paths().cdx.filename().string(),
      [&](File* out) { return WriteCdx(SchemaOf(t), tab, maps[Slot(t)], SinkInto(out, &size, &pages)); }));
  WRENLOW_RETURN_IF_ERROR(tab.SetCdxFlag(true));
  cdx_named[Slot(t)] = NameCdx(made_at, size, std::move(pages));
  cdx_written_at[Slot(t)] = made_at;
  return Status::OK();
}

Status Database::Impl::TakeIndexResults() {
  Status first = index_failure_held;
  index_failure_held = Status::OK();
  for (const auto& [name, result] : index_writer->TakeResults()) {
    if (result.status.ok()) continue;
    for (TableId t : kAllTables) {
      // Only the newest .cdx handed over counts: an older failure was written over since.
      if (tables[Slot(t)] && T(t).paths().cdx.filename().string() == name &&
          cdx_written_at[Slot(t)] == result.tag)
        cdx_written_at[Slot(t)] = 0;  // no change count is 0: stale until written again
    }
    if (first.ok()) first = result.status;
  }
  return first;
}

Status Database::Impl::SettleIndexWrites() {
  if (!index_writer) return std::exchange(index_failure_held, Status::OK());
  index_writer->Wait();
  index_writes_unsettled = false;
  return TakeIndexResults();
}

bool Database::IndexesStale() const {
  const Impl& im = *impl_;
  if (im.closed || im.mode == Mode::kReadOnly) return false;
  for (TableId t : kAllTables) {
    if (im.CdxStale(t)) return true;
  }
  return false;
}

Status Database::FlushIndexes() {
  Impl& im = *impl_;
  if (im.closed || im.mode == Mode::kReadOnly || im.broken || im.bulk) return Status::OK();
  if (!im.index_writer) im.index_writer = std::make_unique<IndexWriter>(im.fs, im.folder);
  // The failures of earlier flushes are reported once; their tables are stale again and handed over
  // below.
  Status first = im.TakeIndexResults();
  for (TableId t : kAllTables) {
    if (!im.CdxStale(t)) continue;
    // Rule 12: a .cdx is replaced whole only once no journal on disk could write its pages into the new
    // file, and no file of a set is left unsynced behind it.
    if (Status settled = im.SettleJournals(); !settled.ok()) return settled;
    Table& tab = im.T(t);
    const uint64_t made_at = im.changes[Slot(t)];
    Status st = tab.SetCdxFlag(true);
    if (!st.ok()) {
      if (first.ok()) first = st;
      continue;
    }
    // Only a snapshot of the key fields is taken here; the keys, their order and the file's pages are
    // made on the writer's thread. The table keeps copies of its key fields from the first flush on (one
    // pass over its records, on several threads when it is large); each later change updates them.
    const KeyColumns* kept = tab.key_columns();
    if (!kept || kept->rows() != tab.record_count()) {
      tab.KeepKeyColumns(KeyFieldsOf(SchemaOf(t), im.maps[Slot(t)]));
    }
    std::shared_ptr<const KeyColumns::Snapshot> rows = tab.key_columns()->Take();
    // The bytes are named on the writer's thread once made; the name is read only after the writes have
    // been waited for.
    auto named = std::make_shared<Impl::CdxNamed>();
    named->made_at = made_at;
    im.cdx_named[Slot(t)] = named;
    im.DropCdxFile(t);  // the file is replaced whole
    im.index_writes_unsettled = true;
    im.index_writer->Write(
        tab.paths().cdx.filename().string(),
        [t, rows, named, map = im.maps[Slot(t)]](File* out) {
          uint64_t size = 0;
          std::vector<uint64_t> pages;
          WRENLOW_RETURN_IF_ERROR(WriteCdx(SchemaOf(t), *rows, map, SinkInto(out, &size, &pages)));
          named->size = size;
          named->pages = std::move(pages);
          named->known = true;
          return Status::OK();
        },
        made_at);
    im.cdx_written_at[Slot(t)] = made_at;
  }
  return first;
}

Status Database::WaitForIndexes() { return impl_->SettleIndexWrites(); }

Database::Database() : impl_(std::make_unique<Impl>()) {
  static std::atomic<uint64_t> opened{0};
  const uint64_t base = (opened.fetch_add(1) + 1) << 40;
  for (uint64_t& c : impl_->changes) c = base;
}

uint64_t Database::ChangeCount(TableId t) const { return impl_->changes[Slot(t)]; }

Database::~Database() {
  // No caller is left to hear of a failure here; one that cares calls Close itself. A .cdx not written
  // is rebuilt at the next open.
  if (impl_ && !impl_->closed) (void)Close();
}

Status Database::Open(const std::filesystem::path& folder, Mode mode, std::unique_ptr<Database>* db,
                      OpenReport* report, FileSystem* fs, IndexCheck index_check, Clock* clock) {
  if (!fs) fs = FileSystem::Default();
  if (!clock) clock = Clock::Real();
  std::unique_ptr<Database> d(new Database());
  Impl& im = *d->impl_;
  im.fs = fs;
  im.clock = clock;
  im.folder = folder;
  im.mode = mode;
  im.index_check = index_check;
  if (!fs->Exists(folder)) {
    if (mode == Mode::kReadOnly) return Status::NotFound(folder.string() + ": no such folder");
    WRENLOW_RETURN_IF_ERROR(fs->CreateDirs(folder));
  }
  OpenReport rep;
  Status st = im.LoadTables(&rep);
  if (!st.ok()) {
    im.closed = true;
    return st;
  }
  // The repairs go on record before the open returns: a program ended before it told the user of them
  // finds them in the log at its next start. A log that cannot be written fails nothing.
  if (mode == Mode::kReadWrite && !rep.created && !rep.notes.empty())
    rep.logged = AppendToRepairLog(fs, folder, clock->Now(), rep.notes);
  if (report) *report = std::move(rep);
  *db = std::move(d);
  return Status::OK();
}

Status Database::Close() {
  Impl& im = *impl_;
  if (im.closed) return Status::OK();
  // The .cdx files still being written are on disk first; a failed one is written again below.
  (void)im.SettleIndexWrites();
  im.retiring.Wait();
  Status first;
  // Rule 12: the files the sets did not sync are synced and the journal file removed before any .cdx is
  // written whole; a failure leaves the journal file for the next open to replay, and writes nothing more.
  const bool writes = im.mode == Mode::kReadWrite && !im.broken;
  // With no .cdx to write whole, the removal is made durable by the folder sync of the stamp's rename, or
  // by one of its own below; else before the first .cdx is renamed into place.
  bool whole_cdx = false;
  for (TableId t : kAllTables) whole_cdx = whole_cdx || im.CdxStale(t);
  bool folder_owed = false;
  if (writes) first = im.SettleAndRemoveJournal(whole_cdx ? nullptr : &folder_owed);
  im.DropCdxFiles();
  if (writes && first.ok() && !im.broken) {
    if (im.bulk) first = EndBulk();
    // Only the indexes of tables changed since their .cdx was written are written, each on a thread of
    // its own when the table is large: a close after no change writes nothing.
    Status results[8];
    TaskGroup workers;
    for (TableId t : kAllTables) {
      if (!im.CdxStale(t)) continue;
      if (im.T(t).record_count() >= 20000) {
        workers.Run([&im, &results, t] { results[Slot(t)] = im.WriteIndex(t); });
      } else {
        results[Slot(t)] = im.WriteIndex(t);
      }
    }
    workers.Wait();
    for (TableId t : kAllTables) {
      if (first.ok() && !results[Slot(t)].ok()) first = results[Slot(t)];
    }
    if (im.journal_file) {
      // Every set is in the tables, durably: the emptied journal goes.
      im.ForgetJournals();
      Status st = durable::DropJournal(im.fs, im.folder, im.folder / std::string(journal::kFileName));
      if (first.ok() && !st.ok()) first = st;
    }
    // Every file is durable and no write is left: the stamp can name what the tables and .cdx files are.
    bool folder_synced = false;
    if (first.ok()) first = im.WriteStamp(&folder_synced);
    if (folder_synced) folder_owed = false;
  }
  if (folder_owed) {
    Status st = im.fs->SyncDir(im.folder);
    if (first.ok() && !st.ok()) first = st;
  }
  for (TableId t : kAllTables) {
    if (im.tables[Slot(t)]) im.tables[Slot(t)]->CloseFiles();
  }
  im.index_writer.reset();
  im.closed = true;
  return first;
}

const std::filesystem::path& Database::folder() const { return impl_->folder; }
bool Database::read_only() const { return impl_->mode == Mode::kReadOnly; }

}  // namespace wrenlow
