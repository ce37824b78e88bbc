#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace boxwell {

// The standard reflected CRC-32 (IEEE 802.3, polynomial 0xEDB88320, initial 0xFFFFFFFF, final
// XOR 0xFFFFFFFF) that guards every frame. Carry-less multiplication where the processor has
// it, tables elsewhere and for short pieces.
class Crc32 {
 public:
  // CRC-32 of bytes[offset, offset + length). Precondition: the range lies inside bytes.
  static std::uint32_t compute(std::span<const std::uint8_t> bytes, std::size_t offset,
                               std::size_t length);
  static std::uint32_t compute(std::span<const std::uint8_t> bytes) {
    return compute(bytes, 0, bytes.size());
  }
  // Piece by piece: finish(update(update(start(), a), b)) is the CRC-32 of a then b.
  static constexpr std::uint32_t start() { return 0xFFFFFFFFu; }
  static std::uint32_t update(std::uint32_t state, const std::uint8_t* data, std::size_t length);
  static constexpr std::uint32_t finish(std::uint32_t state) { return state ^ 0xFFFFFFFFu; }
};

}  // namespace boxwell
