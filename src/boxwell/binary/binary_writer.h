#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "boxwell/binary/frame.h"
#include "boxwell/binary/key.h"
#include "boxwell/binary/value.h"

namespace boxwell {

class TypeRegistry;

// Serialises keys, tagged values and whole frames into one growing buffer (the writer handed to
// type adapters, and the one the file backend uses for a batch of frames).
//
// An adapter writes its record's fields with writeByte and write; write takes any Value, and
// texts, text lists and optionals directly:
//
//   void write(boxwell::BinaryWriter& w, const Memo& m) const override {
//     w.writeByte(24);
//     w.writeByte(0); w.write(m.id);            // text, id 4
//     w.writeByte(1); w.write(m.date);          // DateTime, id 18
//     w.writeByte(5); w.write(m.updatedAt);     // std::optional<DateTime>: null or id 18
//     w.writeByte(6); w.write(m.imagePaths);    // StringList, id 9
//     ...
//   }
//
// Every failure is a BoxwellError; a failed write leaves a partial frame in the buffer, so the
// caller drops the writer. Values the format cannot carry are refused rather than written into a
// frame that could not be read back: keys outside the key rule, invalid UTF-8 texts, date-times
// out of range, big integers over 255 digits, object-list box names over 255 characters or with
// a character above U+00FF, lengths over 4,294,967,295, and nesting deeper than kMaxDepth.
class BinaryWriter {
 public:
  static constexpr std::size_t kInitialCapacity = 4096;
  // Deepest nesting of lists, maps and records that is written (and read).
  static constexpr int kMaxDepth = 128;

  explicit BinaryWriter(const TypeRegistry& registry);
  ~BinaryWriter();
  BinaryWriter(const BinaryWriter&) = delete;
  BinaryWriter& operator=(const BinaryWriter&) = delete;

  // Primitive fields (no type byte).
  void writeByte(int byte);  // the low 8 bits
  void writeUint32(std::uint32_t value);
  void writeInt(std::int64_t value);  // as float64 (nearest, ties to even)
  void writeDouble(double value);     // float64
  void writeBool(bool value);         // 1 or 0
  // UTF-8 bytes, preceded by their uint32 count unless writeByteCount is false.
  void writeString(std::string_view text, bool writeByteCount = true);

  // A tagged value: the type byte, then the payload.
  void write(const Value& value);
  void write(std::string_view text);
  void write(const std::string& text) { write(std::string_view(text)); }
  void write(const char* text) { write(std::string_view(text)); }
  void write(const StringList& texts);
  void write(const DateTime& dateTime);
  template <class T>
  void write(const std::optional<T>& maybe) {
    if (maybe) {
      write(*maybe);
    } else {
      writeByte(0);
    }
  }

  // Payloads of ids 5 to 12 (count first; no type byte).
  void writeByteList(const Bytes& bytes, bool writeLength = true);
  void writeIntList(const IntList& list, bool writeLength = true);
  void writeDoubleList(const DoubleList& list, bool writeLength = true);
  void writeBoolList(const BoolList& list, bool writeLength = true);
  void writeStringList(const StringList& list, bool writeLength = true);
  void writeList(const ValueList& list, bool writeLength = true);
  void writeMap(const ValueMap& map, bool writeLength = true);
  void writeBoxwellList(ObjectList& list);

  // A key in the key encoding; refuses a key outside the key rule before writing anything.
  void writeKey(const Key& key);

  // Appends one whole frame (length, key, value unless deleted, CRC) and returns its length L.
  // The caller stores L in the frame.
  std::uint32_t writeFrame(const Frame& frame);

  // Starts over with an empty buffer of the same capacity (a writer reused batch after batch).
  void reset() {
    offset_ = 0;
    depth_ = 0;
  }

  // The bytes written so far, without copying; valid until the next write.
  std::span<const std::uint8_t> toBytes() const { return {buffer_.get(), offset_}; }
  std::size_t capacity() const { return capacity_; }

 private:
  void ensure(std::size_t n);
  void increaseBufferSize(std::size_t n);
  void writeRaw(const void* data, std::size_t n);
  void writeCount(std::size_t count);
  void writeTyped(const Value& value);

  const TypeRegistry& registry_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t offset_ = 0;
  int depth_ = 0;
};

}  // namespace boxwell
