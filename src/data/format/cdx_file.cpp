#include "data/format/cdx_file.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "data/format/cdx_key.h"
#include "data/format/cdx_node.h"
#include "data/util/byte_order.h"
#include "data/util/task_group.h"

namespace wrenlow {

namespace {

using namespace cdx;

// The number of leading bytes `a` and `b` share, at most `limit`; compares eight bytes at a time.
size_t CommonPrefix(const char* a, const char* b, size_t limit) {
  size_t n = 0;
  for (; n + 8 <= limit; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      const uint64_t d = x ^ y;
      if constexpr (std::endian::native == std::endian::little)
        return n + (std::countr_zero(d) >> 3);
      else
        return n + (std::countl_zero(d) >> 3);
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Whether entry a comes strictly before entry b, given that their keys share at least `shared` bytes.
bool Before(const char* ka, uint32_t ra, const char* kb, uint32_t rb, size_t key_length, size_t shared) {
  const size_t p = shared + CommonPrefix(ka + shared, kb + shared, key_length - shared);
  if (p < key_length) return static_cast<uint8_t>(ka[p]) < static_cast<uint8_t>(kb[p]);
  return ra < rb;
}

// Bits needed for the duplicate and trailing counts of a key of this length.
unsigned CountBits(size_t key_length) { return static_cast<unsigned>(std::bit_width(key_length)); }

// The smallest entry width (bytes) whose record-number field holds `max_recno`.
unsigned EntryBytesFor(uint32_t max_recno, unsigned count_bits) {
  unsigned need = static_cast<unsigned>(std::bit_width(max_recno)) + 2 * count_bits;
  return std::max(1u, (need + 7) / 8);
}

uint32_t LowMask(unsigned bits) { return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1); }

// Copies a few bytes; the keys of a leaf are short, and a call to memcpy would cost more than the copy.
inline void CopyShort(char* dst, const void* from, size_t n) {
  const char* src = static_cast<const char*>(from);
  for (; n >= 8; n -= 8, src += 8, dst += 8) {
    uint64_t w;
    std::memcpy(&w, src, 8);
    std::memcpy(dst, &w, 8);
  }
  if (n >= 4) {
    uint32_t w;
    std::memcpy(&w, src, 4);
    std::memcpy(dst, &w, 4);
    n -= 4, src += 4, dst += 4;
  }
  if (n >= 2) {
    uint16_t w;
    std::memcpy(&w, src, 2);
    std::memcpy(dst, &w, 2);
    n -= 2, src += 2, dst += 2;
  }
  if (n) *dst = *src;
}

inline void FillShort(char* dst, char c, size_t n) {
  const uint64_t w = 0x0101010101010101ull * static_cast<uint8_t>(c);
  for (; n >= 8; n -= 8, dst += 8) std::memcpy(dst, &w, 8);
  for (; n; --n) *dst++ = c;
}

std::string ExpressionText(const uint8_t* pool, size_t offset, size_t length) {
  const char* s = reinterpret_cast<const char*>(pool + offset);
  size_t n = 0;
  while (n < length && s[n] != '\0') ++n;
  return std::string(s, n);
}

// ---------------------------------------------------------------------------------------------------
// Decoder

// A tag's tree is read in three steps: walk the nodes (checking every header and pointer, and counting
// the keys), decode the leaves left to right into storage reserved once, then check that the interior
// keys bound their children.
struct LeafInfo {
  const uint8_t* page;
  uint32_t offset;
  size_t count;
  unsigned nbytes, rec_bits, dup_bits;
  uint32_t rec_mask;
  unsigned dup_mask, trl_mask;
};

struct InteriorKey {
  const char* key;
  uint32_t recno;
  uint32_t offset;    // of the interior node, for messages
  size_t index;       // within the node
  size_t leaf_begin;  // the child's subtree covers leaves [leaf_begin, leaf_end)
  size_t leaf_end;
};

struct TreeWalk {
  std::string what;  // "tag NAME" or "tag directory", for messages
  size_t key_length = 0;
  uint8_t trail = 0x20;
  CdxEntries* entries = nullptr;
  int leaf_depth = -1;
  struct Link {
    uint32_t offset, left, right;
  };
  std::vector<std::vector<Link>> levels;  // nodes of each depth, left to right
  std::vector<LeafInfo> leaves;           // left to right
  std::vector<InteriorKey> interior;
  size_t key_count = 0;
};

// Stream's plan of the parts it decodes, and what they leave behind (defined with Stream).
struct LeafEnds;
struct StreamPart;
struct StreamPlan;
struct StreamScratch;

class Decoder {
 public:
  Decoder(std::string_view bytes, const std::string& file)
      : data_(reinterpret_cast<const uint8_t*>(bytes.data())),
        size_(bytes.size()),
        file_(file),
        visited_(bytes.size() / kPageSize, 0) {}

  Status Run(const CdxDecodeOptions& options, CdxFile* out);
  // The checks of Run, the leaves of large tags decoded in parts side by side, each tag's entries handed
  // to `visitor` instead of being kept. A failure is Corruption without a precise message (Run gives it).
  Status Stream(const CdxDecodeOptions& options, CdxVisitor* visitor);

 private:
  Status Fail(const std::string& what, const std::string& msg) const {
    return Status::Corruption(file_ + ": " + what + ": " + msg);
  }
  static std::string At(uint32_t offset) { return "node at offset " + std::to_string(offset); }
  // Claims `pages` pages from `offset`; fails when they are out of bounds, misaligned or already used.
  Status Claim(const std::string& what, uint32_t offset, size_t pages, const char* kind);
  Status ReadTree(uint32_t root, TreeWalk* walk);
  Status WalkNode(uint32_t offset, size_t depth, TreeWalk* walk);
  Status CheckLeafHeader(const uint8_t* page, uint32_t offset, TreeWalk* walk);
  // Decodes the entries of `leaf` into keys (count * key length bytes) and recnos, checking each against
  // the one before it: within the leaf, and the first against (prev_key, prev_recno) unless prev_key is
  // null.
  Status DecodeLeaf(const LeafInfo& leaf, const TreeWalk& walk, const char* prev_key, uint32_t prev_recno,
                    char* keys, uint32_t* recnos) const;
  // ReadTree's checks of the tree's shape, without decoding the leaves.
  Status WalkTree(uint32_t root, TreeWalk* walk);
  // The directory read, and every tag's header and tree checked in the order Run checks them (the
  // leaves decoded too with `decode_leaves`, into the tags' entries); the tags in directory order.
  Status ReadShapes(const CdxDecodeOptions& options, bool decode_leaves, std::vector<CdxTag>* tags,
                    std::vector<TreeWalk>* walks);
  // Stream's steps.
  static void AnnounceTags(const std::vector<CdxTag>& tags, const std::vector<TreeWalk>& walks,
                           CdxVisitor* visitor, StreamPlan* plan);
  static void PlanParts(const std::vector<TreeWalk>& walks, size_t part_entries, StreamPlan* plan);
  void DecodePart(const CdxDecodeOptions& options, const std::vector<TreeWalk>& walks, CdxVisitor* visitor,
                  StreamPlan* plan, StreamPart* part, StreamScratch* scratch) const;
  void DecodeParts(const CdxDecodeOptions& options, const std::vector<TreeWalk>& walks, CdxVisitor* visitor,
                   StreamPlan* plan) const;
  Status CheckAcrossLeaves(const TreeWalk& walk, const LeafEnds& ends,
                           const std::vector<size_t>& first_entry) const;

  const uint8_t* data_;
  size_t size_;
  std::string file_;
  std::vector<uint8_t> visited_;
};

Status Decoder::Claim(const std::string& what, uint32_t offset, size_t pages, const char* kind) {
  if (offset % kPageSize != 0) {
    return Fail(what, std::string(kind) + " offset " + std::to_string(offset) + " is not a multiple of 512");
  }
  if (offset < kTagHeaderSize) {
    return Fail(what,
                std::string(kind) + " offset " + std::to_string(offset) + " lies inside the file header");
  }
  if (static_cast<uint64_t>(offset) + pages * kPageSize > size_) {
    return Fail(what, std::string(kind) + " offset " + std::to_string(offset) +
                          " lies past the end of the file (" + std::to_string(size_) + " bytes)");
  }
  size_t first = offset / kPageSize;
  for (size_t p = first; p < first + pages; ++p) {
    if (visited_[p]) {
      return Fail(what, std::string(kind) + " offset " + std::to_string(offset) +
                            " points at a page already in use (a loop or a shared page)");
    }
  }
  for (size_t p = first; p < first + pages; ++p) visited_[p] = 1;
  return Status::OK();
}

Status Decoder::CheckLeafHeader(const uint8_t* page, uint32_t offset, TreeWalk* walk) {
  LeafInfo leaf;
  leaf.page = page;
  leaf.offset = offset;
  leaf.count = Le16(page + kNodeKeyCount);
  leaf.rec_bits = page[kLeafRecBits];
  leaf.dup_bits = page[kLeafDupBits];
  const unsigned trl_bits = page[kLeafTrailBits];
  leaf.nbytes = page[kLeafEntryBytes];
  leaf.rec_mask = Le32(page + kLeafRecMask);
  leaf.dup_mask = page[kLeafDupMask];
  leaf.trl_mask = page[kLeafTrailMask];
  if (leaf.nbytes < 1 || leaf.nbytes > 8 || leaf.rec_bits > 32 || leaf.dup_bits > 8 || trl_bits > 8 ||
      leaf.rec_bits + leaf.dup_bits + trl_bits > 8 * leaf.nbytes) {
    return Fail(walk->what, At(offset) + ": bad entry layout (" + std::to_string(leaf.nbytes) + " bytes, " +
                                std::to_string(leaf.rec_bits) + "+" + std::to_string(leaf.dup_bits) + "+" +
                                std::to_string(trl_bits) + " bits)");
  }
  if (leaf.rec_mask != LowMask(leaf.rec_bits) || leaf.dup_mask != LowMask(leaf.dup_bits) ||
      leaf.trl_mask != LowMask(trl_bits)) {
    return Fail(walk->what, At(offset) + ": entry masks do not match the bit counts");
  }
  if (kLeafEntries + leaf.count * leaf.nbytes > kPageSize) {
    return Fail(walk->what, At(offset) + ": " + std::to_string(leaf.count) + " keys do not fit in a page");
  }
  walk->leaves.push_back(leaf);
  walk->key_count += leaf.count;
  return Status::OK();
}

Status Decoder::DecodeLeaf(const LeafInfo& leaf, const TreeWalk& walk, const char* prev_key,
                           uint32_t prev_recno, char* keys, uint32_t* recnos) const {
  const size_t n = leaf.count, nbytes = leaf.nbytes, key_length = walk.key_length;
  const unsigned rec_bits = leaf.rec_bits, dup_bits = leaf.dup_bits;
  const uint8_t* page = leaf.page;
  const uint32_t offset = leaf.offset;
  const size_t entries_end = kLeafEntries + n * nbytes;
  size_t pos = kPageSize;
  const uint8_t* entry = page + kLeafEntries;
  for (size_t i = 0; i < n; ++i, entry += nbytes) {
    const uint64_t v = LeN(entry, nbytes);
    const uint32_t recno = static_cast<uint32_t>(v & leaf.rec_mask);
    const size_t dup = (v >> rec_bits) & leaf.dup_mask;
    const size_t trail = (v >> (rec_bits + dup_bits)) & leaf.trl_mask;
    if (dup + trail > key_length) {
      return Fail(walk.what,
                  At(offset) + ": key " + std::to_string(i) + " claims more bytes than the key length");
    }
    if (i == 0 && dup != 0) {
      return Fail(walk.what, At(offset) + ": the first key shares bytes with a previous key");
    }
    const size_t stored = key_length - dup - trail;
    if (pos < entries_end + stored) {
      return Fail(walk.what, At(offset) + ": key bytes overlap the entry array");
    }
    pos -= stored;
    char* dst = keys + i * key_length;
    if (dup) CopyShort(dst, dst - key_length, dup);
    CopyShort(dst + dup, page + pos, stored);
    FillShort(dst + dup + stored, static_cast<char>(walk.trail), trail);
    recnos[i] = recno;
    const char* before = i > 0 ? dst - key_length : prev_key;
    const uint32_t before_recno = i > 0 ? recnos[i - 1] : prev_recno;
    if (before && !Before(before, before_recno, dst, recno, key_length, dup)) {
      return Fail(walk.what, At(offset) + ": keys out of order at key " + std::to_string(i));
    }
  }
  if (Le16(page + kLeafFreeSpace) != pos - entries_end) {
    return Fail(walk.what, At(offset) + ": free space " + std::to_string(Le16(page + kLeafFreeSpace)) +
                               " does not match the " + std::to_string(pos - entries_end) + " bytes unused");
  }
  return Status::OK();
}

Status Decoder::WalkNode(uint32_t offset, size_t depth, TreeWalk* walk) {
  if (depth >= kMaxTreeDepth) return Fail(walk->what, "tree is deeper than " + std::to_string(kMaxTreeDepth));
  WRENLOW_RETURN_IF_ERROR(Claim(walk->what, offset, 1, "node"));
  const uint8_t* page = data_ + offset;
  const uint16_t attributes = Le16(page + kNodeAttributes);
  const size_t n = Le16(page + kNodeKeyCount);
  if (walk->levels.size() <= depth) walk->levels.resize(depth + 1);
  walk->levels[depth].push_back({offset, Le32(page + kNodeLeft), Le32(page + kNodeRight)});

  if (attributes & kAttrLeaf) {
    if (walk->leaf_depth < 0) walk->leaf_depth = static_cast<int>(depth);
    if (walk->leaf_depth != static_cast<int>(depth)) {
      return Fail(walk->what, At(offset) + ": leaves at different depths");
    }
    return CheckLeafHeader(page, offset, walk);
  }

  if (walk->leaf_depth >= 0 && static_cast<int>(depth) >= walk->leaf_depth) {
    return Fail(walk->what, At(offset) + ": leaves at different depths");
  }
  const size_t key_length = walk->key_length;
  const size_t entry_size = key_length + kInteriorEntryExtra;
  const size_t capacity = kInteriorSpace / entry_size;
  if (n == 0) return Fail(walk->what, At(offset) + ": interior node without keys");
  if (n > capacity) {
    return Fail(walk->what, At(offset) + ": " + std::to_string(n) +
                                " keys do not fit in an interior node (at most " + std::to_string(capacity) +
                                ")");
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = page + kNodeHeaderSize + i * entry_size;
    const char* key = reinterpret_cast<const char*>(e);
    const uint32_t recno = Be32(e + key_length);
    if (i > 0 && !Before(key - entry_size, Be32(e - entry_size + key_length), key, recno, key_length, 0)) {
      return Fail(walk->what, At(offset) + ": interior keys out of order at key " + std::to_string(i));
    }
    const size_t leaf_begin = walk->leaves.size();
    WRENLOW_RETURN_IF_ERROR(WalkNode(Be32(e + key_length + 4), depth + 1, walk));
    walk->interior.push_back({key, recno, offset, i, leaf_begin, walk->leaves.size()});
  }
  return Status::OK();
}

Status Decoder::WalkTree(uint32_t root, TreeWalk* walk) {
  WRENLOW_RETURN_IF_ERROR(WalkNode(root, 0, walk));
  for (const auto& level : walk->levels) {
    for (size_t i = 0; i < level.size(); ++i) {
      uint32_t want_left = i == 0 ? kNoPage : level[i - 1].offset;
      uint32_t want_right = i + 1 == level.size() ? kNoPage : level[i + 1].offset;
      if (level[i].left != want_left || level[i].right != want_right) {
        return Fail(walk->what, At(level[i].offset) + ": sibling links do not match the tree");
      }
    }
  }
  return Status::OK();
}

Status Decoder::ReadTree(uint32_t root, TreeWalk* walk) {
  WRENLOW_RETURN_IF_ERROR(WalkTree(root, walk));
  CdxEntries* out = walk->entries;
  const size_t key_length = walk->key_length;
  out->keys.resize(walk->key_count * key_length);
  out->recnos.reserve(walk->key_count);
  std::vector<size_t> first_entry(walk->leaves.size() + 1);
  for (size_t l = 0; l < walk->leaves.size(); ++l) {
    const size_t base = out->recnos.size();
    first_entry[l] = base;
    out->recnos.resize(base + walk->leaves[l].count);
    char* keys = out->keys.data() + base * key_length;
    WRENLOW_RETURN_IF_ERROR(DecodeLeaf(walk->leaves[l], *walk, base > 0 ? keys - key_length : nullptr,
                                       base > 0 ? out->recnos[base - 1] : 0, keys,
                                       out->recnos.data() + base));
  }
  first_entry[walk->leaves.size()] = out->recnos.size();
  // Every key of a child lies at or below its interior key, and every key after the child above it.
  const char* keys = out->keys.data();
  for (const InteriorKey& k : walk->interior) {
    const size_t begin = first_entry[k.leaf_begin], end = first_entry[k.leaf_end];
    if ((end > begin &&
         Before(k.key, k.recno, keys + (end - 1) * key_length, out->recnos[end - 1], key_length, 0)) ||
        (end < out->size() &&
         !Before(k.key, k.recno, keys + end * key_length, out->recnos[end], key_length, 0))) {
      return Fail(walk->what,
                  At(k.offset) + ": key " + std::to_string(k.index) + " does not bound its child");
    }
  }
  return Status::OK();
}

Status Decoder::ReadShapes(const CdxDecodeOptions& options, bool decode_leaves, std::vector<CdxTag>* tags,
                           std::vector<TreeWalk>* walks) {
  if (size_ < kTagHeaderSize) {
    return Status::Corruption(file_ + ": file is shorter than its header (" + std::to_string(size_) +
                              " bytes)");
  }
  if (size_ > 0xFFFFFFFFull) return Status::Corruption(file_ + ": file is larger than 4 GB");
  visited_[0] = visited_[1] = 1;
  const std::string dir_what = "tag directory";
  if (Le16(data_ + kHdrKeyLength) != kTagNameLength) {
    return Fail(dir_what, "key length " + std::to_string(Le16(data_ + kHdrKeyLength)) + " is not " +
                              std::to_string(kTagNameLength));
  }
  CdxEntries directory;
  directory.key_length = kTagNameLength;
  TreeWalk dir_walk;
  dir_walk.what = dir_what;
  dir_walk.key_length = kTagNameLength;
  dir_walk.trail = kDirectoryTrail;
  dir_walk.entries = &directory;
  WRENLOW_RETURN_IF_ERROR(ReadTree(Le32(data_ + kHdrRoot), &dir_walk));

  tags->assign(directory.size(), CdxTag());
  walks->assign(directory.size(), TreeWalk());
  for (size_t t = 0; t < directory.size(); ++t) {
    CdxTag& tag = (*tags)[t];
    std::string_view name = directory.key(t);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    tag.name = std::string(name);
    for (size_t u = 0; u < t; ++u) {
      if ((*tags)[u].name == tag.name) return Fail(dir_what, "two tags named " + tag.name);
    }
    tag.header_offset = directory.recno(t);
    WRENLOW_RETURN_IF_ERROR(Claim(dir_what + ": tag " + tag.name, tag.header_offset, 2, "tag header"));
  }
  for (size_t t = 0; t < tags->size(); ++t) {
    CdxTag& tag = (*tags)[t];
    const std::string what = "tag " + tag.name;
    const uint8_t* hdr = data_ + tag.header_offset;
    const size_t key_length = Le16(hdr + kHdrKeyLength);
    if (key_length < 1 || key_length > kMaxKeyLength) {
      return Fail(what, "key length " + std::to_string(key_length) + " is outside 1.." +
                            std::to_string(kMaxKeyLength));
    }
    const size_t key_off = Le16(hdr + kHdrKeyExprOffset), key_len = Le16(hdr + kHdrKeyExprLength);
    const size_t for_off = Le16(hdr + kHdrForOffset), for_len = Le16(hdr + kHdrForLength);
    if (key_off + key_len > kPoolSize || for_off + for_len > kPoolSize) {
      return Fail(what, "expressions lie outside the expression pool");
    }
    tag.key_expression = ExpressionText(hdr + kHdrPool, key_off, key_len);
    tag.for_expression = ExpressionText(hdr + kHdrPool, for_off, for_len);
    tag.options = hdr[kHdrOptions];
    tag.descending = Le16(hdr + kHdrDescending) != 0;
    tag.entries.key_length = key_length;
    tag.trail_byte = options.trail_byte ? options.trail_byte(tag) : 0x20;

    TreeWalk& walk = (*walks)[t];
    walk.what = what;
    walk.key_length = key_length;
    walk.trail = tag.trail_byte;
    walk.entries = &tag.entries;
    if (decode_leaves) {
      WRENLOW_RETURN_IF_ERROR(ReadTree(Le32(hdr + kHdrRoot), &walk));
    } else {
      WRENLOW_RETURN_IF_ERROR(WalkTree(Le32(hdr + kHdrRoot), &walk));
    }
  }
  return Status::OK();
}

Status Decoder::Run(const CdxDecodeOptions& options, CdxFile* out) {
  CdxFile file;
  std::vector<TreeWalk> walks;
  WRENLOW_RETURN_IF_ERROR(ReadShapes(options, /*decode_leaves=*/true, &file.tags, &walks));
  std::stable_sort(file.tags.begin(), file.tags.end(),
                   [](const CdxTag& a, const CdxTag& b) { return a.header_offset < b.header_offset; });
  *out = std::move(file);
  return Status::OK();
}

// A tag's leaves are decoded in parts of about this many entries, side by side.
constexpr size_t kPartEntries = 65536;
constexpr unsigned kMaxDecodeThreads = 8;
// Entries are handed to the visitor in runs of at least this many (a part's last run may be shorter).
constexpr size_t kHandOver = 16384;

// The first and the last entry of each leaf of a tag, for the checks that span leaves.
struct LeafEnds {
  std::string first_keys, last_keys;  // key_length bytes per leaf
  std::vector<uint32_t> first_recnos, last_recnos;
};

// A run of neighbouring leaves of one tag, decoded by one worker.
struct StreamPart {
  size_t tag, leaf_begin, leaf_end;
  Status status;
};

// What Stream works out about the tags before their leaves are decoded, and what the parts leave behind.
struct StreamPlan {
  std::vector<size_t> rank;                      // by directory place: the tag's place in creation order
  std::vector<std::vector<size_t>> first_entry;  // by tag: each leaf's first entry, then the tag's count
  std::vector<StreamPart> parts;
  std::vector<LeafEnds> ends;  // by tag
};

// The entries a part hands over are decoded into buffers its worker keeps from part to part, so that
// no part pays for fresh memory (a tag of a million 55-byte keys is sixteen parts of a megabyte).
struct StreamScratch {
  std::string keys;
  std::vector<uint32_t> recnos;
};

// Tells the visitor the tags in creation order (by header offset, as Run returns them) with their counts,
// and gives each tag its rank in that order and the first entry of each of its leaves.
void Decoder::AnnounceTags(const std::vector<CdxTag>& tags, const std::vector<TreeWalk>& walks,
                           CdxVisitor* visitor, StreamPlan* plan) {
  const size_t ntags = tags.size();
  std::vector<size_t> order(ntags);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&tags](size_t a, size_t b) { return tags[a].header_offset < tags[b].header_offset; });
  plan->rank.resize(ntags);
  plan->first_entry.resize(ntags);
  std::vector<CdxTag> headers(ntags);
  std::vector<size_t> counts(ntags);
  for (size_t i = 0; i < ntags; ++i) {
    const size_t t = order[i];
    plan->rank[t] = i;
    headers[i] = tags[t];
    std::vector<size_t>& fe = plan->first_entry[t];
    fe.resize(walks[t].leaves.size() + 1);
    size_t at = 0;
    for (size_t l = 0; l < walks[t].leaves.size(); ++l) {
      fe[l] = at;
      at += walks[t].leaves[l].count;
    }
    fe.back() = at;
    counts[i] = at;
  }
  visitor->Tags(headers, counts);
}

// Cuts each tag's leaves into parts of about `part_entries` entries, and makes room for the ends of
// every leaf.
void Decoder::PlanParts(const std::vector<TreeWalk>& walks, size_t part_entries, StreamPlan* plan) {
  plan->ends.resize(walks.size());
  for (size_t t = 0; t < walks.size(); ++t) {
    const size_t leaves = walks[t].leaves.size(), kl = walks[t].key_length;
    LeafEnds& ends = plan->ends[t];
    ends.first_keys.resize(leaves * kl);
    ends.last_keys.resize(leaves * kl);
    ends.first_recnos.resize(leaves);
    ends.last_recnos.resize(leaves);
    const std::vector<size_t>& fe = plan->first_entry[t];
    size_t begin = 0;
    while (begin < leaves) {
      size_t end = begin;
      while (end < leaves && fe[end] - fe[begin] < part_entries) ++end;
      plan->parts.push_back({t, begin, end, Status::OK()});
      begin = end;
    }
  }
}

// Decodes the leaves of `part`, checking each entry against the one before it within the part, keeps
// each leaf's ends and hands the entries to the visitor. Sets part->status.
void Decoder::DecodePart(const CdxDecodeOptions& options, const std::vector<TreeWalk>& walks,
                         CdxVisitor* visitor, StreamPlan* plan, StreamPart* part,
                         StreamScratch* scratch) const {
  const TreeWalk& walk = walks[part->tag];
  const size_t kl = walk.key_length;
  LeafEnds& le = plan->ends[part->tag];
  const size_t rank = plan->rank[part->tag];
  const bool wanted = visitor->WantsEntries(rank);
  // Neighbouring leaves are handed over together, so that the visitor sees runs long enough to look
  // ahead in.
  std::string& keys = scratch->keys;
  std::vector<uint32_t>& recnos = scratch->recnos;
  size_t held = 0, held_from = plan->first_entry[part->tag][part->leaf_begin];
  const char* prev_key = nullptr;
  uint32_t prev_recno = 0;
  for (size_t l = part->leaf_begin; l < part->leaf_end; ++l) {
    const LeafInfo& leaf = walk.leaves[l];
    if (keys.size() < (held + leaf.count) * kl)
      keys.resize(std::max(keys.size() * 2, (held + leaf.count) * kl));
    if (recnos.size() < held + leaf.count) recnos.resize(std::max(recnos.size() * 2, held + leaf.count));
    char* at = keys.data() + held * kl;
    uint32_t* rat = recnos.data() + held;
    part->status = DecodeLeaf(leaf, walk, prev_key, prev_recno, at, rat);
    if (!part->status.ok()) return;
    if (leaf.count == 0) continue;
    std::memcpy(le.first_keys.data() + l * kl, at, kl);
    std::memcpy(le.last_keys.data() + l * kl, at + (leaf.count - 1) * kl, kl);
    le.first_recnos[l] = rat[0];
    le.last_recnos[l] = rat[leaf.count - 1];
    prev_key = le.last_keys.data() + l * kl;
    prev_recno = le.last_recnos[l];
    held += leaf.count;
    if (held >= kHandOver || l + 1 == part->leaf_end) {
      if (wanted) visitor->Entries(rank, held_from, keys.data(), recnos.data(), held);
      held_from += held;
      held = 0;
    }
  }
  if (held > 0 && wanted) visitor->Entries(rank, held_from, keys.data(), recnos.data(), held);
  if (options.done_with && part->leaf_end > part->leaf_begin) {
    // The part's leaves are read no more (what spans leaves was kept aside).
    uint32_t lo = UINT32_MAX, hi = 0;
    for (size_t l = part->leaf_begin; l < part->leaf_end; ++l) {
      lo = std::min(lo, walk.leaves[l].offset);
      hi = std::max(hi, walk.leaves[l].offset);
    }
    options.done_with(lo, static_cast<size_t>(hi) + kPageSize);
  }
}

// Decodes every part, side by side on up to kMaxDecodeThreads threads.
void Decoder::DecodeParts(const CdxDecodeOptions& options, const std::vector<TreeWalk>& walks,
                          CdxVisitor* visitor, StreamPlan* plan) const {
  std::vector<StreamPart>& parts = plan->parts;
  const unsigned threads =
      std::min<unsigned>({kMaxDecodeThreads, std::max(1u, std::thread::hardware_concurrency()),
                          static_cast<unsigned>(parts.size())});
  if (threads <= 1) {
    StreamScratch scratch;
    for (StreamPart& part : parts) DecodePart(options, walks, visitor, plan, &part, &scratch);
    return;
  }
  std::atomic<size_t> next{0};
  TaskGroup workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.Run([&] {
      StreamScratch scratch;
      for (size_t p = next.fetch_add(1); p < parts.size(); p = next.fetch_add(1))
        DecodePart(options, walks, visitor, plan, &parts[p], &scratch);
    });
  }
  workers.Wait();
}

// What spans leaves: the order from each leaf to the next (within a part it was checked on the way),
// and the interior keys against the entries on either side of their child.
Status Decoder::CheckAcrossLeaves(const TreeWalk& walk, const LeafEnds& le,
                                  const std::vector<size_t>& fe) const {
  const size_t kl = walk.key_length;
  size_t prev = SIZE_MAX;
  for (size_t l = 0; l < walk.leaves.size(); ++l) {
    if (walk.leaves[l].count == 0) continue;
    if (prev != SIZE_MAX && !Before(le.last_keys.data() + prev * kl, le.last_recnos[prev],
                                    le.first_keys.data() + l * kl, le.first_recnos[l], kl, 0)) {
      return Fail(walk.what, At(walk.leaves[l].offset) + ": keys out of order at key 0");
    }
    prev = l;
  }
  const size_t total = fe.back();
  // The leaf that holds entry i.
  auto leaf_of = [&fe](size_t i) {
    return static_cast<size_t>(std::upper_bound(fe.begin(), fe.end(), i) - fe.begin()) - 1;
  };
  for (const InteriorKey& k : walk.interior) {
    const size_t begin = fe[k.leaf_begin], end = fe[k.leaf_end];
    bool bad = false;
    if (end > begin) {
      const size_t l = leaf_of(end - 1);  // entry end - 1 is its last
      bad = Before(k.key, k.recno, le.last_keys.data() + l * kl, le.last_recnos[l], kl, 0);
    }
    if (!bad && end < total) {
      const size_t l = leaf_of(end);  // entry end is its first
      bad = !Before(k.key, k.recno, le.first_keys.data() + l * kl, le.first_recnos[l], kl, 0);
    }
    if (bad) {
      return Fail(walk.what, At(k.offset) + ": key " + std::to_string(k.index) + " does not bound its child");
    }
  }
  return Status::OK();
}

// The shapes first (every header and pointer checked), then the leaves decoded in parts side by side,
// then what spans the parts' leaves.
Status Decoder::Stream(const CdxDecodeOptions& options, CdxVisitor* visitor) {
  std::vector<CdxTag> tags;
  std::vector<TreeWalk> walks;
  WRENLOW_RETURN_IF_ERROR(ReadShapes(options, /*decode_leaves=*/false, &tags, &walks));
  StreamPlan plan;
  AnnounceTags(tags, walks, visitor, &plan);
  PlanParts(walks, options.part_entries ? options.part_entries : kPartEntries, &plan);
  DecodeParts(options, walks, visitor, &plan);
  for (const StreamPart& part : plan.parts) WRENLOW_RETURN_IF_ERROR(part.status);
  for (size_t t = 0; t < tags.size(); ++t)
    WRENLOW_RETURN_IF_ERROR(CheckAcrossLeaves(walks[t], plan.ends[t], plan.first_entry[t]));
  return Status::OK();
}

// ---------------------------------------------------------------------------------------------------
// Encoder

struct LeafPlan {
  size_t begin = 0;
  size_t count = 0;
  unsigned nbytes = kEmptyLeafEntryBytes;
};

struct TreePlan {
  std::vector<LeafPlan> leaves;
  std::vector<size_t> level_sizes;  // [0] = leaves ... back() = 1 (the root)
  size_t pages = 0;
};

size_t TrailingCount(const char* key, size_t key_length, char trail) {
  size_t n = 0;
  while (n < key_length && key[key_length - 1 - n] == trail) ++n;
  return n;
}

// Splits the entries into leaves. Fails (returns false, *bad = the entry) when the entries are not in
// strictly ascending (key, recno) order.
bool PlanTree(const CdxEntries& e, uint8_t trail_byte, TreePlan* out, size_t* bad) {
  TreePlan plan;
  const size_t key_length = e.key_length;
  const unsigned count_bits = CountBits(key_length);
  const char trail = static_cast<char>(trail_byte);
  const char* keys = e.keys.data();
  size_t i = 0;
  const size_t n = e.size();
  while (i < n) {
    LeafPlan leaf;
    leaf.begin = i;
    size_t stored_total = 0;
    uint32_t max_recno = 0;
    while (i < n) {
      const char* key = keys + i * key_length;
      const size_t trail_count = TrailingCount(key, key_length, trail);
      size_t shared = 0;
      if (i > 0) {
        const char* prev = key - key_length;
        shared = CommonPrefix(prev, key, key_length);
        if (shared == key_length ? e.recnos[i - 1] >= e.recnos[i]
                                 : static_cast<uint8_t>(prev[shared]) > static_cast<uint8_t>(key[shared])) {
          *bad = i;
          return false;
        }
      }
      const size_t dup = leaf.count == 0 ? 0 : std::min(shared, key_length - trail_count);
      const size_t stored = key_length - dup - trail_count;
      const uint32_t m = std::max(max_recno, e.recnos[i]);
      const unsigned nbytes = EntryBytesFor(m, count_bits);
      if (leaf.count > 0 && kLeafEntries + (leaf.count + 1) * nbytes + stored_total + stored > kPageSize)
        break;
      ++leaf.count;
      stored_total += stored;
      max_recno = m;
      leaf.nbytes = nbytes;
      ++i;
    }
    plan.leaves.push_back(leaf);
  }
  if (plan.leaves.empty()) plan.leaves.push_back(LeafPlan{});
  const size_t capacity = kInteriorSpace / (key_length + kInteriorEntryExtra);
  size_t count = plan.leaves.size();
  plan.level_sizes.push_back(count);
  while (count > 1) {
    count = (count + capacity - 1) / capacity;
    plan.level_sizes.push_back(count);
  }
  plan.pages = std::accumulate(plan.level_sizes.begin(), plan.level_sizes.end(), size_t{0});
  *out = std::move(plan);
  return true;
}

void WriteNodeHeader(uint8_t* page, uint16_t attributes, size_t n, uint32_t left, uint32_t right) {
  PutLe16(page + kNodeAttributes, attributes);
  PutLe16(page + kNodeKeyCount, static_cast<uint16_t>(n));
  PutLe32(page + kNodeLeft, left);
  PutLe32(page + kNodeRight, right);
}

// Fills leaf `page` (its node header aside) with the `count` entries (keys[j * key_length...], recnos[j]).
void WriteLeafEntries(uint8_t* page, size_t key_length, const char* keys, const uint32_t* recnos,
                      size_t count, uint8_t trail_byte, unsigned nbytes) {
  const unsigned count_bits = CountBits(key_length);
  const unsigned rec_bits = std::min(32u, 8 * nbytes - 2 * count_bits);
  PutLe32(page + kLeafRecMask, LowMask(rec_bits));
  page[kLeafDupMask] = static_cast<uint8_t>(LowMask(count_bits));
  page[kLeafTrailMask] = static_cast<uint8_t>(LowMask(count_bits));
  page[kLeafRecBits] = static_cast<uint8_t>(rec_bits);
  page[kLeafDupBits] = static_cast<uint8_t>(count_bits);
  page[kLeafTrailBits] = static_cast<uint8_t>(count_bits);
  page[kLeafEntryBytes] = static_cast<uint8_t>(nbytes);
  const char trail = static_cast<char>(trail_byte);
  size_t pos = kPageSize;
  uint8_t* entry = page + kLeafEntries;
  for (size_t j = 0; j < count; ++j, entry += nbytes) {
    const char* key = keys + j * key_length;
    const size_t trail_count = TrailingCount(key, key_length, trail);
    const size_t dup = j == 0 ? 0 : CommonPrefix(key - key_length, key, key_length - trail_count);
    const size_t stored = key_length - dup - trail_count;
    pos -= stored;
    CopyShort(reinterpret_cast<char*>(page + pos), key + dup, stored);
    const uint64_t v = static_cast<uint64_t>(recnos[j]) | (static_cast<uint64_t>(dup) << rec_bits) |
                       (static_cast<uint64_t>(trail_count) << (rec_bits + count_bits));
    PutLeN(entry, v, nbytes);
  }
  PutLe16(page + kLeafFreeSpace, static_cast<uint16_t>(pos - (kLeafEntries + count * nbytes)));
}

void WriteLeaf(uint8_t* page, const CdxEntries& e, uint8_t trail_byte, const LeafPlan& leaf) {
  WriteLeafEntries(page, e.key_length, e.keys.data() + leaf.begin * e.key_length,
                   e.recnos.data() + leaf.begin, leaf.count, trail_byte, leaf.nbytes);
}

// Writes the tree of `plan` with its root at `base`, levels top-down, each level left to right.
void WriteTree(uint8_t* file, uint32_t base, const CdxEntries& e, uint8_t trail_byte, const TreePlan& plan) {
  const size_t levels = plan.level_sizes.size();
  // first_page[l] = page index (from base) of the first node of level l (0 = leaves).
  std::vector<size_t> first_page(levels);
  size_t page_index = 0;
  for (size_t l = levels; l-- > 0;) {
    first_page[l] = page_index;
    page_index += plan.level_sizes[l];
  }
  auto offset_of = [&](size_t level, size_t k) {
    return static_cast<uint32_t>(base + (first_page[level] + k) * kPageSize);
  };
  const size_t key_length = e.key_length;
  const size_t capacity = kInteriorSpace / (key_length + kInteriorEntryExtra);
  // last[k]: index of the last entry in the subtree of node k of the level just written (SIZE_MAX if empty).
  std::vector<size_t> last(plan.leaves.size());
  for (size_t k = 0; k < plan.leaves.size(); ++k) {
    const LeafPlan& leaf = plan.leaves[k];
    uint8_t* page = file + offset_of(0, k);
    const size_t count = plan.leaves.size();
    uint16_t attributes = kAttrLeaf | (levels == 1 ? kAttrRoot : 0);
    WriteNodeHeader(page, attributes, leaf.count, k == 0 ? kNoPage : offset_of(0, k - 1),
                    k + 1 == count ? kNoPage : offset_of(0, k + 1));
    WriteLeaf(page, e, trail_byte, leaf);
    last[k] = leaf.count ? leaf.begin + leaf.count - 1 : SIZE_MAX;
  }
  for (size_t l = 1; l < levels; ++l) {
    const size_t count = plan.level_sizes[l];
    const size_t children = plan.level_sizes[l - 1];
    std::vector<size_t> next_last(count);
    for (size_t k = 0; k < count; ++k) {
      uint8_t* page = file + offset_of(l, k);
      const size_t begin = k * capacity, end = std::min(children, begin + capacity);
      WriteNodeHeader(page, l + 1 == levels ? kAttrRoot : 0, end - begin,
                      k == 0 ? kNoPage : offset_of(l, k - 1), k + 1 == count ? kNoPage : offset_of(l, k + 1));
      uint8_t* entry = page + kNodeHeaderSize;
      for (size_t c = begin; c < end; ++c, entry += key_length + kInteriorEntryExtra) {
        // Leaves are never empty in a tree with interior nodes, so last[c] names a real entry.
        std::memcpy(entry, e.keys.data() + last[c] * key_length, key_length);
        PutBe32(entry + key_length, e.recnos[last[c]]);
        PutBe32(entry + key_length + 4, offset_of(l - 1, c));
      }
      next_last[k] = last[end - 1];
    }
    last = std::move(next_last);
  }
}

void WriteHeader(uint8_t* hdr, uint32_t root, size_t key_length, uint8_t options, bool descending,
                 const std::string& key_expression, const std::string& for_expression) {
  PutLe32(hdr + kHdrRoot, root);
  PutLe16(hdr + kHdrKeyLength, static_cast<uint16_t>(key_length));
  hdr[kHdrOptions] = options;
  hdr[kHdrSignature] = kSignature;
  PutLe16(hdr + kHdrDescending, descending ? 1 : 0);
  const size_t key_len = key_expression.size() + 1;
  PutLe16(hdr + kHdrKeyExprOffset, 0);
  PutLe16(hdr + kHdrKeyExprLength, static_cast<uint16_t>(key_len));
  PutLe16(hdr + kHdrForOffset, static_cast<uint16_t>(key_len));
  PutLe16(hdr + kHdrForLength, static_cast<uint16_t>(for_expression.size() + 1));
  std::memcpy(hdr + kHdrPool, key_expression.data(), key_expression.size());
  std::memcpy(hdr + kHdrPool + key_len, for_expression.data(), for_expression.size());
}

bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

Status CheckTag(const CdxTagInput& tag, const std::string& name) {
  const std::string what = "tag \"" + tag.name + "\": ";
  if (name.empty() || name.size() > kTagNameLength || !std::all_of(name.begin(), name.end(), IsNameChar) ||
      (name[0] >= '0' && name[0] <= '9')) {
    return Status::InvalidArgument(what + "a tag name is 1 to 10 letters, digits or underscores");
  }
  if (tag.key_expression.empty()) return Status::InvalidArgument(what + "empty key expression");
  if (tag.key_expression.find('\0') != std::string::npos ||
      tag.for_expression.find('\0') != std::string::npos ||
      tag.key_expression.size() + tag.for_expression.size() + 2 > kPoolSize) {
    return Status::InvalidArgument(what + "expressions do not fit in the tag header");
  }
  if (tag.options & kOptDirectory) return Status::InvalidArgument(what + "option 0x80 is the directory's");
  const CdxEntries& e = tag.entries;
  const size_t key_length = e.key_length;
  if (key_length < 1 || key_length > kMaxKeyLength) {
    return Status::InvalidArgument(what + "key length " + std::to_string(key_length) + " is outside 1..240");
  }
  if (e.keys.size() != e.recnos.size() * key_length) {
    return Status::InvalidArgument(what + "keys are not all " + std::to_string(key_length) + " bytes long");
  }
  return Status::OK();
}

}  // namespace

const CdxTag* CdxFile::Find(std::string_view name) const {
  for (const CdxTag& tag : tags) {
    if (tag.name == name) return &tag;
  }
  return nullptr;
}

Status DecodeCdx(std::string_view bytes, CdxFile* out, const CdxDecodeOptions& options) {
  *out = CdxFile{};
  // Keys are stored compressed, so a damaged file can claim far more key bytes than it holds; when they
  // cannot be allocated the file is refused rather than the program ended.
  try {
    Decoder decoder(bytes, options.file_name);
    return decoder.Run(options, out);
  } catch (const std::bad_alloc&) {
    *out = CdxFile{};
    return Status::Corruption(options.file_name + ": its keys are too large to hold in memory");
  } catch (const std::length_error&) {
    *out = CdxFile{};
    return Status::Corruption(options.file_name + ": its keys are too large to hold in memory");
  }
}

Status DecodeCdx(std::string_view bytes, CdxVisitor* visitor, const CdxDecodeOptions& options) {
  try {
    Decoder decoder(bytes, options.file_name);
    if (decoder.Stream(options, visitor).ok()) return Status::OK();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // The whole decode names the fault precisely. Should it find none, its entries are what counts.
  CdxFile file;
  WRENLOW_RETURN_IF_ERROR(DecodeCdx(bytes, &file, options));
  std::vector<CdxTag> headers(file.tags.size());
  std::vector<size_t> counts(file.tags.size());
  for (size_t i = 0; i < file.tags.size(); ++i) {
    counts[i] = file.tags[i].entries.size();
    headers[i] = file.tags[i];
    headers[i].entries = CdxEntries();
    headers[i].entries.key_length = file.tags[i].entries.key_length;
  }
  visitor->Tags(headers, counts);
  for (size_t i = 0; i < file.tags.size(); ++i) {
    const CdxEntries& e = file.tags[i].entries;
    if (visitor->WantsEntries(i) && !e.empty())
      visitor->Entries(i, 0, e.keys.data(), e.recnos.data(), e.size());
  }
  return Status::OK();
}

Status EncodeCdx(const std::vector<CdxTagInput>& tags, std::string* out) {
  // Every tag is checked whole first, so that a list with a bad tag in it writes nothing.
  for (const CdxTagInput& tag : tags) {
    std::string name = tag.name;
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    WRENLOW_RETURN_IF_ERROR(CheckTag(tag, name));
    if (tag.entries.size() > UINT32_MAX)
      return Status::InvalidArgument("tag \"" + tag.name + "\": too many entries");
  }
  // The entries are handed over in their order: the key asked for as record i is entry i - 1's, and each
  // is written with its own record number.
  CdxPieceEncoder encoder(tags.size());
  for (const CdxTagInput& tag : tags) {
    const CdxEntries& e = tag.entries;
    RecordKeys keys;
    keys.key_of = [&e](uint32_t i, char* key) {
      std::memcpy(key, e.keys.data() + static_cast<size_t>(i - 1) * e.key_length, e.key_length);
    };
    WRENLOW_RETURN_IF_ERROR(
        encoder.AddTag(tag, nullptr, static_cast<uint32_t>(e.size()), keys, 1, e.recnos.data()));
  }
  std::vector<std::string> pieces;
  WRENLOW_RETURN_IF_ERROR(encoder.Finish(&pieces));
  std::string file;
  for (const std::string& piece : pieces) file += piece;
  *out = std::move(file);
  return Status::OK();
}

namespace {

// Directory pages enough for `tag_count` tags at any header offsets below 4 GB: an entry takes at most
// 5 bytes and a 10-byte name.
size_t DirectoryPagesFor(size_t tag_count) {
  const size_t per_leaf =
      kLeafSpace / (EntryBytesFor(0xFFFFFFFFu, CountBits(kTagNameLength)) + kTagNameLength);
  size_t count = std::max<size_t>(1, (tag_count + per_leaf - 1) / per_leaf), pages = count;
  const size_t capacity = kInteriorSpace / (kTagNameLength + kInteriorEntryExtra);
  while (count > 1) {
    count = (count + capacity - 1) / capacity;
    pages += count;
  }
  return pages;
}

// Leaf pages are kept in blocks of this many, so a large tag never needs one large buffer.
constexpr size_t kBlockPages = 2048;
// Keys are made this many at a time, in order, before they are put in leaves.
constexpr uint32_t kKeyChunk = 65536;
// How many entries ahead the records of keys asked for out of record order are asked to be loaded.
constexpr uint32_t kAhead = 8;

// The name in capitals, checked as EncodeCdx checks a tag (its entries aside), and against the names of
// the tags already added.
Status CheckNewTag(const CdxTagInput& header, const std::vector<std::string>& names, std::string* name) {
  *name = header.name;
  for (char& c : *name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  CdxTagInput bare = header;
  bare.entries = CdxEntries{};
  bare.entries.key_length = header.entries.key_length;
  WRENLOW_RETURN_IF_ERROR(CheckTag(bare, *name));
  if (std::find(names.begin(), names.end(), *name) != names.end())
    return Status::InvalidArgument("two tags named " + *name);
  return Status::OK();
}

// A tag's keys, made a chunk of kKeyChunk entries at a time in tree order, into one of two slots: with
// several threads the next chunk's keys are made while this one's are put in leaves.
//
// In a large tag whose records come in another order, each chunk's keys are made by going through the
// records in their own order and keeping those whose place falls in the chunk: the records are read
// from start to end once a chunk instead of in random order, which costs far less than a cache miss
// per key. That needs each record's place, and each record once.
class ChunkKeys {
 public:
  ChunkKeys(const RecordKeys& keys, const uint32_t* recnos, uint32_t n, size_t key_length, unsigned threads)
      : keys_(keys), recnos_(recnos), n_(n), kl_(key_length), threads_(threads) {
    if (recnos && n > 2 * kKeyChunk) {
      place_.assign(n, UINT32_MAX);
      for (uint32_t j = 0; j < n; ++j) {
        const uint32_t r = recnos[j];
        if (r < 1 || r > n || place_[r - 1] != UINT32_MAX) {
          place_.clear();  // not each record once: the keys are made entry by entry, and the order check
          break;           // of the entries names the fault
        }
        place_[r - 1] = j;
      }
    }
  }
  ChunkKeys(const ChunkKeys&) = delete;
  ChunkKeys& operator=(const ChunkKeys&) = delete;

  // Makes the keys of entries [from, from + kKeyChunk) into `slot`; when the work is shared out over
  // threads, waits for it only with `wait` (else Wait does).
  void Make(int slot, uint32_t from, bool wait) {
    const uint32_t to = std::min<uint32_t>(n_, from + kKeyChunk);
    std::string& chunk = chunks_[slot];
    chunk.resize(static_cast<size_t>(to - from) * kl_);
    char* out = chunk.data();
    const uint32_t first = place_.empty() ? from : 0, last = place_.empty() ? to : n_;
    if (threads_ <= 1 || last - first < 4096) {
      MakeRange(out, from, to, first, last);
      return;
    }
    const unsigned parts = wait ? threads_ : threads_ - 1;
    for (unsigned p = 0; p < parts; ++p) {
      const uint32_t a = first + static_cast<uint32_t>(static_cast<uint64_t>(last - first) * p / parts);
      const uint32_t b = first + static_cast<uint32_t>(static_cast<uint64_t>(last - first) * (p + 1) / parts);
      making_.Run([this, out, from, to, a, b] { MakeRange(out, from, to, a, b); });
    }
    if (wait) making_.Wait();
  }
  void Wait() { making_.Wait(); }
  const char* chunk(int slot) const { return chunks_[slot].data(); }

 private:
  uint32_t RecnoOf(uint32_t j) const { return recnos_ ? recnos_[j] : j + 1; }

  // Into `out`, the chunk of entries [from, to): entries [a, b) of it, or (by their places) the chunk's
  // entries among records [a + 1, b].
  void MakeRange(char* out, uint32_t from, uint32_t to, uint32_t a, uint32_t b) const {
    if (!place_.empty()) {
      for (uint32_t i = a; i < b; ++i) {
        const uint32_t j = place_[i];
        if (j - from < to - from) keys_.key_of(i + 1, out + static_cast<size_t>(j - from) * kl_);
      }
      return;
    }
    for (uint32_t j = a; j < b; ++j) {
      if (keys_.touch && j + kAhead < b) keys_.touch(RecnoOf(j + kAhead));
      keys_.key_of(RecnoOf(j), out + static_cast<size_t>(j - from) * kl_);
    }
  }

  const RecordKeys& keys_;
  const uint32_t* recnos_;
  uint32_t n_;
  size_t kl_;
  unsigned threads_;
  std::string chunks_[2];
  std::vector<uint32_t> place_;
  TaskGroup making_;  // declared last: an early return waits for its tasks before the chunks and places go
};

// A tag's leaves, made in order into blocks of pages; their sibling links and root flag are set once the
// tree's shape is known. For each leaf its last key and record, for the interior nodes.
class LeafWriter {
 public:
  LeafWriter(size_t key_length, uint8_t trail_byte)
      : kl_(key_length),
        count_bits_(CountBits(key_length)),
        trail_byte_(trail_byte),
        leaf_keys_(key_length * (kLeafSpace + 1), '\0'),
        leaf_recnos_(kLeafSpace + 1) {}

  // Puts the next entry in the leaf being made, or, when it is full, in a new one. `shared`: the bytes
  // its key shares with the key before it; `trail_count`: its trailing trail bytes.
  void Add(const char* key, uint32_t recno, size_t shared, size_t trail_count) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const size_t dup = count_ == 0 ? 0 : std::min(shared, kl_ - trail_count);
      const size_t stored = kl_ - dup - trail_count;
      const uint32_t m = std::max(max_recno_, recno);
      const unsigned nb = EntryBytesFor(m, count_bits_);
      if (count_ > 0 && kLeafEntries + (count_ + 1) * nb + stored_total_ + stored > kPageSize) {
        Flush();
        continue;
      }
      std::memcpy(leaf_keys_.data() + count_ * kl_, key, kl_);
      leaf_recnos_[count_] = recno;
      ++count_;
      stored_total_ += stored;
      max_recno_ = m;
      nbytes_ = nb;
      break;
    }
  }
  // Writes the last leaf (a tree has one leaf at least, empty when the tag has no entries).
  void Finish() {
    if (count_ > 0 || leaves_ == 0) Flush();
  }

  size_t leaves() const { return leaves_; }
  std::vector<std::string>& blocks() { return blocks_; }
  const char* last_key(size_t leaf) const { return last_keys_.data() + leaf * kl_; }
  uint32_t last_recno(size_t leaf) const { return last_recnos_[leaf]; }

 private:
  void Flush() {
    if (leaves_ % kBlockPages == 0) blocks_.emplace_back().reserve(kBlockPages * kPageSize);
    std::string& block = blocks_.back();
    block.resize(block.size() + kPageSize, '\0');
    uint8_t* page = reinterpret_cast<uint8_t*>(block.data() + block.size() - kPageSize);
    PutLe16(page + kNodeKeyCount, static_cast<uint16_t>(count_));
    WriteLeafEntries(page, kl_, leaf_keys_.data(), leaf_recnos_.data(), count_, trail_byte_, nbytes_);
    if (count_ > 0) {
      last_keys_.append(leaf_keys_.data() + (count_ - 1) * kl_, kl_);
      last_recnos_.push_back(leaf_recnos_[count_ - 1]);
    } else {
      last_keys_.append(kl_, '\0');
      last_recnos_.push_back(0);
    }
    ++leaves_;
    count_ = 0;
    stored_total_ = 0;
    max_recno_ = 0;
    nbytes_ = kEmptyLeafEntryBytes;
  }

  const size_t kl_;
  const unsigned count_bits_;
  const uint8_t trail_byte_;
  std::vector<std::string> blocks_;
  size_t leaves_ = 0;
  std::string last_keys_;
  std::vector<uint32_t> last_recnos_;
  // The leaf being made.
  std::string leaf_keys_;
  std::vector<uint32_t> leaf_recnos_;
  size_t count_ = 0, stored_total_ = 0;
  uint32_t max_recno_ = 0;
  unsigned nbytes_ = kEmptyLeafEntryBytes;
};

// Puts the n entries in leaves: the keys made chunk by chunk, each entry checked to come strictly after
// the one before it in (key, record) order.
Status PutEntries(const CdxTagInput& header, const uint32_t* recnos, uint32_t n, const RecordKeys& keys,
                  unsigned threads, const uint32_t* written, LeafWriter* leaves) {
  const size_t kl = header.entries.key_length;
  const char trail = static_cast<char>(header.trail_byte);
  ChunkKeys chunks(keys, recnos, n, kl, threads);
  std::string prev(kl, '\0');
  uint32_t prev_recno = 0;
  if (n > 0) chunks.Make(0, 0, true);
  for (uint32_t from = 0, slot = 0; from < n; from += kKeyChunk, slot ^= 1) {
    chunks.Wait();
    const uint32_t to = std::min<uint32_t>(n, from + kKeyChunk);
    if (to < n) chunks.Make(static_cast<int>(slot ^ 1), to, false);
    const char* chunk = chunks.chunk(static_cast<int>(slot));
    for (uint32_t j = from; j < to; ++j) {
      const char* key = chunk + static_cast<size_t>(j - from) * kl;
      const uint32_t recno = written ? written[j] : recnos ? recnos[j] : j + 1;
      const size_t trail_count = TrailingCount(key, kl, trail);
      size_t shared = 0;
      if (j > 0) {
        shared = CommonPrefix(prev.data(), key, kl);
        if (shared == kl ? prev_recno >= recno
                         : static_cast<uint8_t>(prev[shared]) > static_cast<uint8_t>(key[shared])) {
          return Status::InvalidArgument("tag \"" + header.name +
                                         "\": entries are not in ascending (key, record) order at entry " +
                                         std::to_string(j));
        }
      }
      leaves->Add(key, recno, shared, trail_count);
      std::memcpy(prev.data(), key, kl);
      prev_recno = recno;
    }
  }
  return Status::OK();
}

// The shape of a tag's tree: levels from the leaves up, laid out root first, each level left to right.
struct TreeShape {
  TreeShape(size_t leaves, size_t key_length, uint64_t first_node)
      : capacity(kInteriorSpace / (key_length + kInteriorEntryExtra)), level_sizes{leaves}, base(first_node) {
    while (level_sizes.back() > 1) level_sizes.push_back((level_sizes.back() + capacity - 1) / capacity);
    first_page.resize(level_sizes.size());
    for (size_t l = level_sizes.size(); l-- > 0;) {
      first_page[l] = pages;
      pages += level_sizes[l];
    }
  }
  size_t levels() const { return level_sizes.size(); }
  // The file offset of node k of `level` (0: the leaves).
  uint32_t OffsetOf(size_t level, size_t k) const {
    return static_cast<uint32_t>(base + (first_page[level] + k) * kPageSize);
  }

  size_t capacity;                  // keys of an interior node
  std::vector<size_t> level_sizes;  // [0] = leaves ... back() = 1 (the root)
  std::vector<size_t> first_page;   // by level: the page (counted from base) of its first node
  size_t pages = 0;
  uint64_t base;  // the offset of the root's page
};

// The tag's header and interior nodes, one piece: the header, then the interior levels root first. Each
// interior key is the last entry of its child's subtree.
std::string HeaderAndInteriorNodes(const CdxTagInput& header, const TreeShape& shape,
                                   const LeafWriter& leaves) {
  const size_t kl = header.entries.key_length;
  const size_t leaf_count = leaves.leaves(), levels = shape.levels();
  std::string top(kTagHeaderSize + (shape.pages - leaf_count) * kPageSize, '\0');
  uint8_t* top_data = reinterpret_cast<uint8_t*>(top.data());
  uint8_t options = static_cast<uint8_t>((header.options | kOptRegular) & ~kOptFor);
  if (!header.for_expression.empty()) options |= kOptFor;
  WriteHeader(top_data, static_cast<uint32_t>(shape.base), kl, options, header.descending,
              header.key_expression, header.for_expression);
  // last[k]: the leaf whose last entry ends the subtree of node k of the level just made.
  std::vector<size_t> last(leaf_count);
  std::iota(last.begin(), last.end(), size_t{0});
  for (size_t l = 1; l < levels; ++l) {
    const size_t nodes = shape.level_sizes[l], children = shape.level_sizes[l - 1];
    std::vector<size_t> next_last(nodes);
    for (size_t k = 0; k < nodes; ++k) {
      uint8_t* page = top_data + kTagHeaderSize + (shape.first_page[l] + k) * kPageSize;
      const size_t begin = k * shape.capacity, stop = std::min(children, begin + shape.capacity);
      WriteNodeHeader(page, l + 1 == levels ? kAttrRoot : 0, stop - begin,
                      k == 0 ? kNoPage : shape.OffsetOf(l, k - 1),
                      k + 1 == nodes ? kNoPage : shape.OffsetOf(l, k + 1));
      uint8_t* entry = page + kNodeHeaderSize;
      for (size_t c = begin; c < stop; ++c, entry += kl + kInteriorEntryExtra) {
        std::memcpy(entry, leaves.last_key(last[c]), kl);
        PutBe32(entry + kl, leaves.last_recno(last[c]));
        PutBe32(entry + kl + 4, shape.OffsetOf(l - 1, c));
      }
      next_last[k] = last[stop - 1];
    }
    last = std::move(next_last);
  }
  return top;
}

// The leaves' node headers, now that their places are known.
void LinkLeaves(const TreeShape& shape, LeafWriter* leaves) {
  const size_t count = leaves->leaves();
  std::vector<std::string>& blocks = leaves->blocks();
  for (size_t k = 0; k < count; ++k) {
    uint8_t* page =
        reinterpret_cast<uint8_t*>(blocks[k / kBlockPages].data() + (k % kBlockPages) * kPageSize);
    WriteNodeHeader(page, kAttrLeaf | (shape.levels() == 1 ? kAttrRoot : 0), Le16(page + kNodeKeyCount),
                    k == 0 ? kNoPage : shape.OffsetOf(0, k - 1),
                    k + 1 == count ? kNoPage : shape.OffsetOf(0, k + 1));
  }
}

}  // namespace

CdxPieceEncoder::CdxPieceEncoder(size_t tag_count, Sink sink)
    : tag_count_(tag_count),
      sink_(std::move(sink)),
      dir_pages_(DirectoryPagesFor(tag_count)),
      offset_(kTagHeaderSize + dir_pages_ * kPageSize) {}

// The tag is checked and its entries put in leaves (MakeLeaves); AddLeaves places them.
struct CdxPieceEncoder::Leaves {
  Leaves(size_t key_length, uint8_t trail) : writer(key_length, trail) {}
  LeafWriter writer;
};

void CdxPieceEncoder::LeavesDeleter::operator()(Leaves* leaves) const { delete leaves; }

Status CdxPieceEncoder::MakeLeaves(const CdxTagInput& header, const uint32_t* recnos, uint32_t n,
                                   const RecordKeys& keys, unsigned threads, const uint32_t* written,
                                   LeavesPtr* out) {
  std::string name;
  WRENLOW_RETURN_IF_ERROR(CheckNewTag(header, {}, &name));
  LeavesPtr made(new Leaves(header.entries.key_length, header.trail_byte));
  WRENLOW_RETURN_IF_ERROR(PutEntries(header, recnos, n, keys, threads, written, &made->writer));
  made->writer.Finish();
  *out = std::move(made);
  return Status::OK();
}

Status CdxPieceEncoder::AddTag(const CdxTagInput& header, const uint32_t* recnos, uint32_t n,
                               const RecordKeys& keys, unsigned threads, const uint32_t* written) {
  if (failed_) return Status::InvalidArgument("an earlier tag was refused");
  if (names_.size() >= tag_count_) {
    failed_ = true;
    return Status::InvalidArgument("more tags than announced");
  }
  std::string name;
  if (Status st = CheckNewTag(header, names_, &name); !st.ok()) {
    failed_ = true;
    return st;
  }
  LeavesPtr leaves;
  if (Status st = MakeLeaves(header, recnos, n, keys, threads, written, &leaves); !st.ok()) {
    failed_ = true;
    return st;
  }
  return AddLeaves(header, std::move(leaves));
}

// The tree's shape is worked out from the number of leaves, the header and interior nodes made and the
// leaves linked; then the tag's bytes are handed over, the header and interior nodes first.
Status CdxPieceEncoder::AddLeaves(const CdxTagInput& header, LeavesPtr made) {
  if (failed_) return Status::InvalidArgument("an earlier tag was refused");
  failed_ = true;
  if (names_.size() >= tag_count_) return Status::InvalidArgument("more tags than announced");
  std::string name;
  WRENLOW_RETURN_IF_ERROR(CheckNewTag(header, names_, &name));
  LeafWriter& leaves = made->writer;

  const uint64_t hdr = offset_;
  const TreeShape shape(leaves.leaves(), header.entries.key_length, hdr + kTagHeaderSize);
  const uint64_t end = shape.base + static_cast<uint64_t>(shape.pages) * kPageSize;
  if (end > 0xFFFFFFFFull) return Status::InvalidArgument("the index would be larger than 4 GB");
  std::string top = HeaderAndInteriorNodes(header, shape, leaves);
  LinkLeaves(shape, &leaves);

  std::vector<std::string>& blocks = leaves.blocks();
  if (sink_) {
    uint64_t at = hdr;
    WRENLOW_RETURN_IF_ERROR(sink_(at, top));
    at += top.size();
    std::string().swap(top);
    for (std::string& b : blocks) {
      WRENLOW_RETURN_IF_ERROR(sink_(at, b));
      at += b.size();
      std::string().swap(b);
    }
  } else {
    pieces_.push_back(std::move(top));
    for (std::string& b : blocks) pieces_.push_back(std::move(b));
  }
  names_.push_back(name);
  header_offsets_.push_back(hdr);
  offset_ = end;
  failed_ = false;
  return Status::OK();
}

Status CdxPieceEncoder::Finish(std::vector<std::string>* pieces) {
  if (failed_) return Status::InvalidArgument("an earlier tag was refused");
  if (names_.size() != tag_count_) return Status::InvalidArgument("fewer tags than announced");
  std::vector<size_t> by_name(names_.size());
  std::iota(by_name.begin(), by_name.end(), size_t{0});
  std::sort(by_name.begin(), by_name.end(), [&](size_t a, size_t b) { return names_[a] < names_[b]; });
  CdxEntries directory;
  directory.key_length = kTagNameLength;
  for (size_t t : by_name)
    directory.Add(CdxCharacterKey(names_[t], kTagNameLength), static_cast<uint32_t>(header_offsets_[t]));
  TreePlan plan;
  size_t bad = 0;
  PlanTree(directory, kDirectoryTrail, &plan, &bad);  // names are sorted and distinct
  if (plan.pages > dir_pages_) return Status::InvalidArgument("the directory outgrew its pages");
  std::string first(kTagHeaderSize + dir_pages_ * kPageSize, '\0');
  uint8_t* data = reinterpret_cast<uint8_t*>(first.data());
  WriteHeader(data, static_cast<uint32_t>(kTagHeaderSize), kTagNameLength, kOptDirectoryTag, false, "", "");
  WriteTree(data, static_cast<uint32_t>(kTagHeaderSize), directory, kDirectoryTrail, plan);
  pieces->clear();
  failed_ = true;  // the bytes are handed over
  if (sink_) return sink_(0, first);
  pieces->reserve(pieces_.size() + 1);
  pieces->push_back(std::move(first));
  for (std::string& p : pieces_) pieces->push_back(std::move(p));
  pieces_.clear();
  return Status::OK();
}

}  // namespace wrenlow

// ---------------------------------------------------------------------------------------------------
// One node (cdx_node.h)

namespace wrenlow {

size_t CdxInteriorCapacity(size_t key_length) {
  return cdx::kInteriorSpace / (key_length + cdx::kInteriorEntryExtra);
}

size_t CdxLeafStoredBytes(const CdxEntries& e, size_t begin, size_t i, uint8_t trail_byte) {
  const size_t kl = e.key_length;
  const char* key = e.keys.data() + i * kl;
  const size_t trail_count = TrailingCount(key, kl, static_cast<char>(trail_byte));
  const size_t dup = i == begin ? 0 : CommonPrefix(key - kl, key, kl - trail_count);
  return kl - dup - trail_count;
}

bool CdxLeafFitsSized(size_t key_length, size_t count, uint32_t max_recno, size_t stored) {
  using namespace cdx;
  const unsigned nbytes = count == 0 ? kEmptyLeafEntryBytes : EntryBytesFor(max_recno, CountBits(key_length));
  return kLeafEntries + count * nbytes + stored <= kPageSize;
}

bool CdxLeafFits(const CdxEntries& e, size_t begin, size_t end, uint8_t trail_byte) {
  uint32_t max_recno = 0;
  size_t stored_total = 0;
  for (size_t i = begin; i < end; ++i) {
    stored_total += CdxLeafStoredBytes(e, begin, i, trail_byte);
    max_recno = std::max(max_recno, e.recnos[i]);
  }
  return CdxLeafFitsSized(e.key_length, end - begin, max_recno, stored_total);
}

bool EncodeCdxNode(const CdxNode& node, uint8_t trail, char* out) {
  using namespace cdx;
  uint8_t* page = reinterpret_cast<uint8_t*>(out);
  const CdxEntries& e = node.entries;
  const size_t kl = e.key_length, n = e.size();
  if (kl < 1 || kl > kMaxKeyLength || e.keys.size() != n * kl) return false;
  std::memset(page, 0, kPageSize);
  if (node.leaf) {
    if (!CdxLeafFits(e, 0, n, trail)) return false;
    uint32_t max_recno = 0;
    for (uint32_t r : e.recnos) max_recno = std::max(max_recno, r);
    const unsigned nbytes = n == 0 ? kEmptyLeafEntryBytes : EntryBytesFor(max_recno, CountBits(kl));
    WriteNodeHeader(page, static_cast<uint16_t>(kAttrLeaf | (node.root ? kAttrRoot : 0)), n, node.left,
                    node.right);
    WriteLeafEntries(page, kl, e.keys.data(), e.recnos.data(), n, trail, nbytes);
    return true;
  }
  if (n == 0 || n > CdxInteriorCapacity(kl) || node.children.size() != n) return false;
  WriteNodeHeader(page, node.root ? kAttrRoot : 0, n, node.left, node.right);
  uint8_t* entry = page + kNodeHeaderSize;
  for (size_t i = 0; i < n; ++i, entry += kl + kInteriorEntryExtra) {
    std::memcpy(entry, e.keys.data() + i * kl, kl);
    PutBe32(entry + kl, e.recnos[i]);
    PutBe32(entry + kl + 4, node.children[i]);
  }
  return true;
}

Status DecodeCdxNode(const char* in, size_t kl, uint8_t trail, CdxNode* out) {
  using namespace cdx;
  const uint8_t* page = reinterpret_cast<const uint8_t*>(in);
  CdxNode node;
  const uint16_t attributes = Le16(page + kNodeAttributes);
  const size_t n = Le16(page + kNodeKeyCount);
  node.leaf = (attributes & kAttrLeaf) != 0;
  node.root = (attributes & kAttrRoot) != 0;
  node.left = Le32(page + kNodeLeft);
  node.right = Le32(page + kNodeRight);
  node.entries.key_length = kl;
  if (kl < 1 || kl > kMaxKeyLength) return Status::Corruption("key length " + std::to_string(kl));
  auto ordered = [&node, kl](size_t i) {
    const CdxEntries& e = node.entries;
    return Before(e.keys.data() + (i - 1) * kl, e.recnos[i - 1], e.keys.data() + i * kl, e.recnos[i], kl, 0);
  };
  if (!node.leaf) {
    if (n == 0 || n > CdxInteriorCapacity(kl))
      return Status::Corruption("an interior node holds " + std::to_string(n) + " keys");
    const uint8_t* entry = page + kNodeHeaderSize;
    for (size_t i = 0; i < n; ++i, entry += kl + kInteriorEntryExtra) {
      node.entries.Add(std::string_view(reinterpret_cast<const char*>(entry), kl), Be32(entry + kl));
      node.children.push_back(Be32(entry + kl + 4));
      if (i > 0 && !ordered(i)) return Status::Corruption("interior keys out of order");
    }
    *out = std::move(node);
    return Status::OK();
  }
  const unsigned rec_bits = page[kLeafRecBits], dup_bits = page[kLeafDupBits],
                 trl_bits = page[kLeafTrailBits];
  const unsigned nbytes = page[kLeafEntryBytes];
  const uint32_t rec_mask = Le32(page + kLeafRecMask);
  if (nbytes < 1 || nbytes > 8 || rec_bits > 32 || dup_bits > 8 || trl_bits > 8 ||
      rec_bits + dup_bits + trl_bits > 8 * nbytes || rec_mask != LowMask(rec_bits) ||
      page[kLeafDupMask] != LowMask(dup_bits) || page[kLeafTrailMask] != LowMask(trl_bits) ||
      kLeafEntries + n * nbytes > kPageSize) {
    return Status::Corruption("a leaf's entry layout does not hold together");
  }
  const size_t entries_end = kLeafEntries + n * nbytes;
  size_t pos = kPageSize;
  node.entries.keys.resize(n * kl);
  node.entries.recnos.resize(n);
  const uint8_t* entry = page + kLeafEntries;
  for (size_t i = 0; i < n; ++i, entry += nbytes) {
    const uint64_t v = LeN(entry, nbytes);
    const size_t dup = (v >> rec_bits) & page[kLeafDupMask];
    const size_t trail_count = (v >> (rec_bits + dup_bits)) & page[kLeafTrailMask];
    if (dup + trail_count > kl || (i == 0 && dup != 0))
      return Status::Corruption("a leaf's key claims bytes it cannot have");
    const size_t stored = kl - dup - trail_count;
    if (pos < entries_end + stored) return Status::Corruption("a leaf's key bytes overlap its entries");
    pos -= stored;
    char* dst = node.entries.keys.data() + i * kl;
    if (dup) std::memcpy(dst, dst - kl, dup);
    std::memcpy(dst + dup, page + pos, stored);
    std::memset(dst + dup + stored, trail, trail_count);
    node.entries.recnos[i] = static_cast<uint32_t>(v & rec_mask);
    if (i > 0 && !ordered(i)) return Status::Corruption("a leaf's keys are out of order");
  }
  if (Le16(page + kLeafFreeSpace) != pos - entries_end)
    return Status::Corruption("a leaf's free count does not match its unused bytes");
  *out = std::move(node);
  return Status::OK();
}

}  // namespace wrenlow
