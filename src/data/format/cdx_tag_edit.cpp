/*
 * Changes a tree kept as decoded nodes in nodes_, keyed by page offset and loaded when first
 * reached. Insert and Erase walk down from the root, record the route as a path, change the leaf,
 * bring the entries above it up to date and only then split, since a split shifts the positions
 * the path records. Changed nodes are marked dirty, and Pages encodes just those. failed_ is
 * raised before a change and lowered when it succeeds, so a half-made change is not handed out.
 */
#include "data/format/cdx_tag_edit.h"

#include <algorithm>
#include <cstring>

#include "data/util/byte_order.h"

namespace wrenlow {
namespace {

using namespace cdx;

// Whether entry (ka, ra) comes before (kb, rb): keys as unsigned bytes, then record numbers.
bool Less(const char* ka, uint32_t ra, const char* kb, uint32_t rb, size_t kl) {
  const int c = std::memcmp(ka, kb, kl);
  return c != 0 ? c < 0 : ra < rb;
}

// The first entry of `e` that is not before (key, recno).
size_t LowerBound(const CdxEntries& e, const char* key, uint32_t recno) {
  size_t lo = 0, hi = e.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (Less(e.keys.data() + mid * e.key_length, e.recnos[mid], key, recno, e.key_length)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

bool SameEntry(const CdxEntries& e, size_t i, const char* key, uint32_t recno) {
  return e.recnos[i] == recno && std::memcmp(e.keys.data() + i * e.key_length, key, e.key_length) == 0;
}

// Keys lie end to end in one string, entry i at i * key_length, so keys and record numbers must
// shift together. When `at` equals the count, the entry is appended.
void InsertEntry(CdxEntries* e, size_t at, const char* key, uint32_t recno) {
  e->keys.insert(at * e->key_length, key, e->key_length);
  e->recnos.insert(e->recnos.begin() + static_cast<std::ptrdiff_t>(at), recno);
}

void EraseEntry(CdxEntries* e, size_t at) {
  e->keys.erase(at * e->key_length, e->key_length);
  e->recnos.erase(e->recnos.begin() + static_cast<std::ptrdiff_t>(at));
}

void SetEntry(CdxEntries* e, size_t at, const char* key, uint32_t recno) {
  std::memcpy(e->keys.data() + at * e->key_length, key, e->key_length);
  e->recnos[at] = recno;
}

CdxEntries Slice(const CdxEntries& e, size_t begin, size_t end) {
  CdxEntries out;
  out.key_length = e.key_length;
  out.keys.assign(e.keys, begin * e.key_length, (end - begin) * e.key_length);
  out.recnos.assign(e.recnos.begin() + static_cast<std::ptrdiff_t>(begin),
                    e.recnos.begin() + static_cast<std::ptrdiff_t>(end));
  return out;
}

// A leaf's room depends on the bytes its keys share and on its record numbers, so it has to be
// measured; an interior node is judged by count alone.
bool Fits(const CdxNode& n, uint8_t trail) {
  return n.leaf ? CdxLeafFits(n.entries, 0, n.entries.size(), trail)
                : n.entries.size() <= CdxInteriorCapacity(n.entries.key_length);
}

}  // namespace

CdxTagEdit::CdxTagEdit(uint32_t header, size_t key_length, uint8_t trail, ReadPage read, uint64_t* end)
    : header_(header), kl_(key_length), trail_(trail), read_(std::move(read)), end_(end) {}

// Runs at the first change. Later calls must not read the header again, because root_ and
// header_page_ may by then hold a root moved by Split.
Status CdxTagEdit::Start() {
  if (started_) return Status::OK();
  header_page_.assign(kPageSize, '\0');
  WRENLOW_RETURN_IF_ERROR(read_(header_, header_page_.data()));
  if (Le16(header_page_.data() + kHdrKeyLength) != kl_)
    return Status::Corruption("the tag's header gives another key length");
  root_ = Le32(header_page_.data() + kHdrRoot);
  started_ = true;
  return Status::OK();
}

// Measures the whole leaf once and then relies on the kept figures, which Insert and Erase adjust.
// Code that changes the entries in another way must clear `sized`, or the answer is about the old
// entries.
bool CdxTagEdit::LeafFits(Held* held) const {
  const CdxEntries& e = held->node.entries;
  if (!held->sized) {
    held->stored = 0;
    held->max_recno = 0;
    for (size_t i = 0; i < e.size(); ++i) {
      held->stored += CdxLeafStoredBytes(e, 0, i, trail_);
      held->max_recno = std::max(held->max_recno, e.recnos[i]);
    }
    held->sized = true;
  }
  return CdxLeafFitsSized(kl_, e.size(), held->max_recno, held->stored);
}

bool CdxTagEdit::LeafSizesKept() const {
  for (const auto& [offset, held] : nodes_) {
    if (!held.node.leaf || !held.sized) continue;
    // This starts with sized false, so LeafFits measures the copy from scratch.
    Held again;
    again.node = held.node;
    LeafFits(&again);
    if (again.stored != held.stored || again.max_recno != held.max_recno) return false;
  }
  return true;
}

// The pointer stays good while other nodes are added, since std::map does not move its elements,
// and ends when this node is erased. Pages added by Split are found in nodes_, so they are not
// looked for in the file.
Status CdxTagEdit::Load(uint32_t offset, CdxNode** out) {
  auto it = nodes_.find(offset);
  if (it != nodes_.end()) {
    *out = &it->second.node;
    return Status::OK();
  }
  if (offset % kPageSize != 0 || offset < kTagHeaderSize || offset >= *end_)
    return Status::Corruption("a node pointer " + std::to_string(offset) + " lies outside the file");
  std::string page(kPageSize, '\0');
  WRENLOW_RETURN_IF_ERROR(read_(offset, page.data()));
  Held held;
  WRENLOW_RETURN_IF_ERROR(DecodeCdxNode(page.data(), kl_, trail_, &held.node));
  // Only pages in the encoder's own layout are changed: a page that encodes back to other bytes (another
  // tool's node, an attribute bit the encoder does not write) is left to a rebuild of the whole file.
  std::string again(kPageSize, '\0');
  if (!EncodeCdxNode(held.node, trail_, again.data()) || again != page)
    return Status::NotSupported("the node at " + std::to_string(offset) +
                                " is not laid out as the store writes it");
  *out = &nodes_.emplace(offset, std::move(held)).first->second.node;
  return Status::OK();
}

// Interior entries are subtree maxima, so the child to follow is the first whose entry is not
// before the target: with maxima 10, 20 and 30, a search for 15 takes the second child.
Status CdxTagEdit::Descend(std::string_view key, uint32_t recno, bool for_insert, std::vector<Step>* path) {
  path->clear();
  uint32_t at = root_;
  // The limit also ends a walk through node pointers that form a loop.
  for (size_t depth = 0; depth < kMaxTreeDepth; ++depth) {
    CdxNode* node = nullptr;
    WRENLOW_RETURN_IF_ERROR(Load(at, &node));
    if (node->leaf) {
      path->push_back({at, 0});
      return Status::OK();
    }
    size_t i = LowerBound(node->entries, key.data(), recno);
    if (i == node->entries.size()) {
      if (!for_insert) return Status::Corruption("the index does not hold an entry it should");
      i = node->entries.size() - 1;  // past every entry: into the last child, whose greatest entry rises
    }
    path->push_back({at, i});
    at = node->children[i];
  }
  return Status::Corruption("the tree is deeper than " + std::to_string(kMaxTreeDepth) + " levels");
}

// Serves a maximum that fell after an erase as well as one that rose. The child must hold an
// entry, since `last` is its size less one.
void CdxTagEdit::RaiseMaxima(const std::vector<Step>& path, size_t depth) {
  for (size_t d = depth; d > 0; --d) {
    Held& parent = nodes_.at(path[d - 1].offset);
    const CdxEntries& child = nodes_.at(path[d].offset).node.entries;
    const size_t i = path[d - 1].index, last = child.size() - 1;
    const char* key = child.keys.data() + last * kl_;
    if (SameEntry(parent.node.entries, i, key, child.recnos[last])) return;
    SetEntry(&parent.node.entries, i, key, child.recnos[last]);
    parent.dirty = true;
    // Only a node's last entry is its own maximum, so a change further left does not show above.
    if (i + 1 != parent.node.entries.size()) return;
  }
}

Status CdxTagEdit::NewPage(uint32_t* offset) {
  // Node offsets are 32 bits wide and must be multiples of the page size, as Load demands.
  if (*end_ % kPageSize != 0 || *end_ + kPageSize > 0xFFFFFFFFull)
    return Status::NotSupported("the index file cannot grow by a page");
  *offset = static_cast<uint32_t>(*end_);
  *end_ += kPageSize;
  return Status::OK();
}

// The first part stays on the old page, so the left sibling's link and the parent's child pointer
// still hold. The last part keeps the node's greatest entry, which RaiseMaxima has already carried
// up, so levels above the parent change only if the parent overfills too.
Status CdxTagEdit::Split(const std::vector<Step>& path, size_t depth, bool at_end) {
  const uint32_t offset = path[depth].offset;
  // This is a copy because the old node is overwritten by the first part while later parts and the
  // maxima are still taken from it.
  CdxNode whole = nodes_.at(offset).node;
  const size_t n = whole.entries.size();
  // The parts the entries go into, as [begin, end) ranges: an entry added after all others of the last
  // node of its level goes into a page of its own (appended entries then fill pages up one by one); any
  // other overfull node is cut into the fewest parts of even count that fit.
  std::vector<size_t> cuts;
  auto fits = [&](size_t b, size_t e) {
    return whole.leaf ? CdxLeafFits(whole.entries, b, e, trail_) : e - b <= CdxInteriorCapacity(kl_);
  };
  // Ten entries become nine and one.
  if (at_end && whole.right == kNoPage && n >= 2 && fits(0, n - 1)) {
    cuts = {0, n - 1, n};
  } else {
    // Two parts may not be enough, as equal counts can need unequal room. Seven entries are cut at
    // 0, 3, 7 for two parts, then at 0, 2, 4, 7 for three.
    for (size_t m = 2; m <= n && cuts.empty(); ++m) {
      std::vector<size_t> c;
      for (size_t k = 0; k <= m; ++k) c.push_back(n * k / m);
      bool all = true;
      for (size_t k = 0; k < m && all; ++k) all = fits(c[k], c[k + 1]);
      if (all) cuts = std::move(c);
    }
    if (cuts.empty()) return Status::NotSupported("a node cannot be split");
  }
  const size_t parts = cuts.size() - 1;
  std::vector<uint32_t> pages = {offset};
  for (size_t k = 1; k < parts; ++k) {
    uint32_t page = 0;
    WRENLOW_RETURN_IF_ERROR(NewPage(&page));
    pages.push_back(page);
  }
  const uint32_t old_right = whole.right;
  // The right neighbour may hang from another parent and so be off the path; it is loaded before
  // any part is stored.
  if (old_right != kNoPage) {
    CdxNode* right = nullptr;
    WRENLOW_RETURN_IF_ERROR(Load(old_right, &right));
    right->left = pages.back();
    nodes_.at(old_right).dirty = true;
  }
  for (size_t k = 0; k < parts; ++k) {
    CdxNode part;
    part.leaf = whole.leaf;
    part.root = false;
    part.left = k == 0 ? whole.left : pages[k - 1];
    part.right = k + 1 == parts ? old_right : pages[k + 1];
    part.entries = Slice(whole.entries, cuts[k], cuts[k + 1]);
    if (!whole.leaf) {
      part.children.assign(whole.children.begin() + static_cast<std::ptrdiff_t>(cuts[k]),
                           whole.children.begin() + static_cast<std::ptrdiff_t>(cuts[k + 1]));
    }
    Held& held = nodes_[pages[k]];
    held.node = std::move(part);
    held.sized = false;
    held.dirty = true;
  }
  // The greatest entry of each part, for the level above.
  auto last_of = [&](size_t k, const char** key, uint32_t* recno) {
    const size_t at = cuts[k + 1] - 1;
    *key = whole.entries.keys.data() + at * kl_;
    *recno = whole.entries.recnos[at];
  };
  // The old root is now an ordinary node, so the tree grows by a level: a new page takes one entry
  // and one child per part, and the header is pointed at it.
  if (depth == 0) {
    if (parts > CdxInteriorCapacity(kl_)) return Status::NotSupported("a root cannot be split");
    CdxNode root;
    root.leaf = false;
    root.root = true;
    root.entries.key_length = kl_;
    for (size_t k = 0; k < parts; ++k) {
      const char* key;
      uint32_t recno;
      last_of(k, &key, &recno);
      root.entries.Add(std::string_view(key, kl_), recno);
      root.children.push_back(pages[k]);
    }
    uint32_t page = 0;
    WRENLOW_RETURN_IF_ERROR(NewPage(&page));
    Held& held = nodes_[page];
    held.node = std::move(root);
    held.sized = false;
    held.dirty = true;
    root_ = page;
    PutLe32(header_page_.data() + kHdrRoot, page);
    header_dirty_ = true;
    return Status::OK();
  }
  Held& parent = nodes_.at(path[depth - 1].offset);
  const size_t i = path[depth - 1].index;
  // Taken before the loop below makes the parent longer.
  const bool last_child = i + 1 == parent.node.entries.size();
  for (size_t k = 0; k < parts; ++k) {
    const char* key;
    uint32_t recno;
    last_of(k, &key, &recno);
    // Entry i still leads to the old page and falls to the first part's maximum. The others go in
    // right after it: with i = 2 and three parts, at 3 and 4, for entries and children alike.
    if (k == 0) {
      SetEntry(&parent.node.entries, i, key, recno);
    } else {
      InsertEntry(&parent.node.entries, i + k, key, recno);
      parent.node.children.insert(parent.node.children.begin() + static_cast<std::ptrdiff_t>(i + k),
                                  pages[k]);
    }
  }
  parent.dirty = true;
  if (Fits(parent.node, trail_)) return Status::OK();
  return Split(path, depth - 1, at_end && last_child);
}

Status CdxTagEdit::Unlink(const std::vector<Step>& path, size_t depth) {
  if (depth == 0) return Status::NotSupported("the root would be left empty");
  const uint32_t offset = path[depth].offset;
  const CdxNode node = nodes_.at(offset).node;
  // Siblings may have other parents, but unless they are relinked a walk along the level would
  // still reach the unused page.
  for (uint32_t side : {node.left, node.right}) {
    if (side == kNoPage) continue;
    CdxNode* neighbour = nullptr;
    WRENLOW_RETURN_IF_ERROR(Load(side, &neighbour));
    if (side == node.left) {
      neighbour->right = node.right;
    } else {
      neighbour->left = node.left;
    }
    nodes_.at(side).dirty = true;
  }
  nodes_.erase(offset);  // the page is no longer reached: it is left as it is, unused
  Held& parent = nodes_.at(path[depth - 1].offset);
  const size_t i = path[depth - 1].index;
  // A parent with this one entry would be left empty, so it goes out whole as well, and so on
  // upwards; reaching the root ends in NotSupported.
  if (parent.node.entries.size() == 1) return Unlink(path, depth - 1);
  EraseEntry(&parent.node.entries, i);
  parent.node.children.erase(parent.node.children.begin() + static_cast<std::ptrdiff_t>(i));
  parent.dirty = true;
  // The entry removed was the parent's greatest, so the one before it takes over.
  if (i == parent.node.entries.size()) RaiseMaxima(path, depth - 1);
  return Status::OK();
}

Status CdxTagEdit::Erase(std::string_view key, uint32_t recno) {
  if (failed_) return Status::InvalidArgument("an earlier change of the tag failed");
  // Raised first, so that every early return below leaves the edit closed.
  failed_ = true;
  if (key.size() != kl_) return Status::InvalidArgument("a key of the wrong length");
  WRENLOW_RETURN_IF_ERROR(Start());
  std::vector<Step> path;
  WRENLOW_RETURN_IF_ERROR(Descend(key, recno, /*for_insert=*/false, &path));
  Held& leaf = nodes_.at(path.back().offset);
  CdxEntries& e = leaf.node.entries;
  const size_t at = LowerBound(e, key.data(), recno);
  if (at == e.size() || !SameEntry(e, at, key.data(), recno))
    return Status::Corruption("the index does not hold an entry it should");
  // A leaf that is itself the root is not unlinked but emptied in place below.
  if (e.size() == 1 && !leaf.node.root) {
    WRENLOW_RETURN_IF_ERROR(Unlink(path, path.size() - 1));
    failed_ = false;
    return Status::OK();
  }
  // Only the erased entry and the one after it (which now follows the one before) store other bytes.
  LeafFits(&leaf);
  // With keys AAAA, ABAA and ABAB the leaf stores 4 + 3 + 1 = 8 bytes. Erasing ABAA takes off 3 +
  // 1, and ABAB, now sharing only one byte with AAAA, adds 3, which makes 7.
  size_t gone = CdxLeafStoredBytes(e, 0, at, trail_);
  if (at + 1 < e.size()) gone += CdxLeafStoredBytes(e, 0, at + 1, trail_);
  EraseEntry(&e, at);
  leaf.stored = leaf.stored - gone + (at < e.size() ? CdxLeafStoredBytes(e, 0, at, trail_) : 0);
  if (recno == leaf.max_recno) leaf.sized = false;  // the greatest number is worked out again
  leaf.dirty = true;
  // This must come before the split, after which the path's positions may no longer match the
  // nodes.
  if (at == e.size() && !e.empty()) RaiseMaxima(path, path.size() - 1);
  // The key after the one erased now shares its bytes with the key before it, which may be fewer: the
  // leaf can need more room than before.
  if (!LeafFits(&leaf)) WRENLOW_RETURN_IF_ERROR(Split(path, path.size() - 1, /*at_end=*/false));
  failed_ = false;
  return Status::OK();
}

Status CdxTagEdit::Insert(std::string_view key, uint32_t recno) {
  if (failed_) return Status::InvalidArgument("an earlier change of the tag failed");
  failed_ = true;
  if (key.size() != kl_) return Status::InvalidArgument("a key of the wrong length");
  WRENLOW_RETURN_IF_ERROR(Start());
  std::vector<Step> path;
  WRENLOW_RETURN_IF_ERROR(Descend(key, recno, /*for_insert=*/true, &path));
  Held& leaf = nodes_.at(path.back().offset);
  CdxEntries& e = leaf.node.entries;
  const size_t at = LowerBound(e, key.data(), recno);
  // Equal keys may stand side by side under different record numbers; only the same pair is
  // refused.
  if (at < e.size() && SameEntry(e, at, key.data(), recno))
    return Status::Corruption("the index holds an entry twice");
  // Only the new entry and the one it now comes before store other bytes.
  LeafFits(&leaf);
  // Measured before the insertion changes what this entry shares. Putting ABAA between AAAA and
  // ABAB takes off 3 for ABAB and adds 3 + 1, so 7 bytes become 8.
  const size_t moved = at < e.size() ? CdxLeafStoredBytes(e, 0, at, trail_) : 0;
  InsertEntry(&e, at, key.data(), recno);
  leaf.stored = leaf.stored - moved + CdxLeafStoredBytes(e, 0, at, trail_) +
                (at + 1 < e.size() ? CdxLeafStoredBytes(e, 0, at + 1, trail_) : 0);
  leaf.max_recno = std::max(leaf.max_recno, recno);
  leaf.dirty = true;
  const bool at_end = at + 1 == e.size();
  if (at_end) RaiseMaxima(path, path.size() - 1);
  if (!LeafFits(&leaf)) WRENLOW_RETURN_IF_ERROR(Split(path, path.size() - 1, at_end));
  failed_ = false;
  return Status::OK();
}

// Pages are gathered in a local map so that a failure leaves *out as it was. The dirty marks stay
// set, so each call gives everything changed since the edit began.
Status CdxTagEdit::Pages(std::map<uint32_t, std::string>* out) const {
  if (failed_) return Status::InvalidArgument("an earlier change of the tag failed");
  std::map<uint32_t, std::string> pages;
  for (const auto& [offset, held] : nodes_) {
    if (!held.dirty) continue;
    std::string page(kPageSize, '\0');
    // Every node kept fits (a split follows any change that overfills one); should one not, nothing is
    // handed back.
    if (!EncodeCdxNode(held.node, trail_, page.data()))
      return Status::NotSupported("a node does not fit in its page");
    pages[offset] = std::move(page);
  }
  if (header_dirty_) pages[header_] = header_page_;
  // merge keeps an offset that *out already holds, so pages from an earlier call are not replaced;
  // pass a map without them.
  out->merge(pages);
  return Status::OK();
}

}  // namespace wrenlow
