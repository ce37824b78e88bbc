/*
 * Sizes and clears the media folders under a data folder path. `measure` and `clearThumbnails`
 * hand their work to `QtConcurrent::run`, so it runs on the global thread pool.
 * `clearThumbnailsNow` does the same clearing on the calling thread, and the asynchronous form
 * calls it.
 */
#include "core/media/media_storage.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrent>

#include <sys/stat.h>

#include <cerrno>

#include "core/platform/file_tree.h"

const QStringList& MediaStorage::folders() {
  static const QStringList names{QStringLiteral("memo_images"), QStringLiteral("videos"), QStringLiteral("audios"),
                                 QStringLiteral("thumbnails")};
  return names;
}

QFuture<QList<qint64>> MediaStorage::measure(const QString& basePath) {
  return QtConcurrent::run([basePath] {
    QList<qint64> sizes;
    for (const QString& name : folders()) {
      // An empty base path still gives one zero per folder, so the list always has one entry for
      // each of `folders()`, in that order.
      sizes.append(basePath.isEmpty() ? 0 : FileTree::size(basePath + QLatin1Char('/') + name));
    }
    return sizes;
  });
}

bool MediaStorage::clearThumbnailsNow(const QString& basePath) {
  if (basePath.isEmpty() || !QDir::isAbsolutePath(basePath)) return false;
  const QString folder = QDir::cleanPath(basePath) + QStringLiteral("/thumbnails");
  const QByteArray native = QFile::encodeName(folder);
  struct stat st {};
  // `lstat`, not `stat`, so a symbolic link is seen as itself. A missing folder counts as success,
  // and any other `lstat` error is a failure.
  if (::lstat(native.constData(), &st) != 0) return errno == ENOENT;
  if (!FileTree::remove(folder)) return false;
  // The folder is made again with mode 0700 only after the removal succeeded.
  return ::mkdir(native.constData(), 0700) == 0;
}

QFuture<bool> MediaStorage::clearThumbnails(const QString& basePath) {
  return QtConcurrent::run([basePath] { return clearThumbnailsNow(basePath); });
}
