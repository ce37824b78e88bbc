/*
 * Reads and writes local date-times as a range-checked millisecond count with no UTC flag.
 */
#include "boxwell/adapters/date_time_adapter.h"

#include "boxwell/adapters/date_time_millis.h"

namespace boxwell {

Value DateTimeAdapter::readValue(BinaryReader& reader) const {
  // DateTimeMillis::read throws on an out-of-range count before any value is built.
  return Value(DateTimeWithoutTZ{DateTimeMillis::read(reader)});
}

void DateTimeAdapter::writeValue(BinaryWriter& writer, const Value& value) const {
  DateTimeMillis::write(writer, value.asDateTime().millisecondsSinceEpoch);
}

AdapterMatch DateTimeAdapter::match(const Value& value) const {
  return value.is<DateTimeWithoutTZ>() ? AdapterMatch::exact : AdapterMatch::none;
}

}  // namespace boxwell
