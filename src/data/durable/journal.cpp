#include "data/durable/journal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>

namespace wrenlow::journal {
namespace {

constexpr std::string_view kMagic = "WRLJRNL2";       // with a sequence number
constexpr std::string_view kFirstMagic = "WRLJRNL1";  // the first format, without one
constexpr std::string_view kEndMagic = "WRLJEND1";
static_assert(kMagic.size() == kMagicSize && kFirstMagic.size() == kMagicSize);
constexpr size_t kTrailer = 4 + 8;  // checksum, end magic

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void PutLe(std::string* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads little-endian numbers and byte runs from a journal's body; any overrun makes it fail for good.
class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool Num(int bytes, uint64_t* v) {
    if (b_.size() - at_ < static_cast<size_t>(bytes)) return false;
    *v = 0;
    for (int i = 0; i < bytes; ++i)
      *v |= static_cast<uint64_t>(static_cast<unsigned char>(b_[at_ + i])) << (8 * i);
    at_ += static_cast<size_t>(bytes);
    return true;
  }
  bool Bytes(uint64_t n, std::string* out) {
    if (b_.size() - at_ < n) return false;
    out->assign(b_.substr(at_, static_cast<size_t>(n)));
    at_ += static_cast<size_t>(n);
    return true;
  }
  bool done() const { return at_ == b_.size(); }

 private:
  std::string_view b_;
  size_t at_ = 0;
};

// True when the files of `dir` already hold what laying `writes` over them in order would give (the
// journals of sets that reached their tables: the folder of a tree still open, say). Unreadable is false.
bool FilesHold(FileSystem* fs, const std::filesystem::path& dir, const std::vector<FileWrites>& writes) {
  std::map<std::string, std::vector<const durable::Piece*>> by_file;  // folded name -> pieces in order
  std::map<std::string, std::string> names;
  for (const FileWrites& f : writes) {
    const std::string lower = Lower(f.name);
    names.emplace(lower, f.name);
    for (const durable::Piece& p : f.pieces) by_file[lower].push_back(&p);
  }
  std::string want, got;
  for (const auto& [lower, pieces] : by_file) {
    std::unique_ptr<File> file;
    if (!fs->Open(dir / names[lower], FileSystem::OpenMode::kRead, &file).ok()) return false;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const durable::Piece& p = *pieces[k];
      want = p.bytes;  // what the bytes of p end as: p, then every later piece over it
      for (size_t j = k + 1; j < pieces.size(); ++j) {
        const durable::Piece& q = *pieces[j];
        const uint64_t from = std::max(p.offset, q.offset);
        const uint64_t to = std::min(p.offset + p.bytes.size(), q.offset + q.bytes.size());
        if (from < to)
          std::memcpy(want.data() + (from - p.offset), q.bytes.data() + (from - q.offset), to - from);
      }
      got.assign(want.size(), '\0');
      size_t n = 0;
      if (!file->ReadAt(p.offset, want.size(), got.data(), &n).ok() || n != want.size() || got != want)
        return false;
    }
  }
  return true;
}

}  // namespace

bool IsEmptied(std::string_view bytes) {
  return bytes.substr(0, kMagic.size()) == std::string(std::min(bytes.size(), kMagic.size()), '\0');
}

uint32_t Crc32(std::string_view bytes) {
  // Eight bytes a step (the tables of "slicing by 8"): a save's journal is checksummed on its way to the
  // disk, so this is on the path of every save.
  static const std::array<std::array<uint32_t, 256>, 8> t = [] {
    std::array<std::array<uint32_t, 256>, 8> tab{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      tab[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k) {
      for (uint32_t i = 0; i < 256; ++i) tab[k][i] = (tab[k - 1][i] >> 8) ^ tab[0][tab[k - 1][i] & 0xFF];
    }
    return tab;
  }();
  auto byte = [](const char* p, int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  const char* p = bytes.data();
  size_t n = bytes.size();
  uint32_t c = 0xFFFFFFFFu;
  for (; n >= 8; p += 8, n -= 8) {
    const uint32_t one = c ^ (byte(p, 0) | byte(p, 1) << 8 | byte(p, 2) << 16 | byte(p, 3) << 24);
    c = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
        t[3][byte(p, 4)] ^ t[2][byte(p, 5)] ^ t[1][byte(p, 6)] ^ t[0][byte(p, 7)];
  }
  for (; n > 0; ++p, --n) c = t[0][(c ^ byte(p, 0)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string Encode(const std::vector<FileWrites>& files, uint64_t sequence) {
  size_t size = kMagic.size() + 8 + 8 + 4 + kTrailer;
  for (const FileWrites& f : files) {
    size += 2 + f.name.size() + 4;
    for (const durable::Piece& p : f.pieces) size += 8 + 4 + p.bytes.size();
  }
  std::string out;
  out.reserve(size);
  out += kMagic;
  PutLe(&out, 0, 8);  // the whole journal's length, filled in below
  PutLe(&out, sequence, 8);
  PutLe(&out, files.size(), 4);
  for (const FileWrites& f : files) {
    PutLe(&out, f.name.size(), 2);
    out += f.name;
    PutLe(&out, f.pieces.size(), 4);
    for (const durable::Piece& p : f.pieces) {
      PutLe(&out, p.offset, 8);
      PutLe(&out, p.bytes.size(), 4);
      out += p.bytes;
    }
  }
  std::string length;
  PutLe(&length, out.size() + kTrailer, 8);
  out.replace(kMagic.size(), 8, length);
  PutLe(&out, Crc32(out), 4);
  out += kEndMagic;
  return out;
}

bool Decode(std::string_view bytes, std::vector<FileWrites>* files, uint64_t* sequence) {
  files->clear();
  const bool first_format = bytes.substr(0, kMagic.size()) == kFirstMagic;
  if (!first_format && bytes.substr(0, kMagic.size()) != kMagic) return false;
  const size_t head = kMagic.size() + 8 + (first_format ? 0 : 8);
  if (bytes.size() < head + 4 + kTrailer) return false;
  uint64_t length = 0;
  Reader header(bytes.substr(kMagic.size(), 8));
  if (!header.Num(8, &length) || length < head + 4 + kTrailer || length > bytes.size()) return false;
  // Bytes past the length are what an earlier, longer journal left in the file.
  const std::string_view journal = bytes.substr(0, static_cast<size_t>(length));
  if (journal.substr(journal.size() - kEndMagic.size()) != kEndMagic) return false;
  const std::string_view covered = journal.substr(0, journal.size() - kTrailer);
  Reader trailer(journal.substr(covered.size(), 4));
  uint64_t crc = 0;
  if (!trailer.Num(4, &crc) || crc != Crc32(covered)) return false;
  uint64_t seq = 0;
  if (!first_format) {
    Reader numbered(covered.substr(kMagic.size() + 8, 8));
    if (!numbered.Num(8, &seq)) return false;
  }
  Reader in(covered.substr(head));
  uint64_t count = 0;
  if (!in.Num(4, &count)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    FileWrites f;
    uint64_t name_len = 0, pieces = 0;
    if (!in.Num(2, &name_len) || !in.Bytes(name_len, &f.name) || !durable::IsPlainFileName(f.name) ||
        !in.Num(4, &pieces)) {
      files->clear();
      return false;
    }
    for (uint64_t k = 0; k < pieces; ++k) {
      durable::Piece p;
      uint64_t len = 0;
      if (!in.Num(8, &p.offset) || !in.Num(4, &len) || !in.Bytes(len, &p.bytes)) {
        files->clear();
        return false;
      }
      f.pieces.push_back(std::move(p));
    }
    files->push_back(std::move(f));
  }
  if (!in.done()) {
    files->clear();
    return false;
  }
  if (sequence) *sequence = seq;
  return true;
}

bool Names(const std::vector<FileWrites>& files, std::string_view name) {
  const std::string lower = Lower(name);
  for (const FileWrites& f : files) {
    if (Lower(f.name) == lower) return true;
  }
  return false;
}

void Overlay(const std::vector<FileWrites>& files, std::string_view name, std::string* bytes) {
  const std::string lower = Lower(name);
  for (const FileWrites& f : files) {
    if (Lower(f.name) != lower) continue;
    for (const durable::Piece& p : f.pieces) {
      if (bytes->size() < p.offset + p.bytes.size())
        bytes->resize(static_cast<size_t>(p.offset + p.bytes.size()), '\0');
      std::memcpy(bytes->data() + p.offset, p.bytes.data(), p.bytes.size());
    }
  }
}

Status Recover(FileSystem* fs, const std::filesystem::path& dir, bool read_only,
               std::vector<FileWrites>* pending, std::vector<std::string>* notes) {
  pending->clear();
  const std::filesystem::path path = dir / std::string(kFileName);
  if (!fs->Exists(path)) return Status::OK();
  std::string bytes;
  WRENLOW_RETURN_IF_ERROR(fs->ReadAll(path, &bytes));
  // The slots' bytes. A journal of the first format fills the file from its start, whatever its length.
  std::vector<std::string_view> slots;
  const std::string_view all(bytes);
  if (all.substr(0, kFirstMagic.size()) == kFirstMagic) {
    slots.push_back(all);
  } else {
    for (int slot = 0; slot < kSlots && SlotOffset(slot) < all.size(); ++slot) {
      const size_t at = static_cast<size_t>(SlotOffset(slot));
      slots.push_back(slot + 1 < kSlots ? all.substr(at, static_cast<size_t>(kSlotSize)) : all.substr(at));
    }
  }
  struct Complete {
    uint64_t sequence = 0;
    std::vector<FileWrites> files;
  };
  std::vector<Complete> complete;
  bool dropped = false;
  // The highest sequence number of a slot emptied by a settle (its magic zeroed, the rest whole): every set
  // up to it was synced into the tables before the emptying began, so no journal up to it is replayed. A
  // slot emptied because its own set failed has more than its magic zeroed and gives no number.
  uint64_t settled = 0;
  for (std::string_view slot : slots) {
    Complete c;
    if (Decode(slot, &c.files, &c.sequence)) {
      complete.push_back(std::move(c));
    } else if (!IsEmptied(slot)) {
      dropped = true;
    } else if (slot.size() > kMagic.size()) {
      std::string restored(slot);
      restored.replace(0, kMagic.size(), kMagic);
      uint64_t sequence = 0;
      if (Decode(restored, &c.files, &sequence)) settled = std::max(settled, sequence);
    }
  }
  std::erase_if(complete, [settled](const Complete& c) { return c.sequence <= settled && settled != 0; });
  // Older sets first: a later set's images of the same bytes are laid over an earlier one's.
  std::sort(complete.begin(), complete.end(),
            [](const Complete& a, const Complete& b) { return a.sequence < b.sequence; });
  for (const Complete& c : complete) {
    for (const FileWrites& f : c.files) {
      if (!fs->Exists(dir / f.name)) {
        return Status::Corruption(std::string(kFileName) + ": it changes " + f.name + ", which is missing");
      }
    }
  }
  // Journals whose writes the files already hold (those of a tree still open, copied) need no overlay and
  // no note; a read-write open replays them all the same, as their files may not be synced.
  std::vector<FileWrites> in_order;
  for (const Complete& c : complete) in_order.insert(in_order.end(), c.files.begin(), c.files.end());
  const bool held = complete.empty() || FilesHold(fs, dir, in_order);
  const std::string completed =
      complete.size() > 1 ? ": interrupted saves were" : ": an interrupted save was";
  if (read_only) {
    if (!held) {
      *pending = std::move(in_order);
      if (notes) notes->push_back(std::string(kFileName) + completed + " read from the journal (read-only)");
    }
    return Status::OK();
  }
  if (!complete.empty()) {
    // One target per file, its pieces in the order of the sets.
    std::vector<durable::JournalTarget> targets;
    std::vector<std::string> lower_names;
    for (Complete& c : complete) {
      for (FileWrites& f : c.files) {
        const std::string lower = Lower(f.name);
        auto at = std::find(lower_names.begin(), lower_names.end(), lower);
        if (at == lower_names.end()) {
          lower_names.push_back(lower);
          targets.push_back({dir / f.name, std::move(f.pieces)});
        } else {
          auto& pieces = targets[static_cast<size_t>(at - lower_names.begin())].pieces;
          for (durable::Piece& p : f.pieces) pieces.push_back(std::move(p));
        }
      }
    }
    WRENLOW_RETURN_IF_ERROR(durable::ReplayJournal(fs, dir, path, targets));
    if (notes && !held) notes->push_back(std::string(kFileName) + completed + " completed");
    if (notes && dropped) notes->push_back(std::string(kFileName) + ": an unfinished save was dropped");
    return Status::OK();
  }
  WRENLOW_RETURN_IF_ERROR(durable::DropJournal(fs, dir, path));
  // A journal emptied after its set (a tree that was not closed) says nothing worth a note. A file with
  // no bytes at all is no journal this store leaves behind (it writes a new one whole before syncing it):
  // a save was cut off before its journal reached the disk, or the file was damaged; removing it is a
  // repair like the others.
  if (notes && bytes.empty()) {
    notes->push_back(
        std::string(kFileName) +
        ": an empty journal file, left by a save cut off before it reached the tables, was removed");
  } else if (notes && dropped) {
    notes->push_back(std::string(kFileName) + ": an unfinished save was dropped");
  }
  return Status::OK();
}

}  // namespace wrenlow::journal
