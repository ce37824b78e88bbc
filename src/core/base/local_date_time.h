#pragma once

#include <QString>
#include <optional>

#include "core/base/date_time.h"

// The one text form of date-times that sync maps, tombstones and peer records carry. Peers compare
// these texts as texts, so the form is byte-exact:
//   YYYY-MM-DDTHH:MM:SS.mmm[uuu][Z]
// four-digit year (zero-padded; a year outside 0..9999 is written as a sign and six digits),
// milliseconds always, three more digits of microseconds only when they are not zero, and "Z" only
// for a UTC value; a local value has no offset.
//
// The parser reads every text the formatter writes back to the same instant and flag. It also
// accepts: a date alone (local midnight), "t" or a blank in place of "T", minutes without seconds,
// a fraction of 1 or more digits after "." or "," (digits past the sixth are dropped), and an
// offset "Z", "z", "+HH", "+HHMM" or "+HH:MM" (or "-"). A text with any offset gives a UTC value at
// the instant it names; a text without gives local time, read with DateTime's rule for the
// ambiguous and skipped hours of daylight-saving changes. Fields out of range (month 13, 30
// February, hour 24, minute 60, second 60) and instants beyond the store's range are refused.
class LocalDateTime {
 public:
  static QString format(const DateTime& dt);
  static std::optional<DateTime> tryParse(const QString& text);
  // As tryParse; throws std::invalid_argument ("Invalid date format: " and the text) on failure.
  static DateTime parse(const QString& text);
};
