#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

// The media folders of the data folder as the settings page shows them: their sizes and the
// thumbnail cache. File work runs on a worker; the futures complete on the caller's side.
class MediaStorage {
 public:
  MediaStorage() = delete;

  // "memo_images", "videos", "audios", "thumbnails", in the order they are shown.
  static const QStringList& folders();

  // The bytes under each of folders() in `basePath`, in that order (FileTree::size: links
  // followed without looping, a missing folder or an unreadable entry counts 0). Never fails.
  static QFuture<QList<qint64>> measure(const QString& basePath);

  // Deletes `basePath`/thumbnails with everything in it and makes it again, empty. When it is a
  // symbolic link only the link goes, never what it points to. Nothing there: nothing is done.
  // False when a step fails or `basePath` is not an absolute folder (an empty one never turns
  // into "/thumbnails"); what was deleted stays deleted.
  static QFuture<bool> clearThumbnails(const QString& basePath);
  static bool clearThumbnailsNow(const QString& basePath);
};
