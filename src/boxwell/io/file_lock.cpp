#include "boxwell/io/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

namespace boxwell {

FileLock FileLock::acquire(FileOps& ops, const std::string& path) {
  // A holder that closes its box deletes the lock file while still holding it. Whoever locked
  // the old file in that moment holds a lock on an unlinked file, so check the inode and try
  // again on the file that is now at the path.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Not O_TRUNC: a process that fails to lock must leave the holder's file untouched.
    RandomAccessFile file(ops, path, O_WRONLY | O_CREAT, 0600);
    if (!file.tryLockExclusive()) {
      throw std::system_error(EWOULDBLOCK, std::generic_category(),
                              "lock " + path + " (the box is open in another process)");
    }
    if (ops.isSameFile(file.fd(), path)) return FileLock(std::move(file));
  }
  throw std::system_error(EAGAIN, std::generic_category(), "lock " + path);
}

void FileLock::releaseAndRemove(FileOps& ops) {
  if (!file_.isOpen()) return;
  try {
    ops.remove(file_.path());
  } catch (...) {
    file_.close();
    throw;
  }
  file_.close();
}

}  // namespace boxwell
