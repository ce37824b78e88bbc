#pragma once

#include <cstdint>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/binary/date_time.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {

// The millisecond count both date-time adapters share: refused out of range on both sides, so
// nothing is written that could not be read back.
class DateTimeMillis {
 public:
  static std::int64_t read(BinaryReader& reader) {
    const std::int64_t ms = reader.readInt();
    check(ms);
    return ms;
  }
  static void write(BinaryWriter& writer, std::int64_t ms) {
    check(ms);
    writer.writeInt(ms);
  }

 private:
  static void check(std::int64_t ms) {
    if (ms < -DateTime::kMaxMillisecondsSinceEpoch || ms > DateTime::kMaxMillisecondsSinceEpoch) {
      throw BoxwellError("Date-time out of range: " + std::to_string(ms) +
                         " milliseconds since the epoch.");
    }
  }
};

}  // namespace boxwell
