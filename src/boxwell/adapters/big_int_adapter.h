#pragma once

#include "boxwell/registry/type_adapter.h"

namespace boxwell {

// Built-in adapter for big integers (disk id 17): a byte with the length of the decimal text,
// then the text without a byte count.
class BigIntAdapter : public TypeAdapterBase {
 public:
  int typeId() const override { return 17; }
  Value readValue(BinaryReader& reader) const override;
  void writeValue(BinaryWriter& writer, const Value& value) const override;
  AdapterMatch match(const Value& value) const override;
  std::string valueTypeName() const override { return "BigInt"; }
};

}  // namespace boxwell
