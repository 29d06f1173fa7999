// The .cdx files changed in place: a save's changed keys put into the pages of its tables' .cdx files,
// which go into the change set's journal with its records (rule 15 of durable/durable_writer.cpp).
//
// A .cdx is changed in place only while it is current and named page by page (cdx_named): the store made
// it, or found it to match the records, and knows the hash of each of its pages. Every page read for a
// change must still hash to what the store knows; the pages written are hashed as they go, so the name
// (and the index stamp the close writes from it) stays the name of bytes the store made. Whatever cannot
// be done in place (a page that does not hash as known, a node left empty, a page not in the store's own
// layout) leaves the .cdx stale, to be written whole by the next flush or the close as before.
#include "data/database_impl.h"
#include "data/format/cdx_node.h"
#include "data/format/cdx_tag_edit.h"
#include "data/util/byte_order.h"

namespace wrenlow {

void Database::SetIndexPagesInPlace(bool on) { impl_->pages_in_place = on; }

bool Database::Impl::CdxEditable(TableId t) {
  if (!pages_in_place || bulk || closed || broken || mode == Mode::kReadOnly || !tables[Slot(t)] ||
      SchemaOf(t).tags.empty())
    return false;
  if (index_writes_unsettled && index_writer) {
    // A .cdx being written whole would land over pages written here: while the writer is busy, saves
    // leave their .cdx files stale (the save does not wait for it). Once it is idle its outcomes are taken
    // (a failure makes its table stale again; it is kept for the next flush to report).
    if (!index_writer->Idle()) return false;
    Status st = TakeIndexResults();
    if (!st.ok()) index_failure_held = st;
    index_writes_unsettled = false;
  }
  if (CdxStale(t)) return false;
  const CdxNamed* named = cdx_named[Slot(t)].get();
  return named && named->known && named->made_at == cdx_written_at[Slot(t)] &&
         named->size >= cdx::kTagHeaderSize && named->size % cdx::kPageSize == 0 &&
         named->pages.size() == named->size / cdx::kPageSize;
}

bool Database::Impl::KeysChange(TableId t, RecNo r, std::string_view rec) const {
  const Table& tab = T(t);
  if (r > tab.record_count()) return true;
  const std::string_view now = tab.Record(r);
  for (int field : KeyFieldsOf(SchemaOf(t), maps[Slot(t)])) {
    const DbfField& f = tab.fields()[static_cast<size_t>(field)];
    if (now.substr(f.offset, f.length) != rec.substr(f.offset, f.length)) return true;
  }
  return false;
}

namespace {

// The tags' header offsets in creation order, from the directory of a .cdx whose pages `read` gives.
Status ReadTagHeaders(const TableSchema& s, const CdxTagEdit::ReadPage& read, std::vector<uint32_t>* out) {
  std::string page(cdx::kPageSize, '\0');
  WRENLOW_RETURN_IF_ERROR(read(0, page.data()));
  const uint32_t root = Le32(page.data() + cdx::kHdrRoot);
  WRENLOW_RETURN_IF_ERROR(read(root, page.data()));
  CdxNode dir;
  WRENLOW_RETURN_IF_ERROR(DecodeCdxNode(page.data(), cdx::kTagNameLength, cdx::kDirectoryTrail, &dir));
  if (!dir.leaf || dir.entries.size() != s.tags.size())
    return Status::NotSupported("the directory is not one leaf of the schema's tags");
  std::vector<std::pair<uint32_t, std::string>> tags;
  for (size_t i = 0; i < dir.entries.size(); ++i)
    tags.push_back({dir.entries.recno(i), std::string(dir.entries.key(i))});
  std::sort(tags.begin(), tags.end());
  out->clear();
  for (size_t i = 0; i < tags.size(); ++i) {
    std::string name = tags[i].second;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != s.tags[i].name) return Status::NotSupported("the tags are not the schema's, in its order");
    out->push_back(tags[i].first);
  }
  return Status::OK();
}

}  // namespace

void Database::Impl::PlanCdxPages(TableId t, const Table::Images& img, CdxPlan* plan) {
  *plan = CdxPlan();
  if (!CdxEditable(t)) return;
  const std::shared_ptr<CdxNamed> named = cdx_named[Slot(t)];
  std::vector<const std::pair<RecNo, std::string>*> changed;
  for (const auto& image : img.records) {
    if (KeysChange(t, image.first, image.second)) changed.push_back(&image);
  }
  plan->size = named->size;
  if (changed.empty()) {
    plan->in_place = true;  // no key changes: the .cdx stays as it is, and current
    return;
  }
  const Table& tab = T(t);
  const std::string name = tab.paths().cdx.filename().string();
  // Every page read must be one the store wrote or checked: it hashes as it is known to.
  CdxTagEdit::ReadPage read = [this, t, named, name](uint32_t offset, char* page) {
    const size_t k = offset / cdx::kPageSize;
    if (offset % cdx::kPageSize != 0 || k >= named->pages.size())
      return Status::Corruption(name + ": no page at offset " + std::to_string(offset));
    size_t got = 0;
    WRENLOW_RETURN_IF_ERROR(cdx_file[Slot(t)]->ReadAt(offset, cdx::kPageSize, page, &got));
    if (got != cdx::kPageSize || HashBytes(std::string_view(page, cdx::kPageSize), k) != named->pages[k])
      return Status::Corruption(name + ": the page at offset " + std::to_string(offset) +
                                " is not the one the store wrote");
    return Status::OK();
  };
  if (!cdx_file[Slot(t)]) {
    if (!fs->Open(tab.paths().cdx, FileSystem::OpenMode::kReadWrite, &cdx_file[Slot(t)]).ok() ||
        !ReadTagHeaders(SchemaOf(t), read, &cdx_tag_headers[Slot(t)]).ok()) {
      DropCdxFile(t);
      return;
    }
  }
  uint64_t end = named->size;
  std::map<uint32_t, std::string> pages;
  const TableSchema& s = SchemaOf(t);
  const std::vector<int>& map = maps[Slot(t)];
  std::string old_key, new_key;
  for (size_t i = 0; i < s.tags.size(); ++i) {
    const SchemaTag& tag = s.tags[i];
    CdxTagEdit edit(cdx_tag_headers[Slot(t)][i], TagKeyLength(tag, tab, map), TagTrailByte(tag), read, &end);
    for (const auto* image : changed) {
      const RecNo r = image->first;
      new_key.clear();
      AppendTagKeyOfRecord(tag, tab, map, image->second, &new_key);
      Status st;
      if (r <= tab.record_count()) {
        old_key.clear();
        AppendTagKey(tag, tab, map, r, &old_key);
        if (old_key == new_key) continue;
        // The new entry first, so that a leaf whose entry only moves within it is never left empty.
        st = edit.Insert(new_key, r);
        if (st.ok()) st = edit.Erase(old_key, r);
      } else {
        st = edit.Insert(new_key, r);
      }
      if (!st.ok()) return;  // not in place: the .cdx is written whole instead
    }
    if (!edit.Pages(&pages).ok()) return;
  }
  // Neighbouring pages are written as one piece.
  for (auto& [offset, page] : pages) {
    if (!plan->pieces.empty() &&
        plan->pieces.back().offset + plan->pieces.back().bytes.size() == static_cast<uint64_t>(offset)) {
      plan->pieces.back().bytes += page;
    } else {
      plan->pieces.push_back({offset, std::move(page)});
    }
  }
  plan->size = end;
  plan->in_place = true;
}

Status Database::Impl::WriteCdxPages(TableId t, const CdxPlan& plan) {
  if (plan.pieces.empty()) return Status::OK();
  if (!cdx_file[Slot(t)]) return Status::IOError(T(t).paths().cdx.string() + ": the index is not open");
  return durable::WritePieces(cdx_file[Slot(t)].get(), plan.pieces);
}

void Database::Impl::TakeCdxPlan(TableId t, const CdxPlan& plan) {
  CdxNamed& named = *cdx_named[Slot(t)];
  named.pages.resize(static_cast<size_t>(plan.size / cdx::kPageSize));
  for (const durable::Piece& piece : plan.pieces) {
    for (size_t at = 0; at < piece.bytes.size(); at += cdx::kPageSize) {
      const size_t k = static_cast<size_t>((piece.offset + at) / cdx::kPageSize);
      named.pages[k] = HashBytes(std::string_view(piece.bytes).substr(at, cdx::kPageSize), k);
    }
  }
  named.size = plan.size;
  named.made_at = changes[Slot(t)];
  cdx_written_at[Slot(t)] = changes[Slot(t)];
}

}  // namespace wrenlow
