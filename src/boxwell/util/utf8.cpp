/*
 * Validates, compares, converts and counts strict UTF-8. The single decoder, sequenceLength,
 * checks one sequence and yields its code point. isValid runs it after skipping ASCII runs word by
 * word, and toLatin1 runs it while rejecting code points above 0xFF. compareUtf16 decodes only the
 * code point where two texts first differ and turns both into UTF-16 units.
 */
#include "boxwell/util/utf8.h"

#include <cstring>

namespace boxwell {

namespace {

// Length of the well-formed sequence at data[i], or 0 when it is malformed.
std::size_t sequenceLength(const std::uint8_t* d, std::size_t size, std::size_t i,
                           std::uint32_t* codePoint) {
  const std::uint8_t b0 = d[i];
  if (b0 < 0x80) {
    *codePoint = b0;
    return 1;
  }
  // A sequence cut off by the end of the data fails this test, so it reads as malformed instead of
  // being read past the buffer.
  const auto cont = [&](std::size_t k) { return i + k < size && (d[i + k] & 0xC0) == 0x80; };
  // Lead bytes 0xC0 and 0xC1 reach the final return 0, since every two-byte form they start would
  // encode a value below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return 0;
    *codePoint = (std::uint32_t(b0 & 0x1F) << 6) | (d[i + 1] & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const std::uint8_t b1 = d[i + 1];
    if (b0 == 0xE0 && b1 < 0xA0) return 0;   // overlong
    if (b0 == 0xED && b1 >= 0xA0) return 0;  // surrogate
    *codePoint = (std::uint32_t(b0 & 0x0F) << 12) | (std::uint32_t(b1 & 0x3F) << 6) | (d[i + 2] & 0x3F);
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const std::uint8_t b1 = d[i + 1];
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 >= 0x90) return 0;  // above U+10FFFF
    *codePoint = (std::uint32_t(b0 & 0x07) << 18) | (std::uint32_t(b1 & 0x3F) << 12) |
                 (std::uint32_t(d[i + 2] & 0x3F) << 6) | (d[i + 3] & 0x3F);
    return 4;
  }
  return 0;
}

// First UTF-16 code unit of a code point, and the second (0 when there is none).
void utf16Units(std::uint32_t cp, std::uint32_t* first, std::uint32_t* second) {
  if (cp < 0x10000) {
    *first = cp;
    *second = 0;
  } else {
    // Example: U+1F600 gives v = 0xF600, so first is 0xD800 + 0x3D = 0xD83D and second is 0xDC00 +
    // 0x200 = 0xDE00.
    const std::uint32_t v = cp - 0x10000;
    *first = 0xD800 + (v >> 10);
    *second = 0xDC00 + (v & 0x3FF);
  }
}

}  // namespace

bool Utf8::isValid(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    // Fast path over ASCII, 32 and then 8 bytes at a time.
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    while (i + 32 <= size) {
      std::uint64_t c[4];
      std::memcpy(c, data + i, 32);
      // Any byte of 0x80 or more sets a top bit in the OR, which stops the loop at the start of
      // this block; the 8-byte loop and then the decoder narrow it down.
      if ((c[0] | c[1] | c[2] | c[3]) & kHigh) break;
      i += 32;
    }
    while (i + 8 <= size) {
      std::uint64_t chunk;
      std::memcpy(&chunk, data + i, 8);
      if (chunk & kHigh) break;
      i += 8;
    }
    if (i >= size) break;
    std::uint32_t cp = 0;
    const std::size_t n = sequenceLength(data, size, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool Utf8::isValid(std::string_view bytes) {
  return isValid(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// UTF-16 order differs from byte order for U+E000 to U+FFFF against supplementary characters: by
// bytes U+FFFF (EF BF BF) sorts before U+10000 (F0 90 80 80), but by units it sorts after, since
// 0xFFFF is above the surrogate 0xD800.
int Utf8::compareUtf16(std::string_view a, std::string_view b) {
  const auto* da = reinterpret_cast<const std::uint8_t*>(a.data());
  const auto* db = reinterpret_cast<const std::uint8_t*>(b.data());
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  while (i < common && da[i] == db[i]) ++i;
  // One text is a prefix of the other, so the shorter sorts first.
  if (i == common) {
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
  // Back up to the start of the code point that holds the first differing byte.
  std::size_t start = i;
  while (start > 0 && (da[start] & 0xC0) == 0x80) --start;
  std::uint32_t ca = 0;
  std::uint32_t cb = 0;
  // All bytes before i match, so the same start also begins the differing code point in b.
  const std::size_t na = sequenceLength(da, a.size(), start, &ca);
  const std::size_t nb = sequenceLength(db, b.size(), start, &cb);
  if (na == 0 || nb == 0) return da[i] < db[i] ? -1 : 1;
  std::uint32_t a1, a2, b1, b2;
  utf16Units(ca, &a1, &a2);
  utf16Units(cb, &b1, &b2);
  if (a1 != b1) return a1 < b1 ? -1 : 1;
  if (a2 != b2) return a2 < b2 ? -1 : 1;
  return da[i] < db[i] ? -1 : 1;  // unreachable for distinct valid code points
}

std::string Utf8::fromLatin1(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t c = data[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // For c of 0x80 or more, c >> 6 is 2 or 3, so the lead byte is 0xC2 or 0xC3: 0xE9 becomes C3
      // A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::optional<std::string> Utf8::toLatin1(std::string_view text) {
  const auto* d = reinterpret_cast<const std::uint8_t*>(text.data());
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t cp = 0;
    const std::size_t n = sequenceLength(d, text.size(), i, &cp);
    if (n == 0 || cp > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(cp));
    i += n;
  }
  return out;
}

std::size_t Utf8::codePointCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    // Each code point of valid UTF-8 has exactly one byte that is not of the form 10xxxxxx.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace boxwell
