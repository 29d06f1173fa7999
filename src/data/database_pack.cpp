// Pack and CopyTable: whole tables rewritten to new files and switched in, or copied elsewhere.
#include "data/database_impl.h"
#include "data/format/dbf_format.h"

namespace wrenlow {

Status Database::Pack() {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  // A pack leaves the folder holding the tables alone: the sets' files are synced and the journal goes (a
  // later set makes a new one), before anything is written outside a journal (rule 12).
  WRENLOW_RETURN_IF_ERROR(im.SettleAndRemoveJournal());
  if (im.bulk) WRENLOW_RETURN_IF_ERROR(EndBulk());
  // No .cdx written in the background may land over the packed one, and none stays open to be changed in
  // place.
  (void)im.SettleIndexWrites();
  im.retiring.Wait();  // the tables an earlier pack replaced are gone
  im.DropCdxFiles();
  const std::string suffix(durable::kNewSuffix);
  durable::FileSwitch sw;
  std::vector<std::filesystem::path> written;
  Status st;
  // Each table is packed on a thread of its own, into new files written and synced beside the old ones.
  // A table with records to leave out gets a packed copy in memory, whose bytes are what is written, so
  // that the copy describes exactly what is on disk; its .cdx is made meanwhile from the open table (the
  // keys of the records kept do not change). A table that packs to itself keeps its records: only its
  // header is dated anew, its records and memo file are written from memory as they are, and its .cdx is
  // copied where this store knows the one on disk to match them.
  struct Job {
    bool memo = false;
    bool same = false;  // the table packs to itself
    std::string dbf_name, fpt_name, cdx_name;
    std::unique_ptr<Table> packed;  // after the switch it becomes the open table
    std::vector<int> map;
    std::vector<RecNo> renumber;  // old record -> its number in the packed table (0: left out)
    std::string header;           // same: the header the new .dbf has
    Status st;
    std::string cdx;                  // same: the new .cdx's bytes
    uint64_t cdx_size = 0;            // the new .cdx's size
    std::vector<uint64_t> cdx_pages;  // stamp::CdxPageHashes of cdx
  };
  Job jobs[8];
  // The bytes of the .cdx on disk when this store knows them to match the table's records as they are (it
  // wrote them, or found them to match, since the last change), checked against what it knows of them.
  auto known_cdx = [&im](TableId t, std::string* out) {
    if (im.CdxStale(t)) return false;
    const Impl::CdxNamed* named = im.cdx_named[Slot(t)].get();
    if (!named || !named->known || named->made_at != im.cdx_written_at[Slot(t)]) return false;
    if (!im.fs->ReadAll(im.T(t).paths().cdx, out).ok()) return false;
    return out->size() == named->size && stamp::CdxPageHashes(*out) == named->pages;
  };
  auto pack_one = [&im, &suffix, &known_cdx](TableId t, Job* job) {
    const Table& tab = im.T(t);
    const TableSchema& schema = SchemaOf(t);
    const std::filesystem::path dbf_new = im.folder / (job->dbf_name + suffix);
    const std::filesystem::path fpt_new =
        job->memo ? im.folder / (job->fpt_name + suffix) : std::filesystem::path();
    const std::filesystem::path cdx_new = im.folder / (job->cdx_name + suffix);
    const std::string eof(1, static_cast<char>(dbf::kEndOfFile));
    Status dbf_st, fpt_st, cdx_st, st;
    job->same = tab.PacksToItself();
    durable::NewFileWriter dbf_out;  // outlives the writers, which may finish it
    TaskGroup writers;
    if (job->same) {
      job->header = tab.RewrittenHeader(true);
      job->map = im.maps[Slot(t)];
      writers.Run([&] {
        dbf_st = durable::WriteNewFilePieces(im.fs, dbf_new, {job->header, tab.record_bytes(), eof});
      });
      if (job->memo) writers.Run([&] { fpt_st = durable::WriteNewFile(im.fs, fpt_new, tab.FptBytes()); });
      if (!known_cdx(t, &job->cdx)) cdx_st = BuildCdxBytes(schema, tab, job->map, &job->cdx);
    } else {
      const bool large = tab.record_count() >= 20000;
      writers.Run([&] {
        // The .cdx on disk, current or not, spares sorting the tags whose order it still gives right.
        std::string old_cdx;
        if (!im.fs->Exists(tab.paths().cdx) || !im.fs->ReadAll(tab.paths().cdx, &old_cdx).ok())
          old_cdx.clear();
        // Written as soon as it is made, from its pieces, while the data files may still be being written.
        std::vector<std::string> pieces;
        cdx_st = BuildPackedCdxPieces(schema, tab, im.maps[Slot(t)], old_cdx, &pieces);
        std::string().swap(old_cdx);
        const std::vector<std::string_view> views(pieces.begin(), pieces.end());
        if (cdx_st.ok()) cdx_st = durable::WriteNewFilePieces(im.fs, cdx_new, views);
        if (cdx_st.ok()) job->cdx_pages = PieceHashesOf(views, stamp::kCdxHashPiece);
        for (std::string_view v : views) job->cdx_size += v.size();
      });
      Table::Paths p;
      p.dbf = dbf_new;
      p.fpt = fpt_new;
      std::vector<RecNo> kept;
      // The .dbf is written slice by slice as the packed records are copied.
      st = dbf_out.Open(im.fs, dbf_new);
      if (st.ok()) {
        st = tab.PackedTable(p, true, large ? 8 : 1, &job->packed, &kept,
                             [&dbf_out](std::string_view bytes) { return dbf_out.Append(bytes); });
      }
      if (st.ok()) st = dbf_out.Append(eof);
      if (st.ok()) st = BindFields(schema, *job->packed, &job->map);
      if (st.ok()) {
        writers.Run([&] { dbf_st = dbf_out.Finish(); });
        const Table& packed = *job->packed;
        if (job->memo)
          writers.Run([&] { fpt_st = durable::WriteNewFile(im.fs, fpt_new, packed.FptBytes()); });
        job->renumber.assign(static_cast<size_t>(tab.record_count()) + 1, 0);
        for (size_t i = 0; i < kept.size(); ++i) job->renumber[kept[i]] = static_cast<RecNo>(i + 1);
      }
    }
    // A table that packs to itself has its .cdx written once it is made, while its data files may still be
    // being written.
    writers.Wait();
    if (job->same && st.ok() && cdx_st.ok()) cdx_st = durable::WriteNewFile(im.fs, cdx_new, job->cdx);
    if (job->same && st.ok() && cdx_st.ok()) job->cdx_pages = stamp::CdxPageHashes(job->cdx);
    if (job->same) job->cdx_size = job->cdx.size();
    job->st = !st.ok() ? st : !dbf_st.ok() ? dbf_st : !fpt_st.ok() ? fpt_st : cdx_st;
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
  }
  // Where a file cannot be replaced while it is open or viewed (Windows), the tables being packed let go
  // of their files first: their bytes move into memory of their own and the files are closed. Nothing is
  // written here, so what the switch needs durable (rules 6 and 7) is as durable as before.
  const bool let_go = st.ok() && im.fs->PinsOpenFiles();
  if (let_go) {
    for (TableId t : kAllTables) {
      if (t == TableId::kUserPrefs) continue;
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
          if (t == TableId::kUserPrefs) continue;
          const Table::Paths old = im.T(t).paths();
          if (!im.T(t).ReopenAt(old).ok()) im.broken = true;
        }
      }
      return st;
    }
  }
  if (st.ok()) {
    // The files in place hold exactly the bytes of the packed tables (or of the open ones under their new
    // headers): open them for writing.
    bool adopted = true;
    for (TableId t : kAllTables) {
      if (t == TableId::kUserPrefs || !adopted) continue;
      Job& job = jobs[Slot(t)];
      Status reopened =
          job.same ? im.T(t).ReopenAt(finals[Slot(t)], job.header) : job.packed->ReopenAt(finals[Slot(t)]);
      if (!reopened.ok()) adopted = false;
    }
    if (adopted) {
      // The old tables are freed (hundreds of megabytes for a large tree) on a thread of their own, which
      // the next pack and the close wait for.
      auto retired = std::make_shared<std::array<std::unique_ptr<Table>, 8>>();
      for (TableId t : kAllTables) {
        if (t == TableId::kUserPrefs) continue;
        Job& job = jobs[Slot(t)];
        ++im.changes[Slot(t)];
        im.cdx_written_at[Slot(t)] = im.changes[Slot(t)];  // its packed .cdx is in place
        im.cdx_named[Slot(t)] = Impl::NameCdx(im.changes[Slot(t)], job.cdx_size, std::move(job.cdx_pages));
        if (job.same) continue;
        (*retired)[Slot(t)] = std::move(im.tables[Slot(t)]);
        im.tables[Slot(t)] = std::move(job.packed);
        im.T(t).set_clock(im.clock);
      }
      im.retiring.Run([retired] {
        for (auto& old : *retired) old.reset();
      });
      TaskGroup workers;
      // The orders hold the same entries as before, under the records' new numbers (a pack keeps the
      // records' order); the lists beside them are made again from them.
      for (TableId t : kAllTables) {
        if (t == TableId::kUserPrefs || jobs[Slot(t)].same) continue;
        im.maps[Slot(t)] = std::move(jobs[Slot(t)].map);
        auto renumber = [&im, t, &jobs] {
          im.BindSpots(t);
          bool kept = true;
          for (KeyOrder* order : im.OrdersOf(t)) kept = order->Renumber(jobs[Slot(t)].renumber) && kept;
          if (!kept) {
            im.BuildOrdersOf(t);
            return;
          }
          if (t == TableId::kIndividuals) im.ind_by_id.Build(im.ind_id);
          im.BuildListsOf(t);
        };
        if (im.T(t).record_count() >= 20000) {
          workers.Run(renumber);
        } else {
          renumber();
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
