/*
 * Writes and reads the single date-time text form. format takes DateTime's fields and zero-pads
 * each one into place. tryParse walks the text with a Scanner, reading fixed-width digit groups
 * and separators in order, then checks field ranges, builds the DateTime and shifts it by any
 * offset it read. parse returns the tryParse result or throws.
 */
#include "core/base/local_date_time.h"

#include <stdexcept>

namespace {

// Pads on the left to at least `width` digits but never cuts: 7 with width 2 gives "07", and 12345
// with width 4 stays "12345". Callers pass magnitudes, so the value is not negative.
void appendDigits(QString& out, int64_t value, int width) {
  QString s = QString::number(value);
  if (s.size() < width) out += QString(width - s.size(), QLatin1Char('0'));
  out += s;
}

// Holds a reference to the text, so the string must outlive the scanner. At the end, peek gives a
// null QChar, so every comparison fails instead of reading out of range.
class Scanner {
 public:
  explicit Scanner(const QString& t) : t_(t) {}
  bool atEnd() const { return i_ >= t_.size(); }
  QChar peek() const { return atEnd() ? QChar() : t_[i_]; }
  bool take(QChar c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  // Exactly n ASCII digits.
  bool digits(int n, int64_t& out) {
    // The length is checked first, so a short tail fails without reading past the end. A non-digit
    // fails before the position moves.
    if (i_ + n > t_.size()) return false;
    int64_t v = 0;
    for (int k = 0; k < n; ++k) {
      const char16_t c = t_[i_ + k].unicode();
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    i_ += n;
    out = v;
    return true;
  }
  bool isDigit() const {
    const char16_t c = peek().unicode();
    return c >= u'0' && c <= u'9';
  }

 private:
  const QString& t_;
  qsizetype i_ = 0;
};

}  // namespace

QString LocalDateTime::format(const DateTime& dt) {
  const DateTime::Fields f = dt.fields();
  QString out;
  out.reserve(28);
  // Years outside 0..9999 get a sign and six digits: year -44 becomes "-000044" and year 10000
  // becomes "+010000".
  if (f.year >= 0 && f.year <= 9999) {
    appendDigits(out, f.year, 4);
  } else {
    out += f.year < 0 ? QLatin1Char('-') : QLatin1Char('+');
    appendDigits(out, f.year < 0 ? -f.year : f.year, 6);
  }
  out += QLatin1Char('-');
  appendDigits(out, f.month, 2);
  out += QLatin1Char('-');
  appendDigits(out, f.day, 2);
  out += QLatin1Char('T');
  appendDigits(out, f.hour, 2);
  out += QLatin1Char(':');
  appendDigits(out, f.minute, 2);
  out += QLatin1Char(':');
  appendDigits(out, f.second, 2);
  out += QLatin1Char('.');
  appendDigits(out, f.millisecond, 3);
  // With 500 ms and 0 µs the fraction is ".500"; with 250 µs it is ".500250".
  if (f.microsecond != 0) appendDigits(out, f.microsecond, 3);
  if (dt.isUtc()) out += QLatin1Char('Z');
  return out;
}

std::optional<DateTime> LocalDateTime::tryParse(const QString& text) {
  Scanner s(text);
  DateTime::Fields f;
  int64_t v = 0;

  // Year: four digits, or a sign and six digits.
  if (s.peek() == QLatin1Char('+') || s.peek() == QLatin1Char('-')) {
    const bool negative = s.peek() == QLatin1Char('-');
    s.take(s.peek());
    if (!s.digits(6, v)) return std::nullopt;
    f.year = negative ? -v : v;
  } else {
    if (!s.digits(4, v)) return std::nullopt;
    f.year = v;
  }
  if (!s.take(QLatin1Char('-')) || !s.digits(2, v)) return std::nullopt;
  f.month = static_cast<int>(v);
  if (!s.take(QLatin1Char('-')) || !s.digits(2, v)) return std::nullopt;
  f.day = static_cast<int>(v);
  // The day is checked against that year's month length, so 2023-02-29 is refused and 2024-02-29
  // is accepted.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > DateTime::daysInMonth(f.year, f.month))
    return std::nullopt;

  bool hasOffset = false;
  int offsetSeconds = 0;
  // A date alone skips this whole block and has no offset, so it is read as local time.
  if (!s.atEnd()) {
    if (!(s.take(QLatin1Char('T')) || s.take(QLatin1Char('t')) || s.take(QLatin1Char(' '))))
      return std::nullopt;
    if (!s.digits(2, v)) return std::nullopt;
    f.hour = static_cast<int>(v);
    if (!s.take(QLatin1Char(':')) || !s.digits(2, v)) return std::nullopt;
    f.minute = static_cast<int>(v);
    if (s.take(QLatin1Char(':'))) {
      if (!s.digits(2, v)) return std::nullopt;
      f.second = static_cast<int>(v);
      if (s.take(QLatin1Char('.')) || s.take(QLatin1Char(','))) {
        if (!s.isDigit()) return std::nullopt;
        int micros = 0;
        int count = 0;
        // Only the first six digits are added; later ones are counted and dropped. For ".5",
        // micros is 5 and is scaled to 500000, giving 500 ms and 0 µs. For ".1234567", micros is
        // 123456, giving 123 ms and 456 µs.
        while (s.isDigit()) {
          s.digits(1, v);
          if (count < 6) micros = micros * 10 + static_cast<int>(v);
          ++count;
        }
        for (int k = count; k < 6; ++k) micros *= 10;
        f.millisecond = micros / 1000;
        f.microsecond = micros % 1000;
      }
    }
    // The checks run after every time field is read, so "24:00" and "12:60" are both refused here.
    if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;

    if (s.take(QLatin1Char('Z')) || s.take(QLatin1Char('z'))) {
      hasOffset = true;
    } else if (s.peek() == QLatin1Char('+') || s.peek() == QLatin1Char('-')) {
      const int sign = s.peek() == QLatin1Char('-') ? -1 : 1;
      s.take(s.peek());
      int64_t oh = 0, om = 0;
      if (!s.digits(2, oh)) return std::nullopt;
      // Accepts "+05:30", the compact "+0530", or "+05" only when the text ends there; "+05x"
      // fails because "x" is not two digits.
      if (s.take(QLatin1Char(':'))) {
        if (!s.digits(2, om)) return std::nullopt;
      } else if (!s.atEnd()) {
        if (!s.digits(2, om)) return std::nullopt;
      }
      if (oh > 23 || om > 59) return std::nullopt;
      hasOffset = true;
      offsetSeconds = sign * static_cast<int>(oh * 3600 + om * 60);
    }
  }
  // Any characters left over refuse the whole text, including text after a complete offset.
  if (!s.atEnd()) return std::nullopt;

  DateTime dt = DateTime::fromFields(f, hasOffset);
  // The fields name a time at the given offset, so subtracting the offset gives UTC: 10:00+05:30
  // becomes 04:30Z.
  if (hasOffset) dt = dt.addSeconds(-offsetSeconds);
  const int64_t ms = dt.millisecondsSinceEpoch();
  // The check runs after the shift, so an instant that only leaves the range once its offset is
  // applied is refused too.
  if (ms > DateTime::kMaxMilliseconds || ms < -DateTime::kMaxMilliseconds) return std::nullopt;
  return dt;
}

DateTime LocalDateTime::parse(const QString& text) {
  if (auto dt = tryParse(text)) return *dt;
  throw std::invalid_argument("Invalid date format: " + text.toStdString());
}
