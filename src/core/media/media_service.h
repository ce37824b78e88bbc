#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/media/media_import_result.h"
#include "core/base/date_time.h"

// Attachments copied into the data folder and sorted by kind, pasted images, video thumbnails,
// the names of copies saved to Downloads, and the small helpers of file cards. Static members
// only. File work runs on the thread pool: the futures finish there, so callers continue with
// `.then(context, ...)` on the UI thread.
//
// Files are never replaced: each copy is created exclusively, under a later millisecond when
// its name is taken. Files the service creates are private to the user (0600), so are the
// media folders it creates (0700).
class MediaService {
 public:
  enum class Kind { image, video, audio, file };
  enum class FileIcon { pdf, document, table, slides, text, compressed, other };

  // The file dialog of the desktop UI, installed at start-up (the core library has no widgets).
  // It answers the chosen paths, or none when cancelled.
  using FilePicker = std::function<QFuture<QStringList>()>;
  static void setFilePicker(FilePicker picker);
  static bool hasFilePicker();

  // Copies each existing regular file into "memo_images", "videos", "audios" or "files" as
  // "<ms>_<name>". Missing paths and folders are skipped. Any failure gives four empty lists
  // and removes the copies this call already made.
  static QFuture<MediaImportResult> importExternalFiles(const QStringList& paths);
  // The file dialog, then the same copying of the chosen files. Cancelled, or the copying failed:
  // four empty lists. A dialog that could not be shown at all fails the future, so the caller can
  // tell the user that picking is not available.
  static QFuture<MediaImportResult> pickAnyFiles();

  // Writes image bytes into "memo_images" under `originalName` (its file name only; an
  // extension other than png, jpg, jpeg, gif, webp or bmp becomes ".png"), else under
  // "<ms>_clipboard_image.png". The stored path, or none on any error.
  static QFuture<std::optional<QString>> saveImageBytes(
      const QByteArray& bytes, const std::optional<QString>& originalName = std::nullopt);

  // A JPEG of the video's first frame, at most 200 pixels high, quality 75, in "thumbnails":
  // its absolute path, or none on any error (also for a stored path outside the data folder).
  static QFuture<std::optional<QString>> generateVideoThumbnail(const QString& storedPath);

  // The name (no extension) for a copy saved to Downloads, by the stored naming rule.
  static QString generateDownloadName(const QString& kind, const QString& path);
  // The same with the rule, the custom prefix and the time given (its local wall clock is used).
  static QString generateDownloadName(const QString& kind, const QString& path, const QString& rule,
                                      const QString& customPrefix, const DateTime& now);

  static FileIcon getFileIcon(const QString& extension);
  // ".pdf" for "C:\x\Report.PDF"; empty when the name has no extension.
  static QString getFileExtension(const QString& path);
  static bool isTextFile(const QString& extension);
  static QString formatFileSize(qint64 bytes);

  // The kind of a file name by its extension, and the kind's folder in the data folder.
  static Kind kindOf(const QString& fileName);
  static QString folderOf(Kind kind);
  // The thumbnail height limit.
  static constexpr int kThumbnailHeight = 200;

  static void resetForTest();
};
