#pragma once

#include <QString>
#include <QtGlobal>

// Byte counts as people read them ("1.5 KB"). The one decimal is rounded half up in integer
// arithmetic: printf-style formatting rounds half to even and goes through binary floating point,
// which shows 1.25 as "1.2" on some inputs and "1.3" on others.
class SizeFormat {
 public:
  // Below 1024: "N B"; below 2^20: KB; from 2^30 on: GB; otherwise MB (one decimal each).
  // 1048575 bytes give "1024.0 KB": the decimal is rounded after the unit is chosen.
  static QString formatFileSize(qint64 bytes);

  // `value / unit` with one decimal, rounded half up (away from zero for negative values).
  static QString oneDecimal(qint64 value, qint64 unit);
};
