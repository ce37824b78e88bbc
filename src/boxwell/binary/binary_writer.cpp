/*
 * Encodes keys, tagged values and frames into a growable byte buffer in the layout BinaryReader
 * decodes: little-endian uint32 counts, integers as float64s, and texts as strict UTF-8. ensure
 * grows buffer_ before each raw store, so the store helpers write without checks of their own.
 * write recurses through lists and maps under a depth guard and hands other kinds to registry
 * adapters, which call back into this writer. writeFrame reserves the length field, writes the key
 * and value, then fills in the length and appends a CRC over the frame.
 */
#include "boxwell/binary/binary_writer.h"

#include <bit>
#include <cstring>
#include <limits>

#include "boxwell/crypto/crc32.h"
#include "boxwell/registry/type_registry.h"
#include "boxwell/util/boxwell_error.h"
#include "boxwell/util/utf8.h"

namespace boxwell {

namespace {

// The largest value a uint32 count field can hold.
constexpr std::uint64_t kMaxCount = 0xFFFFFFFFull;

void storeU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Produces the same byte order on every host; little-endian hosts copy the bytes directly.
void storeU64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 8);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// Mirrors the reader's bound. The constructor undoes its increment before throwing, since the
// destructor will not run.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) {
    if (++depth > BinaryWriter::kMaxDepth) {
      --depth;
      throw BoxwellError("Cannot write a value nested deeper than " +
                         std::to_string(BinaryWriter::kMaxDepth) + " levels.");
    }
  }
  ~DepthGuard() { --depth; }
};

}  // namespace

BinaryWriter::BinaryWriter(const TypeRegistry& registry)
    : registry_(registry), buffer_(new std::uint8_t[kInitialCapacity]), capacity_(kInitialCapacity) {}

BinaryWriter::~BinaryWriter() = default;

void BinaryWriter::increaseBufferSize(std::size_t n) {
  // The smallest power of two that is at least 2 * (offset + n).
  std::uint64_t v = 2 * (static_cast<std::uint64_t>(offset_) + n) - 1;
  // OR-ing in shifted copies sets every bit below the highest set bit, so v + 1 is the next power
  // of two.
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  v |= v >> 32;
  // Example: offset 1000 and n 100 give v = 2199, which becomes 4095 after the smearing, so the
  // new capacity is 4096. The old buffer is replaced only after the allocation succeeds.
  const std::uint64_t newCapacity = v + 1;
  std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[newCapacity]);
  if (offset_ > 0) std::memcpy(grown.get(), buffer_.get(), offset_);
  buffer_ = std::move(grown);
  capacity_ = newCapacity;
}

void BinaryWriter::ensure(std::size_t n) {
  if (capacity_ - offset_ < n) {
    // Keeps offset + n below an eighth of size_t's range, so doubling it and rounding up to a
    // power of two cannot overflow.
    if (n > (std::numeric_limits<std::size_t>::max() >> 3) - offset_) {
      throw BoxwellError("Cannot write more than the buffer can hold.");
    }
    increaseBufferSize(n);
  }
}

void BinaryWriter::writeRaw(const void* data, std::size_t n) {
  ensure(n);
  // Skipped for n = 0, where data may be null.
  if (n > 0) std::memcpy(buffer_.get() + offset_, data, n);
  offset_ += n;
}

void BinaryWriter::writeByte(int byte) {
  ensure(1);
  buffer_[offset_++] = static_cast<std::uint8_t>(byte);
}

void BinaryWriter::writeUint32(std::uint32_t value) {
  ensure(4);
  storeU32(buffer_.get() + offset_, value);
  offset_ += 4;
}

void BinaryWriter::writeCount(std::size_t count) {
  // Counts above the uint32 range throw instead of wrapping.
  if (static_cast<std::uint64_t>(count) > kMaxCount) {
    throw BoxwellError("Cannot write a length above 4294967295.");
  }
  writeUint32(static_cast<std::uint32_t>(count));
}

// Stored as a float64, so magnitudes above 2^53 lose precision; for example, 2^53 + 1 reads back
// as 2^53.
void BinaryWriter::writeInt(std::int64_t value) { writeDouble(static_cast<double>(value)); }

void BinaryWriter::writeDouble(double value) {
  ensure(8);
  storeU64(buffer_.get() + offset_, std::bit_cast<std::uint64_t>(value));
  offset_ += 8;
}

void BinaryWriter::writeBool(bool value) { writeByte(value ? 1 : 0); }

void BinaryWriter::writeString(std::string_view text, bool writeByteCount) {
  // The text is validated before its count is written, so a bad text adds no bytes.
  if (!Utf8::isValid(text)) throw BoxwellError("Cannot write a text that is not valid UTF-8.");
  if (writeByteCount) writeCount(text.size());
  writeRaw(text.data(), text.size());
}

void BinaryWriter::write(std::string_view text) {
  writeByte(4);
  writeString(text);
}

void BinaryWriter::write(const StringList& texts) {
  writeByte(9);
  writeStringList(texts);
}

void BinaryWriter::write(const DateTime& dateTime) { write(Value(dateTime)); }

void BinaryWriter::writeByteList(const Bytes& bytes, bool writeLength) {
  if (writeLength) writeCount(bytes.size());
  writeRaw(bytes.data(), bytes.size());
}

void BinaryWriter::writeIntList(const IntList& list, bool writeLength) {
  if (writeLength) writeCount(list.size());
  // One ensure reserves space for the whole list, so the loop stores without further checks.
  ensure(list.size() * 8);
  for (std::int64_t n : list) {
    storeU64(buffer_.get() + offset_, std::bit_cast<std::uint64_t>(static_cast<double>(n)));
    offset_ += 8;
  }
}

void BinaryWriter::writeDoubleList(const DoubleList& list, bool writeLength) {
  if (writeLength) writeCount(list.size());
  ensure(list.size() * 8);
  if constexpr (std::endian::native == std::endian::little) {
    if (!list.empty()) std::memcpy(buffer_.get() + offset_, list.data(), list.size() * 8);
    offset_ += list.size() * 8;
  } else {
    for (double x : list) {
      storeU64(buffer_.get() + offset_, std::bit_cast<std::uint64_t>(x));
      offset_ += 8;
    }
  }
}

void BinaryWriter::writeBoolList(const BoolList& list, bool writeLength) {
  if (writeLength) writeCount(list.size());
  ensure(list.size());
  // Each boolean takes one byte, 0 or 1.
  for (bool b : list) buffer_[offset_++] = b ? 1 : 0;
}

void BinaryWriter::writeStringList(const StringList& list, bool writeLength) {
  if (writeLength) writeCount(list.size());
  for (const std::string& s : list) writeString(s);
}

void BinaryWriter::writeList(const ValueList& list, bool writeLength) {
  if (writeLength) writeCount(list.size());
  for (const Value& v : list) write(v);
}

void BinaryWriter::writeMap(const ValueMap& map, bool writeLength) {
  if (writeLength) writeCount(map.size());
  for (const auto& [k, v] : map) {
    write(k);
    write(v);
  }
}

void BinaryWriter::writeBoxwellList(ObjectList& list) {
  const std::vector<Key> keys = list.keysToWrite();
  // Latin-1 gives one byte per character, which the one-byte length below can express only up to
  // 255.
  const std::optional<std::string> name = Utf8::toLatin1(list.boxName());
  if (!name) {
    throw BoxwellError("Cannot write an object list whose box name holds a character above U+00FF.");
  }
  if (name->size() > 255) {
    throw BoxwellError("Cannot write an object list whose box name is longer than 255 characters.");
  }
  // Every key is checked before the list's count is written, so a bad key throws before any of the
  // list's own bytes are written.
  for (const Key& k : keys) k.checkStorable();
  writeCount(keys.size());
  writeByte(static_cast<int>(name->size()));
  writeRaw(name->data(), name->size());
  for (const Key& k : keys) writeKey(k);
}

void BinaryWriter::writeKey(const Key& key) {
  key.checkStorable();
  if (key.isInt()) {
    writeByte(0);
    writeUint32(static_cast<std::uint32_t>(key.asInt()));
  } else {
    const std::string_view text = key.asText();
    writeByte(1);
    writeByte(static_cast<int>(text.size()));
    writeRaw(text.data(), text.size());
  }
}

void BinaryWriter::write(const Value& value) {
  DepthGuard guard(depth_);
  writeTyped(value);
}

// Built-in kinds use the fixed ids 0 to 12 that BinaryReader::read switches on.
void BinaryWriter::writeTyped(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      writeByte(0);
      return;
    case Value::Kind::integer:
      writeByte(1);
      writeInt(*value.getIf<std::int64_t>());
      return;
    case Value::Kind::floating:
      writeByte(2);
      writeDouble(*value.getIf<double>());
      return;
    case Value::Kind::boolean:
      writeByte(3);
      writeBool(*value.getIf<bool>());
      return;
    case Value::Kind::text:
      writeByte(4);
      writeString(*value.getIf<std::string>());
      return;
    case Value::Kind::objectList:
      writeByte(12);
      writeBoxwellList(**value.getIf<std::shared_ptr<ObjectList>>());
      return;
    case Value::Kind::bytes:
      writeByte(5);
      writeByteList(*value.getIf<Bytes>());
      return;
    case Value::Kind::intList:
      writeByte(6);
      writeIntList(*value.getIf<IntList>());
      return;
    case Value::Kind::doubleList:
      writeByte(7);
      writeDoubleList(*value.getIf<DoubleList>());
      return;
    case Value::Kind::boolList:
      writeByte(8);
      writeBoolList(*value.getIf<BoolList>());
      return;
    case Value::Kind::stringList:
      writeByte(9);
      writeStringList(*value.getIf<StringList>());
      return;
    case Value::Kind::list:
      writeByte(10);
      writeList(*value.getIf<ValueList>());
      return;
    case Value::Kind::map:
      writeByte(11);
      writeMap(*value.getIf<ValueMap>());
      return;
    default:
      break;
  }
  const ResolvedAdapter* resolved = registry_.findAdapterForValue(value);
  if (resolved == nullptr) {
    throw BoxwellError("Cannot write, unknown type: " + value.typeName() +
                       ". Did you forget to register an adapter?");
  }
  // The adapter's type id comes first, so the reader can route the payload back to the same
  // adapter.
  writeByte(resolved->typeId);
  resolved->adapter->writeValue(*this, value);
}

std::uint32_t BinaryWriter::writeFrame(const Frame& frame) {
  const std::size_t start = offset_;
  ensure(4);
  // Reserves the length field; it is filled in once the key and value are written.
  offset_ += 4;
  writeKey(frame.key);
  // Written in place: a conditional of the value and a fresh Value would copy the value first.
  if (!frame.deleted) {
    // A live frame without a value is written as a null value, so it reads back as null rather
    // than as a deletion.
    if (frame.value) {
      write(*frame.value);
    } else {
      write(Value());
    }
  }
  // The length counts the length field, key, value and the 4 CRC bytes still to come. For example,
  // an int key (5 bytes) with a null value (1 byte) gives 4 + 5 + 1 + 4 = 14.
  const std::uint64_t length = static_cast<std::uint64_t>(offset_ - start) + 4;
  if (length > kMaxCount) throw BoxwellError("Cannot write a frame longer than 4294967295 bytes.");
  storeU32(buffer_.get() + start, static_cast<std::uint32_t>(length));
  // The CRC covers the length field through the end of the value, the same range readFrame checks.
  const std::uint32_t crc = Crc32::compute(toBytes(), start, offset_ - start);
  writeUint32(crc);
  return static_cast<std::uint32_t>(length);
}

}  // namespace boxwell
