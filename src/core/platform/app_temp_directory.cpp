/*
 * Finds, creates, checks and empties the app's per-user folder under the system temporary folder.
 * path() gives the test override when one is set, else a name built from the user id. ensure() and
 * clearFolder() both pass through isSafe() before they return or touch the folder. Clearing
 * reopens the checked folder without following links and compares its device and inode with the
 * earlier lstat before handing the descriptor to FileTree. clear() runs that work on a
 * QtConcurrent worker.
 */
#include "core/platform/app_temp_directory.h"

#include "core/platform/file_tree.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// These are function-local statics, built on first use. The mutex guards the override path, which
// path() reads and setPathForTest() writes from any thread.
QMutex& overrideMutex() {
  static QMutex m;
  return m;
}

QString& overridePath() {
  static QString p;
  return p;
}

using Fd = FileTree::Fd;

}  // namespace

QString AppTempDirectory::path() {
  {
    QMutexLocker lock(&overrideMutex());
    if (!overridePath().isEmpty()) return overridePath();
  }
  // Example: with temporary path /tmp and user id 1000 this is /tmp/tavio-1000.
  return QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("tavio-%1").arg(::getuid()));
}

bool AppTempDirectory::isSafe(const QString& folder, QString* why) {
  auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return refuse(QStringLiteral("not an absolute path"));
  const QString clean = QDir::cleanPath(folder);
  const QFileInfo info(clean);
  const QString tempRoot = QFileInfo(QDir::tempPath()).canonicalFilePath();
  // Canonical paths resolve links in the temporary root itself, so a /tmp that is a link still
  // matches. The last component is not resolved here; the lstat below judges it.
  const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (tempRoot.isEmpty() || parent != tempRoot || info.fileName().isEmpty() ||
      info.fileName() == QLatin1String(".") || info.fileName() == QLatin1String("..")) {
    return refuse(QStringLiteral("not directly inside the temporary folder"));
  }
  struct stat st {};
  const QByteArray native = QFile::encodeName(clean);
  if (::lstat(native.constData(), &st) != 0) return refuse(QStringLiteral("missing"));
  if (S_ISLNK(st.st_mode)) return refuse(QStringLiteral("a symbolic link"));
  if (!S_ISDIR(st.st_mode)) return refuse(QStringLiteral("not a folder"));
  if (st.st_uid != ::getuid()) return refuse(QStringLiteral("owned by another user"));
  return true;
}

QString AppTempDirectory::ensure() {
  const QString folder = path();
  const QByteArray native = QFile::encodeName(folder);
  // EEXIST is accepted because an existing folder is then judged by isSafe, which also refuses one
  // owned by another user.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
  QString why;
  if (!isSafe(folder, &why)) {
    qWarning().noquote() << "[AppTempDirectory] not using" << folder << "-" << why;
    return {};
  }
  return folder;
}

bool AppTempDirectory::clearFolder(const QString& folder) {
  const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
  struct stat st {};
  // A missing folder counts as cleared. Any other lstat failure falls through to isSafe, which
  // refuses it.
  if (::lstat(native.constData(), &st) != 0 && errno == ENOENT) return true;  // nothing to clear
  QString why;
  if (!isSafe(folder, &why)) {
    qWarning().noquote() << "[AppTempDirectory] not clearing" << folder << "-" << why;
    return false;
  }
  Fd dir(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return false;
  // The folder opened must be the one checked (not swapped between the check and the open).
  struct stat opened {};
  if (::fstat(dir.fd, &opened) != 0 || opened.st_uid != ::getuid() || opened.st_ino != st.st_ino ||
      opened.st_dev != st.st_dev) {
    return false;
  }
  if (!FileTree::removeContentsAt(dir.fd)) {
    qWarning().noquote() << "[AppTempDirectory] could not empty" << folder;
    return false;
  }
  return true;
}

QFuture<bool> AppTempDirectory::clear() {
  const QString folder = path();
  // The folder is captured by value, so a later setPathForTest does not redirect a clear already
  // started.
  return QtConcurrent::run([folder] { return clearFolder(folder); });
}

void AppTempDirectory::setPathForTest(const QString& folder) {
  QMutexLocker lock(&overrideMutex());
  overridePath() = folder;
}
