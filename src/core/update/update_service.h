#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/base/date_time.h"
#include "core/base/observable.h"
#include "core/update/update_info.h"

// Finds a newer release once a day, downloads its installer, checks it and offers it; starts it
// when the user agrees. Static members only; UI thread (hashing runs on the thread pool).
//
// The check (`checkForUpdate`, started at start-up):
//  1. due when "lastUpdateCheck" is absent, at least 24 whole hours old, or later than now (a
//     clock set back would otherwise stop checks for as long); the time is stored before asking;
//  2. the manifest (ApiConfig::updateManifestUrl, https or a server on this machine) must answer
//     200 within 10 s with a JSON object of the expected kinds (`parseManifest`);
//  3. a build above AppVersion::kBuild whose version is not the skipped one is fetched;
//  4. the installer goes to "Tavio_Setup.exe.part" in the app's temporary folder (private to the
//     user, checked by AppTempDirectory), its SHA-256 computed while it streams; only when it
//     equals the manifest's "sha256" (64 lower-case hexadecimal digits, compared as text) is it
//     renamed to "Tavio_Setup.exe", otherwise it is deleted. An installer already there is used
//     only when it matches; a stale or partial one is deleted and downloaded again at once;
//  5. `updateReady` then holds the offer.
// Every failure ends the check quietly; nothing is shown.
//
// Installing (`installUpdate`): the installer is hashed again; it is started detached, without a
// shell, with exactly "/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"; then the app leaves
// through its normal quit path (the quit requester the app installs: the main window's close,
// which shuts the mesh node down; once the loop has ended and the window is gone, the process
// entry closes the store). An installer
// that is gone or no longer matches clears `updateReady`.
class UpdateService {
 public:
  static constexpr const char* kInstallerName = "Tavio_Setup.exe";
  static constexpr const char* kPartSuffix = ".part";
  static constexpr qint64 kCheckIntervalMs = 24LL * 60 * 60 * 1000;
  static constexpr int kManifestTimeoutMs = 10'000;
  // The installer's response must begin within 600 s; after that, no data for 60 s ends it.
  static constexpr int kInstallerTimeoutMs = 600'000;
  static constexpr int kInstallerStallMs = 60'000;
  static constexpr qint64 kMaxManifestBytes = 1 << 20;
  static constexpr qint64 kMaxInstallerBytes = 1LL << 30;

  // At most once per 24 hours (see above). Never fails; a call while a check runs returns at once.
  static QFuture<void> checkForUpdate();

  // The downloaded, checked update ready to install, or nothing.
  static Observable<std::optional<UpdateInfo>>& updateReady();

  // Stores the version as skipped, then clears updateReady. A store failure fails the future.
  static QFuture<void> skipVersion(const QString& version);

  // Starts the checked installer and leaves the app (see above). Does nothing without a ready
  // installer; a failure to start it fails the future and the app keeps running.
  static QFuture<void> installUpdate();

  // The offer of a manifest: none when it is no UTF-8 JSON object, a key holds another kind than
  // expected, or "downloads" -> "windows" is missing.
  static std::optional<UpdateInfo> parseManifest(const QByteArray& body);
  // Whether a check is due at `now` after the last one at `last`.
  static bool isDue(const std::optional<DateTime>& last, const DateTime& now);

  // How the app leaves by its normal quit path (installed by the app; default: ends the event
  // loop with exit code 0).
  static void setQuitRequester(std::function<void()> requester);

  // Test seams: a ready update with its installer file, the process starter, the time limits.
  static void setReadyForTest(const UpdateInfo& info, const QString& installerPath);
  static void setProcessStarterForTest(std::function<bool(const QString&, const QStringList&)> starter);
  static void setTimeoutsForTest(int manifestMs, int installerMs, int stallMs);
  // Whether a check is running.
  static bool isChecking();
  static void resetForTest();
};
