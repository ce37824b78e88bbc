#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "boxwell/binary/key.h"
#include "boxwell/binary/value.h"

namespace boxwell {

// One entry of a box: a key now holds a value, or a key was deleted.
//
// Byte form (all integers little-endian): uint32 L (the whole frame length, >= 8), the key, the
// tagged value (absent in a deletion frame), and the CRC-32 of bytes 0 to L-5. Encode with
// BinaryWriter::writeFrame, decode with BinaryReader::readFrame.
//
// The keystore holds frames by shared pointer and the file backend writes length and offset
// into those very frames, so memory learns where each entry lies in the file.
struct Frame {
  Key key;
  std::optional<Value> value;     // none for a deletion
  bool deleted = false;
  bool lazy = false;              // always false: every frame carries its value
  std::optional<std::uint32_t> length;  // unset until written or read
  std::int64_t offset = -1;       // -1 until written or read

  static Frame put(Key key, Value value) {
    Frame f;
    f.key = std::move(key);
    f.value = std::move(value);
    return f;
  }
  static Frame deletion(Key key) {
    Frame f;
    f.key = std::move(key);
    f.deleted = true;
    return f;
  }

  // "Frame(key: k, value: v, length: L, offset: o)" or "Frame.deleted(key: k, length: L)".
  std::string toString() const;

  // Key, value, length and the deleted flag; not lazy and not offset.
  friend bool operator==(const Frame& a, const Frame& b) {
    return a.key == b.key && a.value == b.value && a.length == b.length && a.deleted == b.deleted;
  }
};

using FramePtr = std::shared_ptr<Frame>;

inline FramePtr makePutFrame(Key key, Value value) {
  return std::make_shared<Frame>(Frame::put(std::move(key), std::move(value)));
}
inline FramePtr makeDeletionFrame(Key key) {
  return std::make_shared<Frame>(Frame::deletion(std::move(key)));
}

}  // namespace boxwell

template <>
struct std::hash<boxwell::Frame> {
  std::size_t operator()(const boxwell::Frame& frame) const noexcept;
};
