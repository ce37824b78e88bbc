/*
 * Chooses a binary unit by thresholds and prints the quotient with one decimal computed entirely
 * in integers.
 */
#include "core/base/size_format.h"

QString SizeFormat::oneDecimal(qint64 value, qint64 unit) {
  const bool negative = value < 0;
  // Work on the magnitude as unsigned so that the most negative value does not overflow.
  const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
  const quint64 u = quint64(unit);
  quint64 whole = magnitude / u;
  const quint64 rest = magnitude % u;
  // rest < u <= 2^30, so rest * 10 cannot overflow.
  quint64 tenths = (rest * 10 + u / 2) / u;
  // A rest near a full unit rounds to ten tenths, which carry into the whole part: 1048575 / 1024
  // is 1023 rest 1023, giving "1024.0".
  if (tenths == 10) {
    ++whole;
    tenths = 0;
  }
  QString text = QString::number(whole) + QLatin1Char('.') + QString::number(tenths);
  // A value that rounds to zero gets no sign, so "-0.0" is never written.
  if (negative && (whole != 0 || tenths != 0)) text.prepend(QLatin1Char('-'));
  return text;
}

QString SizeFormat::formatFileSize(qint64 bytes) {
  constexpr qint64 kKiB = 1024;
  constexpr qint64 kMiB = 1024 * 1024;
  constexpr qint64 kGiB = 1024 * 1024 * 1024;
  if (bytes < kKiB) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < kMiB) return oneDecimal(bytes, kKiB) + QStringLiteral(" KB");
  if (bytes >= kGiB) return oneDecimal(bytes, kGiB) + QStringLiteral(" GB");
  return oneDecimal(bytes, kMiB) + QStringLiteral(" MB");
}
