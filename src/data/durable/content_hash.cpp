/*
 * Computes a 64-bit hash of content in two levels: the bytes are cut into fixed-size pieces, each
 * piece is hashed with its index as seed, and the list of piece hashes is hashed again with the
 * total size as seed. The in-memory path can spread the pieces over threads, while the file path
 * reads them one after another. Both must keep the same piece size, seeds and little-endian list
 * layout, or the same bytes would hash differently in memory and on disk.
 */
#include "data/durable/content_hash.h"

#include "data/durable/file_system.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <string>
#include <thread>
#include <vector>

#include "data/util/byte_order.h"
#include "data/util/task_group.h"

namespace wrenlow {

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

inline uint64_t Round(uint64_t acc, uint64_t input) {
  acc += input * kP2;
  acc = std::rotl(acc, 31);
  return acc * kP1;
}

inline uint64_t Merge(uint64_t acc, uint64_t lane) {
  acc ^= Round(0, lane);
  return acc * kP1 + kP4;
}

}  // namespace

// This is the XXH64 scheme: four lanes take 32-byte stripes, then the tail goes in by 8, 4 and 1
// bytes. For 70 bytes, two stripes leave 6, taken as one 4-byte step and two single bytes.
uint64_t HashBytes(std::string_view bytes, uint64_t seed) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  const unsigned char* const end = p + n;
  uint64_t h;
  if (n >= 32) {
    uint64_t v1 = seed + kP1 + kP2, v2 = seed + kP2, v3 = seed, v4 = seed - kP1;
    // Valid only because n >= 32 here; a shorter input would put the pointer before the buffer.
    const unsigned char* const last_stripe = end - 32;
    do {
      v1 = Round(v1, Le64(p));
      v2 = Round(v2, Le64(p + 8));
      v3 = Round(v3, Le64(p + 16));
      v4 = Round(v4, Le64(p + 24));
      p += 32;
    } while (p <= last_stripe);
    h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
    h = Merge(h, v1);
    h = Merge(h, v2);
    h = Merge(h, v3);
    h = Merge(h, v4);
  } else {
    h = seed + kP5;
  }
  h += static_cast<uint64_t>(n);
  for (; p + 8 <= end; p += 8) {
    h ^= Round(0, Le64(p));
    h = std::rotl(h, 27) * kP1 + kP4;
  }
  if (p + 4 <= end) {
    h ^= static_cast<uint64_t>(Le32(p)) * kP1;
    h = std::rotl(h, 23) * kP2 + kP3;
    p += 4;
  }
  for (; p < end; ++p) {
    h ^= static_cast<uint64_t>(*p) * kP5;
    h = std::rotl(h, 11) * kP1;
  }
  // Shifts and multiplications spread the last bytes mixed in over the whole result.
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

uint64_t ContentHash(std::string_view bytes, unsigned threads) { return ContentHashOf({bytes}, threads); }

// The result depends on the concatenated bytes only, not on where they are split into parts.
uint64_t ContentHashOf(const std::vector<std::string_view>& parts, unsigned threads) {
  uint64_t size = 0;
  for (std::string_view p : parts) size += p.size();
  return HashOfPieces(PieceHashesOf(parts, kContentHashPiece, threads), size);
}

std::vector<uint64_t> PieceHashesOf(const std::vector<std::string_view>& parts, size_t piece_size,
                                    unsigned threads) {
  std::vector<uint64_t> starts;  // where each part begins in the whole
  uint64_t size = 0;
  for (std::string_view p : parts) {
    starts.push_back(size);
    size += p.size();
  }
  // Rounds up without adding to size, so it can't overflow; piece_size must not be zero.
  const size_t pieces = size == 0 ? 0 : static_cast<size_t>((size - 1) / piece_size + 1);
  std::vector<uint64_t> hashes(pieces);
  auto hash_piece = [&](size_t i, std::string* spill) {
    const uint64_t from = static_cast<uint64_t>(i) * piece_size;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(piece_size, size - from));
    // Finds the last part that begins at or before the piece.
    size_t k = std::upper_bound(starts.begin(), starts.end(), from) - starts.begin() - 1;
    while (parts[k].size() == 0 || from - starts[k] >= parts[k].size()) ++k;  // skip empty parts
    const size_t at = static_cast<size_t>(from - starts[k]);
    if (at + n <= parts[k].size()) {
      hashes[i] = HashBytes(parts[k].substr(at, n), i);
      return;
    }
    // The piece crosses a part boundary, so it is joined in spill first. With parts of 5 and 7
    // bytes and pieces of 4, piece 1 takes 1 byte from the first part and 3 from the second.
    spill->clear();
    for (size_t left = n; left > 0; ++k) {
      const std::string_view p = parts[k].substr(spill->empty() ? at : 0, left);
      spill->append(p);
      left -= p.size();
    }
    hashes[i] = HashBytes(*spill, i);
  };
  // Work is handed out in runs of pieces of about kContentHashPiece bytes in all.
  const size_t run = std::max<size_t>(1, kContentHashPiece / piece_size);
  const size_t runs = (pieces + run - 1) / run;
  auto hash_run = [&](size_t r, std::string* spill) {
    for (size_t i = r * run; i < std::min(pieces, (r + 1) * run); ++i) hash_piece(i, spill);
  };
  // hardware_concurrency() may return 0, which the clamp raises to 1.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kHashThreads);
  // At least four runs per worker: 7 runs stay on the caller's thread, 8 allow two workers.
  const size_t workers = std::min<size_t>(threads, runs / 4);  // small files on the caller's thread
  if (workers <= 1) {
    std::string spill;
    for (size_t r = 0; r < runs; ++r) hash_run(r, &spill);
  } else {
    // Each fetch_add claims a different run, and runs write separate elements of the presized
    // hashes, so no lock is needed.
    std::atomic<size_t> next{0};
    auto work = [&next, &hash_run, runs] {
      std::string spill;
      for (size_t r = next.fetch_add(1); r < runs; r = next.fetch_add(1)) hash_run(r, &spill);
    };
    TaskGroup group;
    // Counts from 1 because the caller is a worker too.
    for (size_t w = 1; w < workers; ++w) group.Run(work);
    work();
    group.Wait();
  }
  return hashes;
}

uint64_t HashOfPieces(const std::vector<uint64_t>& pieces, uint64_t size) {
  std::string list(pieces.size() * 8, '\0');
  for (size_t i = 0; i < pieces.size(); ++i) PutLe64(&list[i * 8], pieces[i]);
  return HashBytes(list, size);
}

// Holds one piece in memory at a time. On an error *hash is left unset.
Status ContentHashOfFile(File* f, uint64_t size, uint64_t* hash) {
  const size_t pieces = size == 0 ? 0 : static_cast<size_t>((size - 1) / kContentHashPiece + 1);
  std::string list(pieces * 8, '\0');
  std::string piece;
  for (size_t i = 0; i < pieces; ++i) {
    const uint64_t from = static_cast<uint64_t>(i) * kContentHashPiece;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kContentHashPiece, size - from));
    piece.resize(n);
    size_t got = 0;
    WRENLOW_RETURN_IF_ERROR(f->ReadAt(from, n, piece.data(), &got));
    if (got != n) return Status::IOError("the file is shorter than was written");
    PutLe64(&list[i * 8], HashBytes(piece, i));
  }
  *hash = HashBytes(list, size);
  return Status::OK();
}

}  // namespace wrenlow
