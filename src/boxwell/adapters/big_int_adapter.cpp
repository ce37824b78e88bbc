/*
 * Encodes a big integer as a one-byte length followed by its decimal text, and matches only BigInt
 * values, exactly.
 */
#include "boxwell/adapters/big_int_adapter.h"

namespace boxwell {

Value BigIntAdapter::readValue(BinaryReader& reader) const {
  const std::uint8_t n = reader.readByte();
  return Value(BigInt::parse(reader.readString(n)));
}

void BigIntAdapter::writeValue(BinaryWriter& writer, const Value& value) const {
  const std::string& text = value.asBigInt().toString();
  // Checked before any byte is written, so a refused value leaves the writer as it was.
  if (text.size() > 255) {
    throw BoxwellError("Cannot write a big integer of more than 255 digits.");
  }
  writer.writeByte(static_cast<int>(text.size()));
  // false: no byte count from writeString, since the byte above already gives the length.
  writer.writeString(text, false);
}

AdapterMatch BigIntAdapter::match(const Value& value) const {
  return value.is<BigInt>() ? AdapterMatch::exact : AdapterMatch::none;
}

}  // namespace boxwell
