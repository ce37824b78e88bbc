#pragma once

#include <QFuture>
#include <QString>
#include <functional>

// Saves copies of attachments into the user's Downloads folder: the one place every view
// (memo card menu, audio row, image viewer, video/audio/PDF viewers) goes through.
//
// - The folder is the platform's Downloads folder, made (with its parents) when it does not exist
//   yet; when the platform names none, or it cannot be made, the copy fails with the error text
//   "Downloads directory unavailable".
// - Name and extension pass the one file-name sanitiser (PathService::sanitizeFileName; they may
//   be typed by the user or come from a peer) so the target is always a direct child of the
//   Downloads folder.
// - An existing file is never replaced: the target is created exclusively
//   (PathService::createExclusive), and on a clash the name gets a number, "name (1).ext", ...
// - The copy's modification time is set to now, so it shows as the newest file.
// The copying runs on the thread pool; the future finishes there, so callers continue with
// `.then(context, ...)` on the UI thread. The future never fails: errors come back in Result.
class DownloadCopier {
 public:
  struct Result {
    bool ok = false;
    QString path;   // the written file (ok)
    QString error;  // the text shown after the failure message (not ok)
  };

  static constexpr const char* kNoDownloadsFolder = "Downloads directory unavailable";

  // The Downloads folder (absolute, made when missing), or empty when the platform has none.
  static QString downloadsFolder();
  // Replaces the folder lookup (tests); an empty function goes back to the platform's.
  // The provider answers an empty text when there is no folder.
  static void setDownloadsFolderProvider(std::function<QString()> provider);

  // Copies `sourcePath` (absolute) to Downloads as `name` + `extension` (sanitised here). The
  // source must pass the media containment check (PathService::tryResolveMedia) for one of the
  // media kinds; anything else of the data folder (or outside it) is refused with "Path escapes
  // app directory: " and the path.
  static QFuture<Result> copyToDownloads(const QString& sourcePath, const QString& name,
                                         const QString& extension);

  // The menu's "Save": the name from MediaService::generateDownloadName(kind, source) and the
  // source's own extension (as written in its name, with its dot). Reads the naming settings on the
  // calling thread.
  static QFuture<Result> saveAttachment(const QString& kind, const QString& sourcePath);

  // The extension of a path as written in its name, with its dot; "" when it has none (a name
  // whose only dot is its first character has none).
  static QString extensionOf(const QString& path);

  static void resetForTest();
};
