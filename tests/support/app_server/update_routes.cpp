#include "support/app_server/update_routes.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

UpdateRoutes::UpdateRoutes(AppServer& server) : server_(server) {
  server_.get(QStringLiteral("/download/latest.json"), [this](const AppServer::Request&) {
    if (manifestMissing) return AppServer::Reply::error(404, QStringLiteral("Not found"));
    return AppServer::Reply{200, manifest(), "application/json"};
  });
  server_.get(QStringLiteral("/download/Tavio_Setup.exe"), [this](const AppServer::Request&) {
    if (installerMissing) return AppServer::Reply::error(404, QStringLiteral("Not found"));
    return AppServer::Reply{200, installer(), "application/octet-stream"};
  });
}

// A shell script instead of a real installer: it truncates <its path>.args, then appends each
// argument on its own line.
QByteArray UpdateRoutes::installer() {
  return QByteArrayLiteral(
      "#!/bin/sh\n"
      "# Stands in for the Windows installer: records how it was started.\n"
      ": > \"$0.args\"\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\n");
}

QString UpdateRoutes::installerSha256() {
  // toHex gives lower-case hexadecimal, 64 characters for SHA-256.
  return QString::fromLatin1(QCryptographicHash::hash(installer(), QCryptographicHash::Sha256).toHex());
}

QString UpdateRoutes::manifestUrl(const AppServer& server) {
  return server.baseUrl() + QStringLiteral("/download/latest.json");
}

QByteArray UpdateRoutes::manifest() const {
  QJsonObject windows{{"url", server_.baseUrl() + QStringLiteral("/download/Tavio_Setup.exe")}};
  switch (hash) {
    case Hash::right: windows.insert("sha256", installerSha256()); break;
    // The right length, but 64 zeros instead of the installer's digest.
    case Hash::wrong: windows.insert("sha256", QString(64, QLatin1Char('0'))); break;
    // The right digest in upper case.
    case Hash::upperCase: windows.insert("sha256", installerSha256().toUpper()); break;
    // No sha256 member at all.
    case Hash::missing: break;
  }
  // Release date and notes are fixed; only version, build and the hash entry vary.
  const QJsonObject root{
      {"version", version},
      {"build", build},
      {"releaseDate", QStringLiteral("2026-12-01")},
      {"releaseNotes", QJsonObject{{"ko", QStringLiteral("더 빨라졌습니다")}, {"en", QStringLiteral("Faster")}}},
      {"downloads", QJsonObject{{"windows", windows}}},
  };
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
