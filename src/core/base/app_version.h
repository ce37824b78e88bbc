#pragma once

#include <QString>

// The product's version: one name and one build number, shown in the settings footer, sent with
// bug reports and compared by the update check.
namespace AppVersion {

inline constexpr const char* kName = "1.4.0";
inline constexpr int kBuild = 23;

// "1.4.0"
inline QString name() { return QString::fromLatin1(kName); }
// "1.4.0+23"
inline QString withBuild() { return name() + QLatin1Char('+') + QString::number(kBuild); }

}  // namespace AppVersion
