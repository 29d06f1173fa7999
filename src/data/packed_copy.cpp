#include "data/packed_copy.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <system_error>

#include "data/durable/durable_writer.h"
#include "data/durable/file_system.h"
#include "data/format/dbf_format.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/util/task_group.h"

namespace wrenlow {
namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Status CopyTablePacked(const Database& db, TableId t, const std::filesystem::path& dest_folder,
                       const std::string& dest_base, std::vector<std::string>* written, FileSystem* fs) {
  if (!fs) fs = FileSystem::Default();
  if (!durable::IsPlainFileName(dest_base) || dest_base.find('\t') != std::string::npos) {
    return Status::InvalidArgument("\"" + dest_base + "\" is not a plain file name");
  }
  std::error_code ec;
  if (std::filesystem::equivalent(dest_folder, db.folder(), ec)) {
    for (TableId other : kAllTables) {
      if (Lower(dest_base) == TableBaseName(other)) {
        return Status::InvalidArgument(dest_base +
                                       ": a table cannot be copied over a table of the open family tree");
      }
    }
  }
  if (!fs->Exists(dest_folder)) WRENLOW_RETURN_IF_ERROR(fs->CreateDirs(dest_folder));
  const Table& tab = db.GetTable(t);
  const TableSchema& s = SchemaOf(t);
  const bool memo = tab.header().has_memo_fields();
  const bool index = !s.tags.empty();

  // The names the copy takes: an existing file's own, else the plain ones.
  std::vector<std::string> listed;
  WRENLOW_RETURN_IF_ERROR(fs->List(dest_folder, &listed));
  std::sort(listed.begin(), listed.end());
  std::map<std::string, std::string> existing;
  for (const auto& n : listed) existing.emplace(Lower(n), n);
  auto name_of = [&](const char* ext) {
    auto it = existing.find(Lower(dest_base + ext));
    return it == existing.end() ? dest_base + ext : it->second;
  };
  const std::string dbf_name = name_of(".dbf"), fpt_name = name_of(".fpt"), cdx_name = name_of(".cdx");
  const std::string suffix(durable::kNewSuffix);
  const std::filesystem::path dbf_new = dest_folder / (dbf_name + suffix),
                              fpt_new = dest_folder / (fpt_name + suffix),
                              cdx_new = dest_folder / (cdx_name + suffix);
  durable::FileSwitch sw;

  // The copy is made in memory and written from there as it is made, while its index is made from the open
  // table (a pack keeps the records' order and their keys).
  Status dbf_st, fpt_st, cdx_st, copy_st;
  {
    TaskGroup writers;
    if (index) {
      writers.Run([&] {
        std::vector<int> map;
        cdx_st = BindFields(s, tab, &map);
        // The table's .cdx as on disk, current or not, spares sorting the tags whose order it gives right.
        std::string old_cdx;
        if (!fs->Exists(tab.paths().cdx) || !fs->ReadAll(tab.paths().cdx, &old_cdx).ok()) old_cdx.clear();
        std::vector<std::string> pieces;
        if (cdx_st.ok()) cdx_st = BuildPackedCdxPieces(s, tab, map, old_cdx, &pieces);
        if (cdx_st.ok())
          cdx_st = durable::WriteNewFilePieces(fs, cdx_new,
                                               std::vector<std::string_view>(pieces.begin(), pieces.end()));
      });
    }
    Table::Paths p;
    p.dbf = dbf_new;
    if (memo) p.fpt = fpt_new;
    std::unique_ptr<Table> packed;
    // The .dbf is written slice by slice as the records are copied.
    durable::NewFileWriter dbf_out;
    copy_st = dbf_out.Open(fs, dbf_new);
    if (copy_st.ok()) {
      copy_st = tab.PackedTable(p, index, tab.record_count() >= 20000 ? 8 : 1, &packed, nullptr,
                                [&dbf_out](std::string_view bytes) { return dbf_out.Append(bytes); });
    }
    if (copy_st.ok()) {
      if (memo) writers.Run([&] { fpt_st = durable::WriteNewFile(fs, fpt_new, packed->FptBytes()); });
      const char eof = static_cast<char>(dbf::kEndOfFile);
      dbf_st = dbf_out.Append(std::string_view(&eof, 1));
      if (dbf_st.ok()) dbf_st = dbf_out.Finish();
    }
    writers.Wait();
  }
  if (!copy_st.ok()) dbf_st = copy_st;
  Status st = !dbf_st.ok() ? dbf_st : !fpt_st.ok() ? fpt_st : cdx_st;
  if (st.ok()) {
    if (memo) {
      sw.renames.push_back({fpt_name + suffix, fpt_name});
    } else if (existing.count(Lower(dest_base + ".fpt"))) {
      sw.removes.push_back(fpt_name);
    }
    sw.renames.push_back({dbf_name + suffix, dbf_name});
    if (index) {
      sw.renames.push_back({cdx_name + suffix, cdx_name});
    } else if (existing.count(Lower(dest_base + ".cdx"))) {
      sw.removes.push_back(cdx_name);
    }
    st = durable::SwitchFiles(fs, dest_folder, dest_base, sw);
    if (!st.ok() && fs->Exists(dest_folder / (dest_base + std::string(durable::kMarkerSuffix)))) {
      // Committed and stopped half-way: finish it now rather than leave a mixed copy; what cannot be
      // finished now belongs to the marker, which the next recovery of the folder completes.
      (void)durable::RecoverFileSets(fs, dest_folder, false, nullptr, nullptr);
      return Status::OK();
    }
  }
  if (!st.ok()) {
    durable::DiscardNewFiles(fs, {dbf_new, fpt_new, cdx_new});
    return st;
  }
  if (written) {
    written->push_back(dbf_name);
    if (memo) written->push_back(fpt_name);
    if (index) written->push_back(cdx_name);
  }
  return Status::OK();
}

}  // namespace wrenlow
