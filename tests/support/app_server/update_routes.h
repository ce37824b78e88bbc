#pragma once

#include <QByteArray>
#include <QString>

#include "support/app_server/app_server.h"

// The update server's part of the stand-in: the manifest "/download/latest.json" and the
// installer "/download/Tavio_Setup.exe". The installer is a small shell script that writes the
// arguments it was started with, one a line, to "<its own path>.args", so a test can see exactly
// what the app started.
//
// Knobs: the offered build and version, what the manifest says of the hash (right, wrong, none,
// upper-case), a 404 for the manifest or the installer. A stall is the server's delay
// (AppServer::setDelayMs).
class UpdateRoutes {
 public:
  enum class Hash { right, wrong, missing, upperCase };

  explicit UpdateRoutes(AppServer& server);

  int build = 24;
  QString version = QStringLiteral("1.5.0");
  Hash hash = Hash::right;
  bool manifestMissing = false;
  bool installerMissing = false;

  // The installer's bytes and their SHA-256 (lower-case hexadecimal).
  static QByteArray installer();
  static QString installerSha256();
  // The manifest's address on `server`.
  static QString manifestUrl(const AppServer& server);

 private:
  QByteArray manifest() const;

  AppServer& server_;
};
