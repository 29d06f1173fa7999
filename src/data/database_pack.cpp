// Pack and CopyTable: whole tables rewritten to new files and switched in, or copied elsewhere.
#include "data/database_impl.h"

namespace wrenlow {

Status Database::Pack() {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  if (im.bulk) WRENLOW_RETURN_IF_ERROR(EndBulk());
  // No .cdx written in the background may land over the packed one.
  (void)im.SettleIndexWrites();
  if (im.journal_file) {
    // A pack leaves the folder holding the tables alone: the emptied journal goes (a later set makes a new
    // one).
    im.journal_file.reset();
    im.journal_name_durable = false;
    WRENLOW_RETURN_IF_ERROR(
        durable::DropJournal(im.fs, im.folder, im.folder / std::string(journal::kFileName)));
  }
  const std::string suffix(durable::kNewSuffix);
  durable::FileSwitch sw;
  std::vector<std::filesystem::path> written;
  Status st;
  // Each table is packed on a thread of its own: its new files are written (and synced) while the new
  // index is built from the very bytes being written, so the index describes exactly what is on disk.
  struct Job {
    bool memo = false;
    std::string dbf_name, fpt_name, cdx_name;
    std::unique_ptr<Table> packed;  // after the switch it becomes the open table
    std::vector<int> map;
    Status st;
    std::string dbf, fpt, cdx;  // the new files' bytes, freed once the pack no longer waits on them
    uint64_t cdx_hash = 0;      // ContentHash of cdx
  };
  Job jobs[8];
  auto pack_one = [&im, &suffix](TableId t, Job* job) {
    const Table& tab = im.T(t);
    std::string &dbf = job->dbf, &fpt = job->fpt, &cdx = job->cdx;
    tab.PackedBytes(true, &dbf, &fpt);
    const std::filesystem::path dbf_new = im.folder / (job->dbf_name + suffix);
    const std::filesystem::path fpt_new =
        job->memo ? im.folder / (job->fpt_name + suffix) : std::filesystem::path();
    Status dbf_st, fpt_st, cdx_st;
    {
      TaskGroup writers;
      writers.Run([&] { dbf_st = durable::WriteNewFile(im.fs, dbf_new, dbf); });
      if (job->memo) writers.Run([&] { fpt_st = durable::WriteNewFile(im.fs, fpt_new, fpt); });
      Table::Paths p;
      p.dbf = dbf_new;
      p.fpt = fpt_new;
      Status st = Table::FromFileBytes(im.fs, p, dbf, job->memo ? std::string_view(fpt) : std::string_view(),
                                       &job->packed);
      if (st.ok()) st = BindFields(SchemaOf(t), *job->packed, &job->map);
      if (st.ok()) st = BuildCdxBytes(SchemaOf(t), *job->packed, job->map, &cdx);
      if (st.ok()) cdx_st = durable::WriteNewFile(im.fs, im.folder / (job->cdx_name + suffix), cdx);
      if (st.ok()) job->cdx_hash = ContentHash(cdx);
      writers.Wait();
      job->st = !dbf_st.ok() ? dbf_st : !fpt_st.ok() ? fpt_st : !st.ok() ? st : cdx_st;
    }
    if (!job->st.ok()) job->packed.reset();
  };
  {
    TaskGroup workers;
    for (TableId t : kAllTables) {
      if (t == TableId::kUserPrefs) continue;
      const Table& tab = im.T(t);
      Job& job = jobs[Slot(t)];
      job.dbf_name = tab.paths().dbf.filename().string();
      job.cdx_name = tab.paths().cdx.filename().string();
      job.fpt_name = tab.paths().fpt.empty() ? std::string() : tab.paths().fpt.filename().string();
      job.memo = !job.fpt_name.empty() && tab.header().has_memo_fields();
      workers.Run([&pack_one, t, &job] { pack_one(t, &job); });
    }
    workers.Wait();
  }
  std::unique_ptr<Table> packed_tables[8];
  std::vector<int> packed_maps[8];
  Table::Paths finals[8];
  // Every new file any job may have begun, so that a failed pack leaves none behind.
  for (TableId t : kAllTables) {
    if (t == TableId::kUserPrefs) continue;
    const Job& job = jobs[Slot(t)];
    written.push_back(im.folder / (job.dbf_name + suffix));
    if (job.memo) written.push_back(im.folder / (job.fpt_name + suffix));
    written.push_back(im.folder / (job.cdx_name + suffix));
  }
  for (TableId t : kAllTables) {
    if (t == TableId::kUserPrefs) continue;
    Job& job = jobs[Slot(t)];
    st = job.st;
    if (!st.ok()) break;
    if (job.memo) sw.renames.push_back({job.fpt_name + suffix, job.fpt_name});
    sw.renames.push_back({job.dbf_name + suffix, job.dbf_name});
    sw.renames.push_back({job.cdx_name + suffix, job.cdx_name});
    finals[Slot(t)].dbf = im.folder / job.dbf_name;
    if (job.memo) finals[Slot(t)].fpt = im.folder / job.fpt_name;
    finals[Slot(t)].cdx = im.folder / job.cdx_name;
    packed_tables[Slot(t)] = std::move(job.packed);
    packed_maps[Slot(t)] = std::move(job.map);
  }
  // Where a file cannot be replaced while it is open or viewed (Windows), the tables being packed let go
  // of their files first: their bytes move into memory of their own and the files are closed. Nothing is
  // written here, so what the switch needs durable (rules 6 and 7) is as durable as before.
  const bool let_go = st.ok() && im.fs->PinsOpenFiles();
  if (let_go) {
    for (TableId t : kAllTables) {
      if (!packed_tables[Slot(t)]) continue;
      im.T(t).LeaveViews();
      im.T(t).CloseFiles();
    }
  }
  if (st.ok()) st = durable::SwitchFiles(im.fs, im.folder, "pack", sw);
  if (!st.ok()) {
    bool committed = im.fs->Exists(im.folder / ("pack" + std::string(durable::kMarkerSuffix)));
    if (!committed) {
      durable::DiscardNewFiles(im.fs, written);
      if (let_go) {
        // The old files are still in place, holding exactly what the tables hold: open them again.
        for (TableId t : kAllTables) {
          if (!packed_tables[Slot(t)]) continue;
          const Table::Paths old = im.T(t).paths();
          if (!im.T(t).ReopenAt(old).ok()) im.broken = true;
        }
      }
      return st;
    }
  }
  if (st.ok()) {
    // The files in place hold exactly the packed tables' bytes: open them for writing and index them.
    bool adopted = true;
    for (TableId t : kAllTables) {
      if (!packed_tables[Slot(t)]) continue;
      if (adopted && !packed_tables[Slot(t)]->ReopenAt(finals[Slot(t)]).ok()) adopted = false;
    }
    if (adopted) {
      // The old tables are freed (hundreds of megabytes for a large tree) while the orders are built.
      std::unique_ptr<Table> retired[8];
      bool swapped[8] = {};
      for (TableId t : kAllTables) {
        if (!packed_tables[Slot(t)]) continue;
        swapped[Slot(t)] = true;
        ++im.changes[Slot(t)];
        im.cdx_written_at[Slot(t)] = im.changes[Slot(t)];  // its packed .cdx is in place
        im.cdx_named[Slot(t)] =
            Impl::NameCdx(im.changes[Slot(t)], jobs[Slot(t)].cdx.size(), jobs[Slot(t)].cdx_hash);
        retired[Slot(t)] = std::move(im.tables[Slot(t)]);
        im.tables[Slot(t)] = std::move(packed_tables[Slot(t)]);
        im.T(t).set_clock(im.clock);
      }
      TaskGroup workers;
      workers.Run([&retired, &jobs] {
        for (auto& old : retired) old.reset();
        for (Job& job : jobs) {
          std::string().swap(job.dbf);
          std::string().swap(job.fpt);
          std::string().swap(job.cdx);
        }
      });
      for (TableId t : kAllTables) {
        if (!swapped[Slot(t)]) continue;
        im.maps[Slot(t)] = std::move(packed_maps[Slot(t)]);
        if (im.T(t).record_count() >= 20000) {
          workers.Run([&im, t] { im.BuildOrdersOf(t); });
        } else {
          im.BuildOrdersOf(t);
        }
      }
      workers.Wait();
      return Status::OK();
    }
  }
  // Read the tables back from the files now in place (finishing the switch if it stopped half-way).
  for (auto& tab : im.tables) tab.reset();
  OpenReport rep;
  Status load = im.LoadTables(&rep, /*check_indexes=*/!st.ok());
  if (!load.ok()) {
    im.broken = true;
    return st.ok() ? load : st;
  }
  return st;
}

Status Database::CopyTable(TableId t, const std::filesystem::path& dest_folder,
                           const std::string& dest_base) const {
  Impl& im = *impl_;
  if (im.closed) return Status::InvalidArgument(im.folder.string() + ": the family tree is closed");
  if (!durable::IsPlainFileName(dest_base) || dest_base.find('\t') != std::string::npos) {
    return Status::InvalidArgument("\"" + dest_base + "\" is not a plain file name");
  }
  std::error_code ec;
  if (std::filesystem::equivalent(dest_folder, im.folder, ec)) {
    for (TableId other : kAllTables) {
      if (FoldCase(dest_base) == TableBaseName(other)) {
        return Status::InvalidArgument(dest_base +
                                       ": a table cannot be copied over a table of the open family tree");
      }
    }
  }
  if (!im.fs->Exists(dest_folder)) WRENLOW_RETURN_IF_ERROR(im.fs->CreateDirs(dest_folder));
  const Table& tab = im.T(t);
  const TableSchema& s = SchemaOf(t);
  std::string cdx;
  if (!s.tags.empty()) WRENLOW_RETURN_IF_ERROR(BuildCdxBytes(s, tab, im.maps[Slot(t)], &cdx));
  std::map<std::string, std::string> files;
  WRENLOW_RETURN_IF_ERROR(Impl::ListFiles(im.fs, dest_folder, {}, &files));
  Impl::FileNames n = Impl::NamesIn(files, FoldCase(dest_base));
  if (!files.count(FoldCase(dest_base) + ".dbf")) n.dbf = dest_base + ".dbf";
  if (!n.has_fpt) n.fpt = dest_base + ".fpt";
  if (!n.has_cdx) n.cdx = dest_base + ".cdx";
  const std::string suffix(durable::kNewSuffix);
  durable::FileSwitch sw;
  std::vector<std::pair<std::string, std::string>> out = {{n.dbf, tab.DbfBytes(!cdx.empty())}};
  if (tab.header().has_memo_fields()) {
    out.push_back({n.fpt, std::string(tab.FptBytes())});
  } else if (n.has_fpt) {
    sw.removes.push_back(n.fpt);
  }
  if (!cdx.empty()) {
    out.push_back({n.cdx, cdx});
  } else if (n.has_cdx) {
    sw.removes.push_back(n.cdx);
  }
  for (const auto& [name, bytes] : out) {
    Status st = durable::WriteNewFile(im.fs, dest_folder / (name + suffix), bytes);
    if (!st.ok()) {
      std::vector<std::filesystem::path> temps;
      for (const auto& [done, unused] : out) temps.push_back(dest_folder / (done + suffix));
      durable::DiscardNewFiles(im.fs, temps);
      return st;
    }
    sw.renames.push_back({name + suffix, name});
  }
  Status st = durable::SwitchFiles(im.fs, dest_folder, dest_base, sw);
  if (!st.ok() && im.fs->Exists(dest_folder / (dest_base + std::string(durable::kMarkerSuffix)))) {
    // The switch was committed and stopped half-way: finish it now rather than leave a mixed set.
    if (durable::RecoverFileSets(im.fs, dest_folder, false, nullptr, nullptr).ok()) return Status::OK();
  }
  return st;
}

}  // namespace wrenlow
