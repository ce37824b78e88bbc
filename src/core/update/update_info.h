#pragma once

#include <QString>

// What an update offers: version, build, release notes in both languages, the installer's
// address and its SHA-256 (lower-case hexadecimal).
struct UpdateInfo {
  QString version;
  int build = 0;
  QString releaseNotesKo;
  QString releaseNotesEn;
  QString url;
  QString sha256;

  bool operator==(const UpdateInfo&) const = default;
};
