// A fast 64-bit hash of a file's bytes, for telling whether a file is still exactly the one seen before.
// Not a cryptographic hash: it finds accidental changes (a byte changed, the file cut short or grown, a
// piece of another file copied in) and makes no promise against a change crafted to keep the hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/status.h"

namespace wrenlow {

class File;

// The hash of `bytes` with `seed`: four lanes of 64-bit multiply-rotate mixing over 32-byte stripes, the
// rest folded in word by word and byte by byte, and a final avalanche. The same on every platform.
uint64_t HashBytes(std::string_view bytes, uint64_t seed = 0);

// The bytes of a content hash are cut into pieces of this size (the last one shorter).
inline constexpr size_t kContentHashPiece = size_t{4} << 20;

// Hashing a large file is bound by how fast memory delivers its bytes: past about three threads it ends
// hardly sooner, and each further thread spends its time waiting (a fifth of an open's CPU at 1,000,000
// persons, for a few milliseconds).
inline constexpr unsigned kHashThreads = 3;

// The hash of a whole file's contents: each piece of kContentHashPiece bytes hashed with its number as
// seed, then the pieces' hashes hashed together with the length as seed. The pieces of a large file are
// hashed on up to `threads` threads (0: kHashThreads, or fewer where the machine has fewer); the result
// does not depend on how many.
uint64_t ContentHash(std::string_view bytes, unsigned threads = 0);
// ContentHash of the bytes of `parts` one after the other, without putting them together (only a piece
// that spans two parts is copied).
uint64_t ContentHashOf(const std::vector<std::string_view>& parts, unsigned threads = 0);
// The pieces' hashes a content hash is made from, for pieces of `piece_size` bytes: piece k of the bytes of
// `parts` (one after the other) hashed with HashBytes(piece, seed k). Kept, they let the hash of a file
// changed in a few places be made again by hashing only the pieces that changed.
std::vector<uint64_t> PieceHashesOf(const std::vector<std::string_view>& parts, size_t piece_size,
                                    unsigned threads = 0);
// The hash of a file of `size` bytes whose pieces hash to `pieces`: their list (8 bytes each, LE) hashed
// with HashBytes(list, seed = size). ContentHash is HashOfPieces(PieceHashesOf(bytes, kContentHashPiece)).
uint64_t HashOfPieces(const std::vector<uint64_t>& pieces, uint64_t size);
// ContentHash of the first `size` bytes of file `f`, read a piece at a time; fails when they cannot all be
// read.
Status ContentHashOfFile(File* f, uint64_t size, uint64_t* hash);

}  // namespace wrenlow
