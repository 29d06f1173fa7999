// Decoder and encoder of whole .cdx compound index files.
//
// The codec works on the bytes of a whole file; reading and writing the file is the caller's job. A tag is
// described by its header (name, expressions, key length, options) and its entries: (key bytes, record
// number) pairs in tree order, which is ascending (key, record number).
//
// Tag order: the directory inside the file lists tags by name, but the order the program means by "order
// number N" is creation order, which is the order of the tags' header offsets. The decoder returns tags in
// header-offset order and the encoder writes tags in the order it is given, so a file written from
// tags {A, B, C} decodes to {A, B, C} again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/format/cdx_format.h"
#include "data/format/key_sort.h"
#include "data/status.h"

namespace wrenlow {

// The entries of one tag, stored flat: key i is keys[i*key_length, (i+1)*key_length).
struct CdxEntries {
  size_t key_length = 0;
  std::string keys;
  std::vector<uint32_t> recnos;

  size_t size() const { return recnos.size(); }
  bool empty() const { return recnos.empty(); }
  std::string_view key(size_t i) const { return std::string_view(keys).substr(i * key_length, key_length); }
  uint32_t recno(size_t i) const { return recnos[i]; }
  // Appends one entry; `key` must be exactly key_length bytes (the encoder refuses the tag otherwise).
  void Add(std::string_view key, uint32_t recno) {
    keys.append(key);
    recnos.push_back(recno);
  }
  void Reserve(size_t n) {
    keys.reserve(n * key_length);
    recnos.reserve(n);
  }
  bool operator==(const CdxEntries&) const = default;
};

// One tag to be written.
struct CdxTagInput {
  std::string name;            // 1 to 10 letters, digits or '_', not starting with a digit; stored upper case
  std::string key_expression;  // e.g. "ID_NUM", "STR(FAM_NUM,10)+C_YEAR"; non-empty
  std::string for_expression;  // usually empty; otherwise only the records it selects are in `entries`
  // 0x60 plus kOptUnique / kOptCandidate / kOptNullPrefix as needed; the encoder always sets 0x60 and
  // sets kOptFor exactly when for_expression is not empty. Uniqueness is the caller's: the encoder stores
  // the entries it is given.
  uint8_t options = cdx::kOptRegular;
  bool descending = false;    // recorded in the header only; entries are always stored ascending
  uint8_t trail_byte = 0x20;  // CdxTrailByte() of the key kind
  CdxEntries entries;         // entries.key_length is the tag's key length (1 to 240)
};

// One tag as read from a file.
struct CdxTag {
  std::string name;  // trailing blanks removed
  std::string key_expression;
  std::string for_expression;
  uint8_t options = 0;
  bool descending = false;     // the tree is ascending all the same; a reader walks it backwards
  uint8_t trail_byte = 0x20;   // the byte used to restore dropped trailing bytes of the keys
  uint32_t header_offset = 0;  // where the tag's header is in the file
  CdxEntries entries;          // entries.key_length is the tag's key length
};

struct CdxFile {
  std::vector<CdxTag> tags;  // in header-offset (creation) order
  // The tag named `name` (upper case, as stored), or nullptr.
  const CdxTag* Find(std::string_view name) const;
};

struct CdxDecodeOptions {
  // Names the file in error messages: "individuals.cdx: tag ID_NUM: ...".
  std::string file_name = "index file";
  // The trail byte of each tag, chosen from its header (name, expressions, key length and options are set
  // when it is called; entries are not). The file does not record the key type, so only the caller can
  // know it: return CdxTrailByte(kind of the key expression). When empty, every tag is decoded with 0x20.
  // With the wrong trail byte a tag's keys end in the wrong padding byte, and a tag with interior nodes
  // fails as Corruption (its interior keys, stored whole, no longer bound the leaf keys).
  std::function<uint8_t(const CdxTag& header)> trail_byte;
  // DecodeCdx with a visitor: how many entries of a tag are decoded as one part, side by side with the
  // others (0: the decoder's own choice).
  size_t part_entries = 0;
  // DecodeCdx with a visitor: when set, called (from any thread) with ranges [from, to) of the file's
  // bytes that the decode is done with, so that a caller viewing the file can let their memory go. A hint:
  // the decode may still read a byte in such a range, which must stay readable.
  std::function<void(size_t from, size_t to)> done_with;
};

// Decodes a whole .cdx file. On success *out holds every tag with all its entries. The tree of each tag
// is checked on the way: every page offset in bounds and 512-aligned, no page reached twice (loops,
// shared pages), all leaves at one depth, consistent sibling links on every level, leaf bit fields and
// free-space counts that agree, key counts that fit their page, entries in strictly ascending
// (key, recno) order (descending tags too: their trees are stored ascending), and interior keys that
// bound their children. Any fault gives Corruption naming the file, the tag and the offset, and leaves
// *out empty. Never reads out of bounds and never loops, whatever the bytes; a file whose keys would not
// fit in memory is refused the same way.
Status DecodeCdx(std::string_view bytes, CdxFile* out, const CdxDecodeOptions& options = {});

// Receives the tags of a .cdx file as DecodeCdx(bytes, visitor) decodes them.
class CdxVisitor {
 public:
  virtual ~CdxVisitor() = default;
  // The tags in creation order, as CdxFile lists them but without their entries (entries.key_length is
  // set), and how many entries each holds. Called before any entries; called again, it starts over.
  virtual void Tags(const std::vector<CdxTag>& tags, const std::vector<size_t>& counts) = 0;
  // Whether the entries of tag `tag` (creation order) are wanted; they are decoded and checked all the same.
  virtual bool WantsEntries(size_t /*tag*/) { return true; }
  // The entries [first, first + n) of tag `tag`: n keys of its key length back to back, and their record
  // numbers, valid during the call. Each entry comes once. Runs of one tag and of different tags may come
  // from several threads at once, in any order.
  virtual void Entries(size_t tag, size_t first, const char* keys, const uint32_t* recnos, size_t n) = 0;
};

// Decodes and checks a whole .cdx file as DecodeCdx above does, handing the tags and their entries to
// `visitor` instead of keeping them: large tags are decoded in parts side by side, and the file's entries
// are never all in memory at once. Fails as DecodeCdx above, with its message; the visitor may then have
// been handed part of the file.
Status DecodeCdx(std::string_view bytes, CdxVisitor* visitor, const CdxDecodeOptions& options = {});

// Encodes a whole .cdx file from `tags` (creation order) into *out, the way a bulk build writes it: the
// directory header at 0, the directory's root at 1024, then for each tag its 1024-byte header followed by
// its nodes (root first, leaves last), leaves filled up with the smallest entry width their record numbers
// need, interior nodes full, siblings linked (the directory takes as many pages as any offsets below 4 GB
// could need: with more than 32 tags one may stay unused). The length of *out is a multiple of 512. Made by
// CdxPieceEncoder below, the entries handed over in their order.
// Fails with InvalidArgument (and *out unchanged) when a tag breaks its contract: a bad or duplicate name,
// an empty key expression, expressions longer than the header holds, a key length outside 1..240, keys of
// the wrong length, or entries not in strictly ascending (key, recno) order.
Status EncodeCdx(const std::vector<CdxTagInput>& tags, std::string* out);

// Writes a .cdx file tag by tag without holding the tags' entries: a tag's keys are asked for in tree
// order and its pages made at once. The file comes out as pieces to be written one after another (or goes
// to a sink tag by tag); EncodeCdx is this encoder handed whole entries.
class CdxPieceEncoder {
 public:
  // Where the file's bytes go instead of the pieces: written at `offset` (each byte once, the header last).
  using Sink = std::function<Status(uint64_t offset, std::string_view bytes)>;

  // With a sink each tag's bytes are handed to it as soon as the tag is made, and Finish hands over the
  // header and directory and returns no pieces.
  explicit CdxPieceEncoder(size_t tag_count, Sink sink = nullptr);

  // Adds the next of the tag_count tags, in creation order. `header` gives the tag's name, expressions,
  // options, trail byte and entries.key_length (its entries stay empty). The entries are the records
  // recnos[0..n) (nullptr: 1, 2, ..., n) with their keys (made by `keys`, on up to `threads` threads),
  // and must be in strictly ascending (key, recno) order. Fails as EncodeCdx does for such a tag (and for one
  // more than tag_count); the encoder is then of no further use.
  // `written`, when given, holds the record numbers stored for the entries instead of recnos (the keys are
  // still asked for by recnos); EncodeCdx hands over entries so.
  Status AddTag(const CdxTagInput& header, const uint32_t* recnos, uint32_t n, const RecordKeys& keys,
                unsigned threads = 1, const uint32_t* written = nullptr);

  // AddTag in two steps, so that the tags of one file can be made side by side: MakeLeaves puts a tag's
  // entries in its leaf pages (what AddTag does first, and most of its work) on any thread, checking the
  // tag as AddTag does; AddLeaves then adds the tag so made as the next one (in creation order, as
  // AddTag), which places its pages.
  struct Leaves;
  struct LeavesDeleter {
    void operator()(Leaves* leaves) const;
  };
  using LeavesPtr = std::unique_ptr<Leaves, LeavesDeleter>;
  static Status MakeLeaves(const CdxTagInput& header, const uint32_t* recnos, uint32_t n,
                           const RecordKeys& keys, unsigned threads, const uint32_t* written, LeavesPtr* out);
  Status AddLeaves(const CdxTagInput& header, LeavesPtr leaves);

  // The whole file, the header and directory first; fails unless tag_count tags were added.
  Status Finish(std::vector<std::string>* pieces);

 private:
  size_t tag_count_;
  Sink sink_;
  size_t dir_pages_;
  uint64_t offset_;  // where the next tag's header goes
  std::vector<std::string> names_;
  std::vector<uint64_t> header_offsets_;
  std::vector<std::string> pieces_;  // the tags' bytes so far, after the reserved header and directory
  bool failed_ = false;
};

}  // namespace wrenlow
