/*
 * Deletes folder trees through directory descriptors, using fstatat, openat and unlinkat with
 * O_NOFOLLOW, and sums file sizes by path with stat. removeContentsAt lists the names first, then
 * removes each through removeEntryAt, which recurses back into removeContentsAt for subfolders.
 * remove opens the parent folder and starts from there. The size walk keeps a set of device and
 * inode pairs, so a folder reached twice is counted once.
 */
#include "core/platform/file_tree.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using Fd = FileTree::Fd;

// The names in the folder open at `dirFd`, without "." and "..". False when it cannot be read.
bool listNames(int dirFd, std::vector<std::string>* names) {
  // fdopendir takes over the descriptor and closedir closes it, so a duplicate is handed over and
  // the caller's dirFd stays open. The duplicate shares the file offset, hence the rewind.
  const int dupFd = ::dup(dirFd);
  if (dupFd < 0) return false;
  DIR* dir = ::fdopendir(dupFd);
  if (!dir) {
    ::close(dupFd);
    return false;
  }
  ::rewinddir(dir);
  // errno is reset before each readdir because a null return means either the end or an error, and
  // only errno tells them apart.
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

bool removeEntryAt(int parentFd, const std::string& name) {
  struct stat st {};
  // An entry that is already gone counts as removed at each step here, since ENOENT is treated as
  // success.
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;
  Fd child(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (child.fd < 0) return false;
  if (!FileTree::removeContentsAt(child.fd)) return false;
  return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId& o) const { return dev == o.dev && ino == o.ino; }
};
size_t qHash(const FolderId& id, size_t seed = 0) { return qHashMulti(seed, quint64(id.dev), quint64(id.ino)); }

qint64 sizeOf(const QByteArray& path, QSet<FolderId>& seen) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return 0;  // a dangling link or an entry gone meanwhile
  if (S_ISREG(st.st_mode)) return qint64(st.st_size);
  if (!S_ISDIR(st.st_mode)) return 0;
  const FolderId id{st.st_dev, st.st_ino};
  // A folder met again through a link, or a link back up, adds 0 the second time.
  if (seen.contains(id)) return 0;
  seen.insert(id);
  Fd dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return 0;
  std::vector<std::string> names;
  if (!listNames(dir.fd, &names)) return 0;
  qint64 total = 0;
  for (const std::string& name : names) total += sizeOf(path + '/' + QByteArray::fromStdString(name), seen);
  return total;
}

}  // namespace

FileTree::Fd::~Fd() {
  if (fd >= 0) ::close(fd);
}

bool FileTree::removeContentsAt(int folderFd) {
  std::vector<std::string> names;
  if (!listNames(folderFd, &names)) return false;
  for (const std::string& n : names) {
    if (!removeEntryAt(folderFd, n)) return false;
  }
  return true;
}

bool FileTree::remove(const QString& path) {
  if (path.isEmpty()) return false;
  const QByteArray native = QFile::encodeName(path);
  const qsizetype slash = native.lastIndexOf('/');
  // Example: "/a/b" gives parent "/a" and name "b"; "/b" gives "/"; "b" gives ".".
  const QByteArray parent = slash > 0 ? native.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray("."));
  const std::string name = native.mid(slash + 1).toStdString();
  if (name.empty() || name == "." || name == "..") return false;
  Fd parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parentFd.fd < 0) return errno == ENOENT;
  return removeEntryAt(parentFd.fd, name);
}

qint64 FileTree::size(const QString& folder) {
  QSet<FolderId> seen;
  return sizeOf(QFile::encodeName(folder), seen);
}
