#include "data/durable/journal.h"

#include <array>
#include <cctype>
#include <cstring>

namespace wrenlow::journal {
namespace {

constexpr std::string_view kMagic = "WRLJRNL1";
constexpr std::string_view kEndMagic = "WRLJEND1";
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

}  // namespace

bool IsEmptied(std::string_view bytes) {
  return bytes.empty() || bytes.substr(0, kMagic.size()) == std::string(kMagic.size(), '\0');
}

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string Encode(const std::vector<FileWrites>& files) {
  std::string out(kMagic);
  PutLe(&out, 0, 8);  // the whole journal's length, filled in below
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

bool Decode(std::string_view bytes, std::vector<FileWrites>* files) {
  files->clear();
  const size_t head = kMagic.size() + 8;
  if (bytes.size() < head + 4 + kTrailer || bytes.substr(0, kMagic.size()) != kMagic) return false;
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
  std::vector<FileWrites> files;
  const bool complete = Decode(bytes, &files);
  for (const FileWrites& f : files) {
    if (complete && !fs->Exists(dir / f.name)) {
      return Status::Corruption(std::string(kFileName) + ": it changes " + f.name + ", which is missing");
    }
  }
  if (read_only) {
    if (complete) {
      *pending = std::move(files);
      if (notes)
        notes->push_back(std::string(kFileName) +
                         ": an interrupted save was read from the journal (read-only)");
    }
    return Status::OK();
  }
  if (complete) {
    std::vector<durable::JournalTarget> targets;
    for (FileWrites& f : files) targets.push_back({dir / f.name, std::move(f.pieces)});
    WRENLOW_RETURN_IF_ERROR(durable::ReplayJournal(fs, dir, path, targets));
    if (notes) notes->push_back(std::string(kFileName) + ": an interrupted save was completed");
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
  } else if (notes && !IsEmptied(bytes)) {
    notes->push_back(std::string(kFileName) + ": an unfinished save was dropped");
  }
  return Status::OK();
}

}  // namespace wrenlow::journal
