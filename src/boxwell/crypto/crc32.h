#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace boxwell {

// The standard reflected CRC-32 (IEEE 802.3, polynomial 0xEDB88320, initial 0xFFFFFFFF, final
// XOR 0xFFFFFFFF) that guards every frame. Table-driven.
class Crc32 {
 public:
  // CRC-32 of bytes[offset, offset + length). Precondition: the range lies inside bytes.
  static std::uint32_t compute(std::span<const std::uint8_t> bytes, std::size_t offset,
                               std::size_t length);
  static std::uint32_t compute(std::span<const std::uint8_t> bytes) {
    return compute(bytes, 0, bytes.size());
  }
};

}  // namespace boxwell
