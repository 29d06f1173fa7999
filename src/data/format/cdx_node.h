// One node of a .cdx tree (one 512-byte page), decoded from its page and encoded back, for changes made
// to a file in place page by page (the whole-file codec is cdx_file.h; the layout is data/FORMATS.md,
// ".cdx"). The encoding is the whole-file encoder's own: a page made by EncodeCdx decodes to a node that
// encodes to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/format/cdx_file.h"
#include "data/format/cdx_format.h"
#include "data/status.h"

namespace wrenlow {

struct CdxNode {
  bool leaf = true;
  bool root = false;
  uint32_t left = cdx::kNoPage, right = cdx::kNoPage;  // siblings on the same level
  // A leaf's entries in (key, record) order; an interior node's: the greatest entry of each child's subtree.
  CdxEntries entries;
  std::vector<uint32_t> children;  // interior nodes only: the page of each entry's child
};

// Decodes the node in `page` (cdx::kPageSize bytes) of a tag whose keys are `key_length` bytes long and
// padded with `trail`. Fails with Corruption when the page does not hold together on its own: a leaf's bit
// fields, masks, key count, key bytes or free count, an interior node without keys or with more than fit,
// or entries out of strictly ascending (key, record) order. (What spans pages, DecodeCdx checks.)
Status DecodeCdxNode(const char* page, size_t key_length, uint8_t trail, CdxNode* out);

// Writes `node` into `page` (cdx::kPageSize bytes) exactly as the whole-file encoder writes such a node: a
// leaf with the smallest entry width its largest record number needs (3 bytes when empty), the unused bytes
// zero. Returns false, leaving `page` unspecified, when the node does not fit in a page (see the two calls
// below) or its interior entries and children differ in number.
bool EncodeCdxNode(const CdxNode& node, uint8_t trail, char* page);

// Whether entries [begin, end) of `entries` fit in one leaf, keys padded with `trail`.
bool CdxLeafFits(const CdxEntries& entries, size_t begin, size_t end, uint8_t trail);
// The key bytes a leaf beginning at entry `begin` stores for its entry i: the key less its trailing `trail`
// bytes and the bytes it shares with entry i - 1 (none for the first).
size_t CdxLeafStoredBytes(const CdxEntries& entries, size_t begin, size_t i, uint8_t trail);
// Whether a leaf of `count` entries of keys of `key_length` bytes fits its page, given its greatest record
// number and the sum of CdxLeafStoredBytes over its entries (CdxLeafFits in parts, for a leaf whose sum is
// kept as entries come and go).
bool CdxLeafFitsSized(size_t key_length, size_t count, uint32_t max_recno, size_t stored);
// How many entries an interior node of keys of `key_length` bytes holds.
size_t CdxInteriorCapacity(size_t key_length);

}  // namespace wrenlow
