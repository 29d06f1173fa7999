#include "data/format/cdx_tag_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "data/format/cdx_file.h"
#include "data/format/cdx_key.h"
#include "data/format/cdx_node.h"
#include "data/util/byte_order.h"

namespace wrenlow {
namespace {

using Entry = std::pair<std::string, uint32_t>;

struct TagShape {
  std::string name;
  size_t key_length;
  uint8_t trail;
};

// A key of the tag's kind for the number v: a numeric key, or a surname-like text sharing prefixes.
std::string KeyOf(const TagShape& shape, uint32_t v) {
  if (shape.trail == 0x00) return CdxNumericKey(static_cast<double>(v % 5000));
  static const char* stems[] = {"SMITH", "SMITHSON", "JONES", "JOHNSON", "", "O'NEIL", "\xC4RGER"};
  std::string text = stems[v % 7] + std::to_string(v % 997);
  return CdxCharacterKey(text, shape.key_length);
}

std::vector<CdxTagInput> MakeTags(const std::vector<TagShape>& shapes,
                                  const std::vector<std::set<Entry>>& entries) {
  std::vector<CdxTagInput> tags;
  for (size_t i = 0; i < shapes.size(); ++i) {
    CdxTagInput tag;
    tag.name = shapes[i].name;
    tag.key_expression = shapes[i].name;
    tag.trail_byte = shapes[i].trail;
    tag.entries.key_length = shapes[i].key_length;
    for (const Entry& e : entries[i]) tag.entries.Add(e.first, e.second);
    tags.push_back(std::move(tag));
  }
  return tags;
}

CdxDecodeOptions Trails(const std::vector<TagShape>& shapes) {
  CdxDecodeOptions o;
  o.file_name = "test.cdx";
  o.trail_byte = [shapes](const CdxTag& h) -> uint8_t {
    for (const TagShape& s : shapes) {
      if (s.name == h.name) return s.trail;
    }
    return 0x20;
  };
  return o;
}

// Every node page of `file`, found by walking each tag's tree (and the directory's) from its root.
std::vector<uint32_t> NodePages(const std::string& file,
                                const std::vector<std::pair<uint32_t, TagShape>>& tags) {
  std::vector<uint32_t> out;
  for (const auto& [header, shape] : tags) {
    std::vector<uint32_t> todo = {Le32(file.data() + header)};
    while (!todo.empty()) {
      const uint32_t at = todo.back();
      todo.pop_back();
      out.push_back(at);
      CdxNode node;
      EXPECT_TRUE(DecodeCdxNode(file.data() + at, shape.key_length, shape.trail, &node).ok());
      for (uint32_t c : node.children) todo.push_back(c);
    }
  }
  return out;
}

const std::vector<TagShape> kShapes = {{"NUM", 8, 0x00}, {"NAME", 55, 0x20}, {"SHORT", 12, 0x20}};

std::vector<std::set<Entry>> RandomEntries(size_t n, std::mt19937* rng) {
  std::vector<std::set<Entry>> entries(kShapes.size());
  for (uint32_t r = 1; r <= n; ++r) {
    for (size_t t = 0; t < kShapes.size(); ++t) entries[t].insert({KeyOf(kShapes[t], (*rng)()), r});
  }
  return entries;
}

// The tags' header offsets in `file`, in creation order (as DecodeCdx gives them).
std::vector<uint32_t> HeaderOffsets(const std::string& file) {
  CdxFile decoded;
  EXPECT_TRUE(DecodeCdx(file, &decoded, Trails(kShapes)).ok());
  std::vector<uint32_t> out;
  for (const CdxTag& t : decoded.tags) out.push_back(t.header_offset);
  return out;
}

TEST(CdxNodeTest, EveryPageOfAWholeFileEncodesBackToItsOwnBytes) {
  for (size_t n : {0, 1, 40, 3000, 30000}) {
    SCOPED_TRACE("entries " + std::to_string(n));
    std::mt19937 rng(static_cast<unsigned>(n));
    std::string file;
    ASSERT_TRUE(EncodeCdx(MakeTags(kShapes, RandomEntries(n, &rng)), &file).ok());
    std::vector<std::pair<uint32_t, TagShape>> trees = {{0, {"", cdx::kTagNameLength, cdx::kDirectoryTrail}}};
    std::vector<uint32_t> headers = HeaderOffsets(file);
    for (size_t t = 0; t < kShapes.size(); ++t) trees.push_back({headers[t], kShapes[t]});
    std::vector<uint32_t> pages = NodePages(file, trees);
    // The directory's root, three tag headers of two pages each, and every node: the whole file.
    EXPECT_EQ(pages.size() + 2 + 2 * kShapes.size(), file.size() / cdx::kPageSize);
    for (uint32_t at : pages) {
      const TagShape* shape = &trees[0].second;
      for (size_t t = 0; t < kShapes.size(); ++t) {
        if (at > headers[t]) shape = &kShapes[t];
      }
      CdxNode node;
      ASSERT_TRUE(DecodeCdxNode(file.data() + at, shape->key_length, shape->trail, &node).ok()) << at;
      std::string again(cdx::kPageSize, '\0');
      ASSERT_TRUE(EncodeCdxNode(node, shape->trail, again.data()));
      EXPECT_EQ(again, file.substr(at, cdx::kPageSize)) << "page at " << at;
    }
  }
}

TEST(CdxNodeTest, RefusesWhatDoesNotFitAndPagesThatDoNotHoldTogether) {
  CdxNode leaf;
  leaf.entries.key_length = 55;
  for (uint32_t r = 1; r <= 9; ++r) leaf.entries.Add(std::string(55, static_cast<char>('A' + r)), r);
  std::string page(cdx::kPageSize, '\0');
  EXPECT_FALSE(EncodeCdxNode(leaf, 0x20, page.data())) << "nine 55-byte keys share no bytes: no room";
  leaf.entries = CdxEntries{55, {}, {}};
  for (uint32_t r = 1; r <= 8; ++r) leaf.entries.Add(std::string(55, static_cast<char>('A' + r)), r);
  ASSERT_TRUE(EncodeCdxNode(leaf, 0x20, page.data()));
  CdxNode back;
  ASSERT_TRUE(DecodeCdxNode(page.data(), 55, 0x20, &back).ok());
  EXPECT_EQ(back.entries, leaf.entries);
  std::string bad = page;
  PutLe16(bad.data() + cdx::kLeafFreeSpace, 3);
  EXPECT_TRUE(DecodeCdxNode(bad.data(), 55, 0x20, &back).IsCorruption());
  bad = page;
  bad[cdx::kLeafRecBits] = 31;
  EXPECT_TRUE(DecodeCdxNode(bad.data(), 55, 0x20, &back).IsCorruption());

  CdxNode interior;
  interior.leaf = false;
  interior.entries.key_length = 8;
  for (uint32_t r = 1; r <= CdxInteriorCapacity(8) + 1; ++r) {
    interior.entries.Add(CdxNumericKey(r), r);
    interior.children.push_back(1024 + 512 * r);
  }
  EXPECT_FALSE(EncodeCdxNode(interior, 0x00, page.data()));
  interior.entries.keys.resize(8 * CdxInteriorCapacity(8));
  interior.entries.recnos.resize(CdxInteriorCapacity(8));
  interior.children.resize(CdxInteriorCapacity(8));
  ASSERT_TRUE(EncodeCdxNode(interior, 0x00, page.data()));
  ASSERT_TRUE(DecodeCdxNode(page.data(), 8, 0x00, &back).ok());
  EXPECT_EQ(back.children, interior.children);
  std::swap(page[cdx::kNodeHeaderSize], page[cdx::kNodeHeaderSize + 16]);  // keys out of order
  EXPECT_TRUE(DecodeCdxNode(page.data(), 8, 0x00, &back).IsCorruption());
}

// A file edited in place, with the model of what each tag holds.
class EditedFile {
 public:
  explicit EditedFile(size_t n, unsigned seed) : rng_(seed) {
    model_ = RandomEntries(n, &rng_);
    EXPECT_TRUE(EncodeCdx(MakeTags(kShapes, model_), &file_).ok());
    headers_ = HeaderOffsets(file_);
    next_recno_ = static_cast<uint32_t>(n) + 1;
  }

  // One batch of changes, each tag through its own edit; the pages go into the file afterwards.
  Status Batch(const std::function<Status(size_t tag, CdxTagEdit& edit, std::set<Entry>& model)>& change) {
    uint64_t end = file_.size();
    std::map<uint32_t, std::string> pages;
    for (size_t t = 0; t < kShapes.size(); ++t) {
      CdxTagEdit edit(
          headers_[t], kShapes[t].key_length, kShapes[t].trail,
          [this](uint32_t at, char* page) {
            if (at + cdx::kPageSize > file_.size()) return Status::IOError("read past the end");
            std::memcpy(page, file_.data() + at, cdx::kPageSize);
            ++reads_;
            return Status::OK();
          },
          &end);
      WRENLOW_RETURN_IF_ERROR(change(t, edit, model_[t]));
      EXPECT_TRUE(edit.LeafSizesKept()) << kShapes[t].name;
      WRENLOW_RETURN_IF_ERROR(edit.Pages(&pages));
    }
    file_.resize(end, '\0');
    for (const auto& [at, page] : pages) {
      EXPECT_EQ(page.size(), cdx::kPageSize);
      file_.replace(at, page.size(), page);
    }
    last_pages_ = pages.size();
    return Status::OK();
  }

  // Decodes the whole file with every check of DecodeCdx and compares each tag with its model.
  void Check() const {
    CdxFile decoded;
    Status st = DecodeCdx(file_, &decoded, Trails(kShapes));
    ASSERT_TRUE(st.ok()) << st.ToString();
    ASSERT_EQ(decoded.tags.size(), kShapes.size());
    for (size_t t = 0; t < kShapes.size(); ++t) {
      CdxEntries want;
      want.key_length = kShapes[t].key_length;
      for (const Entry& e : model_[t]) want.Add(e.first, e.second);
      EXPECT_EQ(decoded.tags[t].entries, want) << kShapes[t].name;
    }
  }

  std::mt19937 rng_;
  std::vector<std::set<Entry>> model_;
  std::string file_;
  std::vector<uint32_t> headers_;
  uint32_t next_recno_ = 1;
  size_t reads_ = 0, last_pages_ = 0;
};

TEST(CdxTagEditTest, KeyChangesAndAppendsKeepEveryTreeWhole) {
  // Sizes from a root leaf to three levels; each batch moves records to new keys and appends records, as
  // saves do, and the file is decoded in full after every batch.
  for (size_t n : {0, 5, 300, 20000}) {
    SCOPED_TRACE("entries " + std::to_string(n));
    EditedFile f(n, static_cast<unsigned>(n) + 1);
    for (int batch = 0; batch < 60; ++batch) {
      const uint32_t appended = f.next_recno_++;
      std::vector<uint32_t> moved;
      for (int k = 0; k < 3 && n > 0; ++k) moved.push_back(1 + static_cast<uint32_t>(f.rng_() % n));
      std::sort(moved.begin(), moved.end());
      moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
      const uint32_t salt = static_cast<uint32_t>(f.rng_());
      Status st = f.Batch([&](size_t t, CdxTagEdit& edit, std::set<Entry>& model) {
        for (uint32_t r : moved) {
          auto it = std::find_if(model.begin(), model.end(), [r](const Entry& e) { return e.second == r; });
          WRENLOW_RETURN_IF_ERROR(edit.Erase(it->first, r));
          model.erase(it);
          Entry now{KeyOf(kShapes[t], salt + r), r};
          WRENLOW_RETURN_IF_ERROR(edit.Insert(now.first, now.second));
          model.insert(now);
        }
        Entry added{KeyOf(kShapes[t], salt ^ appended), appended};
        WRENLOW_RETURN_IF_ERROR(edit.Insert(added.first, added.second));
        model.insert(added);
        // A key above every other, as a new highest identifier is: the greatest entries rise on every level.
        const uint32_t top = f.next_recno_++;
        Entry last{kShapes[t].trail == 0x00
                       ? CdxNumericKey(10000.0 + top)
                       : CdxCharacterKey("\xFF" + std::to_string(100000 + top), kShapes[t].key_length),
                   top};
        WRENLOW_RETURN_IF_ERROR(edit.Insert(last.first, last.second));
        model.insert(last);
        return Status::OK();
      });
      ASSERT_TRUE(st.ok()) << "batch " << batch << ": " << st.ToString();
      f.Check();
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(CdxTagEditTest, ManyInsertsIntoFullNodesSplitUpToANewRoot) {
  // A bulk-built tree has full leaves and full interior nodes: inserts in the middle split a leaf, its
  // parent, and so on up to the root, which grows the tree by a level.
  EditedFile f(20000, 7);
  const size_t pages_before = f.file_.size();
  std::vector<uint32_t> roots;
  for (uint32_t h : f.headers_) roots.push_back(Le32(f.file_.data() + h));
  for (int batch = 0; batch < 5; ++batch) {
    Status st = f.Batch([&](size_t t, CdxTagEdit& edit, std::set<Entry>& model) {
      for (int k = 0; k < 400; ++k) {
        Entry e{KeyOf(kShapes[t], static_cast<uint32_t>(f.rng_())), f.next_recno_ + static_cast<uint32_t>(k)};
        WRENLOW_RETURN_IF_ERROR(edit.Insert(e.first, e.second));
        model.insert(e);
      }
      return Status::OK();
    });
    f.next_recno_ += 400;
    ASSERT_TRUE(st.ok()) << st.ToString();
    f.Check();
  }
  EXPECT_GT(f.file_.size(), pages_before);
  size_t moved = 0;
  for (size_t t = 0; t < roots.size(); ++t) moved += Le32(f.file_.data() + f.headers_[t]) != roots[t];
  EXPECT_GT(moved, 0u) << "no root split";
}

TEST(CdxTagEditTest, AOneEntryChangeWritesAFewPages) {
  EditedFile f(20000, 3);
  for (int round = 0; round < 20; ++round) {
    const uint32_t r = 1 + static_cast<uint32_t>(f.rng_() % 20000);
    const uint32_t salt = static_cast<uint32_t>(f.rng_());
    ASSERT_TRUE(f.Batch([&](size_t t, CdxTagEdit& edit, std::set<Entry>& model) {
                   auto it = std::find_if(model.begin(), model.end(),
                                          [r](const Entry& e) { return e.second == r; });
                   WRENLOW_RETURN_IF_ERROR(edit.Erase(it->first, r));
                   model.erase(it);
                   Entry now{KeyOf(kShapes[t], salt), r};
                   model.insert(now);
                   return edit.Insert(now.first, now.second);
                 }).ok());
    // Each tag: at most its leaves and interior nodes along two paths, their neighbours and a new root.
    EXPECT_LE(f.last_pages_, kShapes.size() * 12) << "round " << round;
  }
  f.Check();
}

TEST(CdxTagEditTest, LeavesEmptiedByMovedEntriesAreTakenOutOfTheTree) {
  // The smallest entries of every tag move above all others, a batch at a time: the first leaves are
  // emptied one after another (and with them, in the end, interior nodes), while the tree stays whole.
  EditedFile f(3000, 5);
  for (int batch = 0; batch < 30; ++batch) {
    ASSERT_TRUE(f.Batch([&](size_t t, CdxTagEdit& edit, std::set<Entry>& model) {
                   for (int k = 0; k < 60; ++k) {
                     const Entry first = *model.begin();
                     const uint32_t top = f.next_recno_++;
                     Entry moved{
                         kShapes[t].trail == 0x00
                             ? CdxNumericKey(20000.0 + top)
                             : CdxCharacterKey("\xFF" + std::to_string(100000 + top), kShapes[t].key_length),
                         first.second};
                     WRENLOW_RETURN_IF_ERROR(edit.Insert(moved.first, moved.second));
                     WRENLOW_RETURN_IF_ERROR(edit.Erase(first.first, first.second));
                     model.erase(model.begin());
                     model.insert(moved);
                   }
                   return Status::OK();
                 }).ok());
    f.Check();
  }
}

TEST(CdxTagEditTest, AnEraseThatLeavesTheNextKeySharingLessSplitsItsLeaf) {
  // "AB" + blanks + "X" shares 32 bytes with "AB" (whose trailing blanks are not stored) but one with "A":
  // once "AB" is erased it stores 31 bytes more, more than its full leaf has left.
  std::set<Entry> model = {{CdxCharacterKey("A", 55), 1},
                           {CdxCharacterKey("AB", 55), 2},
                           {CdxCharacterKey("AB" + std::string(30, ' ') + "X", 55), 3}};
  for (uint32_t r = 4; r < 400; ++r) model.insert({CdxCharacterKey("AC" + std::to_string(1000 + r), 55), r});
  CdxTagInput tag;
  tag.name = "BLANKS";
  tag.key_expression = "BLANKS";
  tag.entries.key_length = 55;
  for (const Entry& e : model) tag.entries.Add(e.first, e.second);
  std::string file;
  ASSERT_TRUE(EncodeCdx({tag}, &file).ok());
  CdxDecodeOptions options;
  CdxFile decoded;
  ASSERT_TRUE(DecodeCdx(file, &decoded, options).ok());
  uint64_t end = file.size();
  CdxTagEdit edit(
      decoded.tags[0].header_offset, 55, 0x20,
      [&file](uint32_t at, char* page) {
        std::memcpy(page, file.data() + at, cdx::kPageSize);
        return Status::OK();
      },
      &end);
  ASSERT_TRUE(edit.Erase(CdxCharacterKey("AB", 55), 2).ok());
  model.erase({CdxCharacterKey("AB", 55), 2});
  std::map<uint32_t, std::string> pages;
  ASSERT_TRUE(edit.Pages(&pages).ok());
  EXPECT_GT(end, file.size()) << "the leaf was split";
  file.resize(end, '\0');
  for (const auto& [at, page] : pages) file.replace(at, page.size(), page);
  Status st = DecodeCdx(file, &decoded, options);
  ASSERT_TRUE(st.ok()) << st.ToString();
  CdxEntries want;
  want.key_length = 55;
  for (const Entry& e : model) want.Add(e.first, e.second);
  EXPECT_EQ(decoded.tags[0].entries, want);
}

TEST(CdxTagEditTest, RefusesWhatItCannotDoInPlace) {
  EditedFile f(300, 11);
  const std::set<Entry> num = f.model_[0];
  uint64_t end = f.file_.size();
  auto read = [&f](uint32_t at, char* page) {
    std::memcpy(page, f.file_.data() + at, cdx::kPageSize);
    return Status::OK();
  };
  {
    CdxTagEdit edit(f.headers_[0], 8, 0x00, read, &end);
    EXPECT_TRUE(edit.Erase(CdxNumericKey(123456.0), 1).IsCorruption()) << "an entry it does not hold";
  }
  {
    CdxTagEdit edit(f.headers_[0], 8, 0x00, read, &end);
    EXPECT_TRUE(edit.Insert(num.begin()->first, num.begin()->second).IsCorruption()) << "an entry it holds";
  }
  {
    // Every entry of the tag erased: the leaves emptied on the way are taken out of the tree; the last
    // entry of all is refused (the root would be left empty).
    CdxTagEdit edit(f.headers_[0], 8, 0x00, read, &end);
    Status st;
    size_t erased = 0;
    for (auto it = num.begin(); it != num.end() && st.ok(); ++it, ++erased)
      st = edit.Erase(it->first, it->second);
    EXPECT_TRUE(st.IsNotSupported()) << st.ToString();
    EXPECT_EQ(erased, num.size());
  }
  {
    // A node written with an attribute bit the encoder never sets is left to a whole rebuild.
    const uint32_t root = Le32(f.file_.data() + f.headers_[0]);
    f.file_[root] = static_cast<char>(f.file_[root] | 0x04);
    CdxTagEdit edit(f.headers_[0], 8, 0x00, read, &end);
    EXPECT_TRUE(edit.Insert(CdxNumericKey(1.5), 999).IsNotSupported());
  }
  EXPECT_EQ(end, f.file_.size()) << "a refused change claims no page";
}

}  // namespace
}  // namespace wrenlow
