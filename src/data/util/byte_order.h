// Fixed-width integers in the byte orders of the table files: little-endian in .dbf headers and .cdx node
// headers, big-endian in .fpt headers and memo blocks, in .cdx key suffixes and in sortable keys. Every file
// of the store reads and writes such integers through these calls, on any byte pointer, at any alignment.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wrenlow {

namespace byte_order_detail {
inline const unsigned char* U(const void* p) { return static_cast<const unsigned char*>(p); }
inline unsigned char* U(void* p) { return static_cast<unsigned char*>(p); }
}  // namespace byte_order_detail

// The unsigned integer of `n` bytes (at most 8) at `p`, lowest byte first.
inline uint64_t LeN(const void* p, size_t n) {
  const unsigned char* u = byte_order_detail::U(p);
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | u[i];
  return v;
}
// The unsigned integer of `n` bytes (at most 8) at `p`, highest byte first.
inline uint64_t BeN(const void* p, size_t n) {
  const unsigned char* u = byte_order_detail::U(p);
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | u[i];
  return v;
}
// Writes the low `n` bytes (at most 8) of `v` to `p`, lowest byte first.
inline void PutLeN(void* p, uint64_t v, size_t n) {
  unsigned char* u = byte_order_detail::U(p);
  for (size_t i = 0; i < n; ++i) u[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Writes the low `n` bytes (at most 8) of `v` to `p`, highest byte first.
inline void PutBeN(void* p, uint64_t v, size_t n) {
  unsigned char* u = byte_order_detail::U(p);
  for (size_t i = 0; i < n; ++i) u[i] = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
}

// Two, four and eight bytes: a plain load or store, swapped where the machine's order differs (compilers
// turn both into single instructions).
namespace byte_order_detail {
template <typename T>
T Swap(T v) {
  T out = 0;
  for (size_t i = 0; i < sizeof(T); ++i) out = static_cast<T>((out << 8) | ((v >> (8 * i)) & 0xFF));
  return out;
}
template <typename T, std::endian kOrder>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == kOrder ? v : Swap(v);
}
template <typename T, std::endian kOrder>
void Store(void* p, T v) {
  if (std::endian::native != kOrder) v = Swap(v);
  std::memcpy(p, &v, sizeof v);
}
}  // namespace byte_order_detail

inline uint16_t Le16(const void* p) { return byte_order_detail::Load<uint16_t, std::endian::little>(p); }
inline uint32_t Le32(const void* p) { return byte_order_detail::Load<uint32_t, std::endian::little>(p); }
inline uint64_t Le64(const void* p) { return byte_order_detail::Load<uint64_t, std::endian::little>(p); }
inline uint16_t Be16(const void* p) { return byte_order_detail::Load<uint16_t, std::endian::big>(p); }
inline uint32_t Be32(const void* p) { return byte_order_detail::Load<uint32_t, std::endian::big>(p); }
inline uint64_t Be64(const void* p) { return byte_order_detail::Load<uint64_t, std::endian::big>(p); }

inline void PutLe16(void* p, uint16_t v) { byte_order_detail::Store<uint16_t, std::endian::little>(p, v); }
inline void PutLe32(void* p, uint32_t v) { byte_order_detail::Store<uint32_t, std::endian::little>(p, v); }
inline void PutLe64(void* p, uint64_t v) { byte_order_detail::Store<uint64_t, std::endian::little>(p, v); }
inline void PutBe16(void* p, uint16_t v) { byte_order_detail::Store<uint16_t, std::endian::big>(p, v); }
inline void PutBe32(void* p, uint32_t v) { byte_order_detail::Store<uint32_t, std::endian::big>(p, v); }
inline void PutBe64(void* p, uint64_t v) { byte_order_detail::Store<uint64_t, std::endian::big>(p, v); }

}  // namespace wrenlow
