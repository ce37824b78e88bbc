#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "boxwell/binary/frame.h"
#include "boxwell/binary/key.h"
#include "boxwell/binary/value.h"

namespace boxwell {

class TypeRegistry;

// Decodes keys, tagged values and frames from a byte buffer (the reader handed to type adapters,
// and the one the file backend parses a whole box file with). The buffer is borrowed and must
// outlive the reader.
//
// The bytes come from disk and are treated as outside input: every length is checked against the
// bytes left before anything is built, texts are strict UTF-8, nesting is bounded
// (BinaryWriter::kMaxDepth), and every failure is a BoxwellError ("Not enough bytes available."
// for a read past the limit). readFrame itself gives none, not an error, for a frame that fails
// its length or CRC check.
//
// An adapter reads its fields with readByte and read:
//
//   std::shared_ptr<Memo> read(boxwell::BinaryReader& r) const override {
//     int count = r.readByte();
//     for (int i = 0; i < count; ++i) {
//       int field = r.readByte();
//       boxwell::Value v = r.read();
//       ...  // v.asString(), v.asDateTime(), v.asStringList(), v.isNull()
//     }
//   }
class BinaryReader {
 public:
  BinaryReader(std::span<const std::uint8_t> bytes, const TypeRegistry& registry);

  // Bytes between the read offset and the limit.
  std::size_t availableBytes() const { return limit_ - offset_; }
  // The read offset.
  std::size_t usedBytes() const { return offset_; }
  // Moves the read offset by n bytes (must be available).
  void skip(std::size_t n);

  std::uint8_t readByte();
  // The next byte, left unread (a tagged value's type id, for a reader that decodes some types
  // itself and leaves the rest to read()).
  std::uint8_t peekByte() const;
  std::uint32_t readUint32();
  // A float64 truncated toward zero. NaN and infinities are refused; values beyond the 64-bit
  // range are clamped to it.
  std::int64_t readInt();
  double readDouble();
  bool readBool();  // any non-zero byte is true
  // A strict UTF-8 text of a uint32 byte count, or of byteCount bytes.
  std::string readString();
  std::string readString(std::size_t byteCount);
  // readString() without the copy: a view into the borrowed buffer, checked alike.
  std::string_view readStringView();

  // One tagged value. Ids 0 to 12 are decoded here, others through the registry's adapters.
  Value read();

  // Payloads of ids 5 to 12 (count first).
  Bytes readByteList();
  IntList readIntList();
  DoubleList readDoubleList();
  BoolList readBoolList();
  StringList readStringList();
  ValueList readList();
  ValueMap readMap();
  std::shared_ptr<ObjectList> readBoxwellList();

  Key readKey();

  // Reads and checks one frame at the read offset, recording `offset` as its file offset. Gives
  // none (no error) when fewer than 4 bytes are left, L < 8, L passes the end of the buffer, or
  // the CRC does not match; the read offset is then unchanged. A frame that passes those checks
  // but cannot be decoded throws its BoxwellError.
  std::optional<Frame> readFrame(std::int64_t offset);
  // Decodes the frame of `length` bytes at the read offset, whose length and CRC the caller has
  // checked; throws its decoding error (the read offset is then unchanged).
  Frame readCheckedFrame(std::int64_t offset, std::uint32_t length);

 private:
  void require(std::size_t n) const;
  std::string_view textView(std::size_t byteCount);
  void limitAvailableBytes(std::size_t n);
  void resetLimit() { limit_ = bytes_.size(); }
  void checkCount(std::uint64_t count, std::uint64_t minBytesEach) const;

  std::span<const std::uint8_t> bytes_;
  const TypeRegistry& registry_;
  std::size_t limit_;
  std::size_t offset_ = 0;
  int depth_ = 0;
};

}  // namespace boxwell
