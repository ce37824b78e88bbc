#include "boxwell/crypto/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BOXWELL_CRC32_CLMUL 1
#endif

namespace boxwell {

namespace {

// Slicing-by-8 tables: table[0] is the classic byte table of the reflected polynomial; table[k]
// advances a byte that lies k positions further back.
struct Tables {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
      for (int k = 1; k < 8; ++k) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    }
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

std::uint32_t updateByTable(std::uint32_t state, const std::uint8_t* p, std::size_t length) {
  const auto& t = tables().t;
  std::uint32_t crc = state;
  while (length >= 8) {
    const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                    std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    const std::uint32_t hi = std::uint32_t(p[4]) | std::uint32_t(p[5]) << 8 |
                             std::uint32_t(p[6]) << 16 | std::uint32_t(p[7]) << 24;
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

#ifdef BOXWELL_CRC32_CLMUL

// Carry-less folding: 16-byte blocks are multiplied forward by x^n mod P with PCLMULQDQ and added
// into the blocks further on, four running blocks at a time, until one 16-byte block is left that
// has the same CRC as everything folded into it; the table finishes that block and the tail.
// Constants are (x^n mod P) in the reflected bit order, shifted left by one (the product of two
// reflected operands comes out one bit short).
constexpr std::uint64_t foldConstant(unsigned n) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (std::uint64_t{1} << 32)) r ^= 0x104C11DB7u;
  }
  std::uint64_t reflected = 0;
  for (int i = 0; i < 32; ++i) {
    if (r & (std::uint64_t{1} << i)) reflected |= std::uint64_t{1} << (31 - i);
  }
  return reflected << 1;
}

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Precondition: length >= 64.
__attribute__((target("pclmul,sse2"))) std::uint32_t updateByFolding(std::uint32_t state,
                                                                    const std::uint8_t* p,
                                                                    std::size_t length) {
  // The first 8 bytes of a block (the low lane) lie 64 bits further from the end than the last 8.
  const __m128i by4 = _mm_set_epi64x(static_cast<long long>(foldConstant(4 * 128 - 32)),
                                     static_cast<long long>(foldConstant(4 * 128 + 32)));
  const __m128i by1 = _mm_set_epi64x(static_cast<long long>(foldConstant(128 - 32)),
                                     static_cast<long long>(foldConstant(128 + 32)));
  // The running state joins the first four bytes of the message.
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x1 = load(p + 16);
  __m128i x2 = load(p + 32);
  __m128i x3 = load(p + 48);
  p += 64;
  length -= 64;
  while (length >= 64) {
    x0 = _mm_xor_si128(fold(x0, by4), load(p));
    x1 = _mm_xor_si128(fold(x1, by4), load(p + 16));
    x2 = _mm_xor_si128(fold(x2, by4), load(p + 32));
    x3 = _mm_xor_si128(fold(x3, by4), load(p + 48));
    p += 64;
    length -= 64;
  }
  __m128i x = _mm_xor_si128(fold(x0, by1), x1);
  x = _mm_xor_si128(fold(x, by1), x2);
  x = _mm_xor_si128(fold(x, by1), x3);
  while (length >= 16) {
    x = _mm_xor_si128(fold(x, by1), load(p));
    p += 16;
    length -= 16;
  }
  std::uint8_t block[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block), x);
  return updateByTable(updateByTable(0, block, 16), p, length);
}

bool canFold() {
  static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return yes;
}

#endif

}  // namespace

std::uint32_t Crc32::compute(std::span<const std::uint8_t> bytes, std::size_t offset,
                             std::size_t length) {
  return finish(update(start(), bytes.data() + offset, length));
}

std::uint32_t Crc32::update(std::uint32_t state, const std::uint8_t* p, std::size_t length) {
#ifdef BOXWELL_CRC32_CLMUL
  if (length >= 64 && canFold()) return updateByFolding(state, p, length);
#endif
  return updateByTable(state, p, length);
}

}  // namespace boxwell
