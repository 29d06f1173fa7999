// Changes to one tag of a .cdx made in place, the way a B+tree is changed: an entry is erased from or put
// into its leaf, a node that no longer fits is split into new pages at the end of the file (its parent
// given an entry for each new page, a new root made when the root splits), and every interior entry is
// kept the greatest entry of its child's subtree. The tree is found through its own interior nodes: the
// pages of a change are the ones on its path from the root, read when it is made.
//
// The edit reads the pages it needs through a callback and hands back what it changed as whole pages; it
// never writes a file. It changes only pages laid out as the whole-file encoder lays them out (a page
// whose node does not encode back to its own bytes is refused). A node left without entries is taken out
// of the tree (its siblings linked past it, its parent's entry for it removed); its page stays in the file,
// unused, as no free-page list is kept. Not copyable.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/format/cdx_node.h"
#include "data/status.h"

namespace wrenlow {

class CdxTagEdit {
 public:
  // Puts the cdx::kPageSize bytes at `offset` (a multiple of 512) into `page`.
  using ReadPage = std::function<Status(uint32_t offset, char* page)>;

  // The tag whose 1024-byte header is at `header`, of keys `key_length` bytes long padded with `trail`.
  // `end` is the end of the file, where new pages go; the edits of the tags of one file share it, and each
  // new page moves it on by one page.
  CdxTagEdit(uint32_t header, size_t key_length, uint8_t trail, ReadPage read, uint64_t* end);
  CdxTagEdit(const CdxTagEdit&) = delete;
  CdxTagEdit& operator=(const CdxTagEdit&) = delete;

  // Erases the entry (key, recno) / puts it in. `key` must be key_length bytes. Corruption when the tree
  // does not hold the entry to erase, already holds the one to put in, or a page read does not hold
  // together; NotSupported when the change needs what an edit in place does not do (the tag's last entry
  // erased, a page not laid out as the store lays it out, a file past 4 GB). After a failure the edit is of
  // no further use (the whole file is to be written afresh instead).
  Status Erase(std::string_view key, uint32_t recno);
  Status Insert(std::string_view key, uint32_t recno);

  // Adds the pages changed or added so far to *out, whole, by offset: nodes, and the first page of the
  // tag's header when the root moved. Fails (adding nothing) after a failed change.
  Status Pages(std::map<uint32_t, std::string>* out) const;
  // Whether the room each changed leaf is taken to need, kept as entries come and go, is what its entries
  // need (for tests).
  bool LeafSizesKept() const;

 private:
  struct Step {
    uint32_t offset;
    size_t index;  // the entry of the node followed down (a leaf: 0)
  };
  struct Held {
    CdxNode node;
    bool dirty = false;
    // A leaf's CdxLeafFitsSized figures, kept as Insert and Erase change it (sized false: not yet worked
    // out, or the node was replaced).
    bool sized = false;
    size_t stored = 0;
    uint32_t max_recno = 0;
  };
  // Whether the leaf `held` fits its page, from its kept figures (worked out first if need be).
  bool LeafFits(Held* held) const;
  Status Start();
  Status Load(uint32_t offset, CdxNode** out);
  Status Descend(std::string_view key, uint32_t recno, bool for_insert, std::vector<Step>* path);
  // Sets the entries above path[depth] to the greatest entry of their child, as far up as it changed.
  void RaiseMaxima(const std::vector<Step>& path, size_t depth);
  // Splits the node at path[depth], which no longer fits; `at_end`: the change that overfilled it added an
  // entry after all others of the level's last node.
  Status Split(const std::vector<Step>& path, size_t depth, bool at_end);
  Status NewPage(uint32_t* offset);
  // Takes the node at path[depth], whose last entry goes, out of the tree: its siblings linked past it,
  // its entry taken out of its parent (and the parent out too when that was its only entry). Its page is
  // left unused.
  Status Unlink(const std::vector<Step>& path, size_t depth);

  const uint32_t header_;
  const size_t kl_;
  const uint8_t trail_;
  ReadPage read_;
  uint64_t* end_;
  bool started_ = false;
  bool failed_ = false;
  uint32_t root_ = 0;
  std::string header_page_;  // the first page of the tag's header
  bool header_dirty_ = false;
  std::map<uint32_t, Held> nodes_;
};

}  // namespace wrenlow
