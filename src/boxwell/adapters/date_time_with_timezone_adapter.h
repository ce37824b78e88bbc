#pragma once

#include "boxwell/registry/type_adapter.h"

namespace boxwell {

// Built-in adapter for every date-time (disk id 18): milliseconds since the epoch as an integer,
// then the UTC flag. Matches DateTime exactly and DateTimeWithoutTZ as its base kind.
class DateTimeWithTimezoneAdapter : public TypeAdapterBase {
 public:
  int typeId() const override { return 18; }
  Value readValue(BinaryReader& reader) const override;
  void writeValue(BinaryWriter& writer, const Value& value) const override;
  AdapterMatch match(const Value& value) const override;
  std::string valueTypeName() const override { return "DateTime"; }
};

}  // namespace boxwell
