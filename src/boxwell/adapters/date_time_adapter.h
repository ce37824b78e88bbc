#pragma once

#include "boxwell/registry/type_adapter.h"

namespace boxwell {

// Built-in adapter for the legacy date-time kind (disk id 16): milliseconds since the epoch as
// an integer, no flag; read back as a local DateTimeWithoutTZ. Matches only DateTimeWithoutTZ.
class DateTimeAdapter : public TypeAdapterBase {
 public:
  int typeId() const override { return 16; }
  Value readValue(BinaryReader& reader) const override;
  void writeValue(BinaryWriter& writer, const Value& value) const override;
  AdapterMatch match(const Value& value) const override;
  std::string valueTypeName() const override { return "DateTimeWithoutTZ"; }
};

}  // namespace boxwell
