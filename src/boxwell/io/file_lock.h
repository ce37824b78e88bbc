#pragma once

#include <string>

#include "boxwell/io/random_access_file.h"

namespace boxwell {

// The exclusive whole-file lock that keeps a box to one process. `acquire` opens (creating,
// 0600) the lock file and takes flock(LOCK_EX | LOCK_NB); it fails at once, without waiting and
// without changing the file, when another process holds it. The lock is released when the
// holder closes it or the process ends (the operating system drops flock locks with the file).
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

  // Throws std::system_error (EWOULDBLOCK) when the lock is held elsewhere, or the file
  // system's error when the lock file cannot be opened.
  static FileLock acquire(FileOps& ops, const std::string& path);

  bool isHeld() const { return file_.isOpen(); }
  const std::string& path() const { return file_.path(); }

  // Deletes the lock file while still holding the lock, then closes it. Deleting first means
  // that a process waiting on this very file notices that it was unlinked (acquire checks the
  // inode) instead of holding a lock on a file nobody else can see.
  void releaseAndRemove(FileOps& ops);
  // Closes the handle (drops the lock) and leaves the file in place.
  void close() { file_.close(); }

 private:
  explicit FileLock(RandomAccessFile file) : file_(std::move(file)) {}
  RandomAccessFile file_;
};

}  // namespace boxwell
