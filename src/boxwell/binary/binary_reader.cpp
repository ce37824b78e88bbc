/*
 * Decodes box-file bytes into keys, tagged values and frames, reading little-endian uint32s and
 * float64s from a borrowed span. Every read goes through require, which checks against limit_.
 * readCheckedFrame narrows limit_ to one frame's payload and restores it afterwards, so a value
 * cannot run into the CRC or the next frame. read dispatches on a type id and recurses through
 * lists and maps under a depth guard; ids it does not know go to registry adapters, which call
 * back into this reader. readFrame checks the length and CRC before decoding anything, so damaged
 * bytes give none instead of an error.
 */
#include "boxwell/binary/binary_reader.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "boxwell/binary/binary_writer.h"
#include "boxwell/crypto/crc32.h"
#include "boxwell/registry/type_registry.h"
#include "boxwell/util/boxwell_error.h"
#include "boxwell/util/utf8.h"

namespace boxwell {

namespace {

std::uint32_t loadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::uint64_t loadU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  // Little-endian hosts copy the bytes directly; other hosts assemble them byte by byte, with the
  // same result.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 8);
  } else {
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[i]) << (8 * i);
  }
  return v;
}

[[noreturn]] void notEnoughBytes() { throw BoxwellError("Not enough bytes available."); }

// A float64 as an integer, truncated toward zero; NaN and infinities have no integer value and
// magnitudes beyond 64 bits are clamped (converting them directly would be undefined).
std::int64_t truncateToInt(double x) {
  if (!std::isfinite(x)) throw BoxwellError("Cannot read a non-finite number as an integer.");
  // 2^63 is exactly representable as a double, and casting it or anything larger would overflow,
  // so 1e19 gives INT64_MAX.
  if (x >= 9223372036854775808.0) return INT64_MAX;
  // -2^63 itself converts exactly, so only values strictly below it are clamped.
  if (x < -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(x);
}

// Counts nesting for one reader. The constructor undoes its own increment before throwing, because
// a destructor does not run when its constructor throws.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) {
    if (++depth > BinaryWriter::kMaxDepth) {
      --depth;
      throw BoxwellError("Value nesting deeper than " + std::to_string(BinaryWriter::kMaxDepth) +
                         " levels.");
    }
  }
  ~DepthGuard() { --depth; }
};

}  // namespace

BinaryReader::BinaryReader(std::span<const std::uint8_t> bytes, const TypeRegistry& registry)
    : bytes_(bytes), registry_(registry), limit_(bytes.size()) {}

void BinaryReader::require(std::size_t n) const {
  // The check is written as limit_ - offset_, which cannot wrap because offset_ never passes
  // limit_; offset_ + n could overflow for a huge n.
  if (n > limit_ - offset_) notEnoughBytes();
}

void BinaryReader::checkCount(std::uint64_t count, std::uint64_t minBytesEach) const {
  // count fits in 32 bits and minBytesEach is at most 8, so the product cannot overflow 64 bits. A
  // claimed count that cannot fit is refused before reserve allocates: for example, 1,000,000 ints
  // need at least 8,000,000 bytes, which fails with 100 bytes left.
  if (count * minBytesEach > static_cast<std::uint64_t>(limit_ - offset_)) notEnoughBytes();
}

void BinaryReader::skip(std::size_t n) {
  require(n);
  offset_ += n;
}

void BinaryReader::limitAvailableBytes(std::size_t n) {
  require(n);
  // require has passed, so the new limit never lies beyond the old one.
  limit_ = offset_ + n;
}

std::uint8_t BinaryReader::readByte() {
  require(1);
  return bytes_[offset_++];
}

std::uint8_t BinaryReader::peekByte() const {
  require(1);
  return bytes_[offset_];
}

std::uint32_t BinaryReader::readUint32() {
  require(4);
  const std::uint32_t v = loadU32(bytes_.data() + offset_);
  offset_ += 4;
  return v;
}

double BinaryReader::readDouble() {
  require(8);
  const double x = std::bit_cast<double>(loadU64(bytes_.data() + offset_));
  offset_ += 8;
  return x;
}

// Integers are stored as float64s, matching BinaryWriter::writeInt.
std::int64_t BinaryReader::readInt() { return truncateToInt(readDouble()); }

bool BinaryReader::readBool() { return readByte() != 0; }

std::string BinaryReader::readString() { return readString(readUint32()); }

std::string BinaryReader::readString(std::size_t byteCount) {
  const std::string_view text = textView(byteCount);
  return std::string(text);
}

std::string_view BinaryReader::readStringView() { return textView(readUint32()); }

std::string_view BinaryReader::textView(std::size_t byteCount) {
  require(byteCount);
  const std::uint8_t* p = bytes_.data() + offset_;
  // The text is validated before offset_ moves, so a malformed text leaves the read offset where
  // it was.
  if (!Utf8::isValid(p, byteCount)) throw BoxwellError("Malformed UTF-8 text.");
  offset_ += byteCount;
  // The view points into the borrowed buffer and is valid only while that buffer lives.
  return std::string_view(reinterpret_cast<const char*>(p), byteCount);
}

Bytes BinaryReader::readByteList() {
  const std::uint32_t count = readUint32();
  require(count);
  Bytes out(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
  offset_ += count;
  return out;
}

IntList BinaryReader::readIntList() {
  const std::uint32_t count = readUint32();
  // Each element takes exactly 8 bytes, so the whole list is bounded before reserve.
  checkCount(count, 8);
  IntList out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(readInt());
  return out;
}

DoubleList BinaryReader::readDoubleList() {
  const std::uint32_t count = readUint32();
  checkCount(count, 8);
  DoubleList out(count);
  if constexpr (std::endian::native == std::endian::little) {
    // Skipped for an empty list, because out.data() may then be null.
    if (count > 0) std::memcpy(out.data(), bytes_.data() + offset_, std::size_t(count) * 8);
    offset_ += std::size_t(count) * 8;
  } else {
    for (std::uint32_t i = 0; i < count; ++i) out[i] = readDouble();
  }
  return out;
}

BoolList BinaryReader::readBoolList() {
  const std::uint32_t count = readUint32();
  require(count);
  BoolList out(count);
  for (std::uint32_t i = 0; i < count; ++i) out[i] = bytes_[offset_ + i] != 0;
  offset_ += count;
  return out;
}

StringList BinaryReader::readStringList() {
  const std::uint32_t count = readUint32();
  checkCount(count, 4);  // every text has at least its byte count
  StringList out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(readString());
  return out;
}

ValueList BinaryReader::readList() {
  const std::uint32_t count = readUint32();
  // Every element has at least its type id byte.
  checkCount(count, 1);
  ValueList out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(read());
  return out;
}

ValueMap BinaryReader::readMap() {
  const std::uint32_t count = readUint32();
  checkCount(count, 1);
  ValueMap out;
  for (std::uint32_t i = 0; i < count; ++i) {
    Value key = read();
    Value value = read();
    out.set(std::move(key), std::move(value));
  }
  return out;
}

std::shared_ptr<ObjectList> BinaryReader::readBoxwellList() {
  const std::uint32_t count = readUint32();
  const std::uint8_t nameLength = readByte();
  require(nameLength);
  // The box name is stored as Latin-1, one byte per character, and is converted to UTF-8 here; it
  // is not checked as UTF-8.
  std::string name = Utf8::fromLatin1(bytes_.data() + offset_, nameLength);
  offset_ += nameLength;
  // Each key takes at least its type byte. The count is checked only after the name has been
  // consumed, so it is measured against the bytes that remain.
  checkCount(count, 1);
  std::vector<Key> keys;
  keys.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) keys.push_back(readKey());
  return registry_.makeObjectList(std::move(name), std::move(keys));
}

Value BinaryReader::read() {
  DepthGuard guard(depth_);
  const std::uint8_t typeId = readByte();
  switch (typeId) {
    case 0: return Value();
    case 1: return Value(readInt());
    case 2: return Value(readDouble());
    case 3: return Value(readBool());
    case 4: return Value(readString());
    case 5: return Value(readByteList());
    case 6: return Value(readIntList());
    case 7: return Value(readDoubleList());
    case 8: return Value(readBoolList());
    case 9: return Value(readStringList());
    case 10: return Value(readList());
    case 11: return Value(readMap());
    case 12: return Value(readBoxwellList());
    default: break;
  }
  // Ids above 12 belong to registered adapters. The adapter reads its payload with this same
  // reader, so its nested read() calls share the depth guard and the frame limit.
  const ResolvedAdapter* resolved = registry_.findAdapterForTypeId(typeId);
  if (resolved == nullptr) {
    throw BoxwellError("Cannot read, unknown typeId: " + std::to_string(typeId) +
                       ". Did you forget to register an adapter?");
  }
  return resolved->adapter->readValue(*this);
}

Key BinaryReader::readKey() {
  const std::uint8_t type = readByte();
  // An integer key is a uint32 widened to int64, so it is never negative.
  if (type == 0) return Key(static_cast<std::int64_t>(readUint32()));
  if (type == 1) {
    const std::uint8_t n = readByte();
    // A text key has a one-byte byte count (at most 255 bytes) and must be strict UTF-8.
    return Key(textView(n));
  }
  throw BoxwellError("Unsupported key type. Frame might be corrupted.");
}

std::optional<Frame> BinaryReader::readFrame(std::int64_t offset) {
  const std::size_t p = offset_;
  const std::size_t left = limit_ - p;
  if (left < 4) return std::nullopt;
  const std::uint32_t length = loadU32(bytes_.data() + p);
  // A frame is a 4-byte length, the key and optional value, and a 4-byte CRC, with the length
  // counting all of it, so 8 is the smallest length the layout allows.
  if (length < 8 || static_cast<std::uint64_t>(length) > left) return std::nullopt;
  const std::uint32_t stored = loadU32(bytes_.data() + p + length - 4);
  // The CRC covers the length field through the end of the value, which is length - 4 bytes
  // starting at p.
  if (Crc32::compute(bytes_, p, length - 4) != stored) return std::nullopt;
  return readCheckedFrame(offset, length);
}

Frame BinaryReader::readCheckedFrame(std::int64_t offset, std::uint32_t length) {
  const std::size_t p = offset_;
  // Moves past the length field; the limit then covers the payload only, length - 8 bytes.
  offset_ = p + 4;
  const std::size_t savedLimit = limit_;
  limitAvailableBytes(length - 8);
  try {
    Frame frame;
    frame.key = readKey();
    // A payload that ends right after its key marks a deletion, because the writer omits the value
    // of a deleted frame.
    if (offset_ == limit_) {
      frame.deleted = true;
    } else {
      frame.value = read();
    }
    frame.length = length;
    frame.offset = offset;
    frame.lazy = false;
    // Jumps past the CRC even if an adapter left payload bytes unread. For example, a length of 20
    // at p = 100 puts the payload at 104 to 116 and the CRC at 116 to 120, so offset_ becomes 120.
    offset_ = limit_ + 4;
    limit_ = savedLimit;
    return frame;
  } catch (...) {
    // Restores both fields so the caller can treat the frame as damaged and resume from p.
    limit_ = savedLimit;
    offset_ = p;
    throw;
  }
}

}  // namespace boxwell
