#include "core/platform/app_temp_directory.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrent>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

QMutex& overrideMutex() {
  static QMutex m;
  return m;
}

QString& overridePath() {
  static QString p;
  return p;
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The names in the folder open at `dirFd`, without "." and "..". False when it cannot be read.
bool listNames(int dirFd, std::vector<std::string>* names) {
  const int dupFd = ::dup(dirFd);
  if (dupFd < 0) return false;
  DIR* dir = ::fdopendir(dupFd);
  if (!dir) {
    ::close(dupFd);
    return false;
  }
  ::rewinddir(dir);
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
    errno = 0;
  }
  const bool ok = errno == 0;
  ::closedir(dir);
  return ok;
}

// Deletes the entry `name` of the folder open at `parentFd` with everything below it. A link is
// unlinked itself; a folder is opened with O_NOFOLLOW, so a folder swapped for a link meanwhile
// is never entered.
bool removeEntry(int parentFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;
  Fd child(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (child.fd < 0) return false;
  std::vector<std::string> names;
  if (!listNames(child.fd, &names)) return false;
  for (const std::string& n : names) {
    if (!removeEntry(child.fd, n)) return false;
  }
  return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

QString AppTempDirectory::path() {
  {
    QMutexLocker lock(&overrideMutex());
    if (!overridePath().isEmpty()) return overridePath();
  }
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
  std::vector<std::string> names;
  if (!listNames(dir.fd, &names)) return false;
  for (const std::string& name : names) {
    if (!removeEntry(dir.fd, name)) {
      qWarning().noquote() << "[AppTempDirectory] could not delete" << QString::fromStdString(name);
      return false;
    }
  }
  return true;
}

QFuture<bool> AppTempDirectory::clear() {
  const QString folder = path();
  return QtConcurrent::run([folder] { return clearFolder(folder); });
}

void AppTempDirectory::setPathForTest(const QString& folder) {
  QMutexLocker lock(&overrideMutex());
  overridePath() = folder;
}
