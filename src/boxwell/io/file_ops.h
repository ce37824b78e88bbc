#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace boxwell {

// The file-system calls the box store makes, one virtual function each, so that a test can
// make any of them fail (a full disk during an append, a rename that fails mid-compaction).
// The default implementation is plain POSIX. Every failure throws std::system_error carrying
// the errno and a short description ("write /path/memos.boxwell: No space left on device"),
// which is what a box caller sees for a file-system failure.
class FileOps {
 public:
  virtual ~FileOps() = default;

  // The process-wide POSIX implementation.
  static FileOps& system();

  // open(2); `mode` applies to a file that is created (the store uses 0600).
  virtual int open(const std::string& path, int flags, mode_t mode);
  virtual void close(int fd);
  // Positioned read; loops until `n` bytes or end of file. Returns the bytes read.
  virtual size_t readAt(int fd, uint8_t* buffer, size_t n, uint64_t offset);
  // Positioned write of all `n` bytes (loops over short writes). A failure may leave part of
  // the bytes written.
  virtual void writeAt(int fd, const uint8_t* data, size_t n, uint64_t offset);
  virtual void truncate(int fd, uint64_t length);
  virtual uint64_t size(int fd);
  // fdatasync(2): the file's bytes reach the storage device.
  virtual void syncData(int fd);
  // flock(LOCK_EX | LOCK_NB): true when the lock was taken, false when another holder has it.
  virtual bool tryLockExclusive(int fd);
  // Whether `fd` still refers to the file currently at `path` (same device and inode).
  virtual bool isSameFile(int fd, const std::string& path);
  virtual void rename(const std::string& from, const std::string& to);
  virtual void remove(const std::string& path);
  virtual bool exists(const std::string& path);
  // Creates `path` and its missing parents, each new folder private to the user (0700).
  virtual void createDirectories(const std::string& path);
  // fsync(2) of a folder, so a rename or create inside it is durable.
  virtual void syncDirectory(const std::string& path);
};

}  // namespace boxwell
