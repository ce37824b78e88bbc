#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

#include "core/update/update_info.h"
#include "core/base/observable.h"

// Finds, downloads, checks and starts new installers.
// Until the update manifest is wired in, a check has no server to ask and finds nothing.
class UpdateService {
 public:
  // At most once per 24 hours: reads the manifest and, for a newer build that is not skipped,
  // downloads and checks the installer before publishing it on updateReady. Never fails;
  // a call while a check runs returns at once.
  static QFuture<void> checkForUpdate();

  // The downloaded, checked update ready to install, or nothing.
  static Observable<std::optional<UpdateInfo>>& updateReady();

  // Stores the version as skipped, then clears updateReady. A store failure fails the future.
  static QFuture<void> skipVersion(const QString& version);

  // Starts the checked installer detached with "/SILENT", "/CLOSEAPPLICATIONS" and
  // "/RESTARTAPPLICATIONS" and ends the process at once (no exit request). Does nothing when no
  // installer is ready, the file is gone, or it no longer matches its SHA-256.
  static QFuture<void> installUpdate();

  // Test seams: a ready update with its installer file, the process starter and the ender.
  static void setReadyForTest(const UpdateInfo& info, const QString& installerPath);
  static void setProcessStarterForTest(std::function<bool(const QString&, const QStringList&)> starter);
  static void setExiterForTest(std::function<void()> exiter);
  static void resetForTest();
};
