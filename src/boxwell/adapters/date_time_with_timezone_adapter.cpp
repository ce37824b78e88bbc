/*
 * Stores a date-time as its range-checked millisecond count followed by one UTC flag, and always
 * reads it back as a DateTime.
 */
#include "boxwell/adapters/date_time_with_timezone_adapter.h"

#include "boxwell/adapters/date_time_millis.h"

namespace boxwell {

Value DateTimeWithTimezoneAdapter::readValue(BinaryReader& reader) const {
  const std::int64_t ms = DateTimeMillis::read(reader);
  // The flag comes after the count, so a count out of range throws before the flag is read.
  const bool utc = reader.readBool();
  return Value(DateTime{ms, utc});
}

void DateTimeWithTimezoneAdapter::writeValue(BinaryWriter& writer, const Value& value) const {
  const DateTime d = value.asDateTime();
  DateTimeMillis::write(writer, d.millisecondsSinceEpoch);
  writer.writeBool(d.isUtc);
}

AdapterMatch DateTimeWithTimezoneAdapter::match(const Value& value) const {
  if (value.is<DateTime>()) return AdapterMatch::exact;
  // A local date-time is accepted only as the base kind; on reading it comes back as a DateTime
  // with the stored flag.
  if (value.is<DateTimeWithoutTZ>()) return AdapterMatch::base;
  return AdapterMatch::none;
}

}  // namespace boxwell
