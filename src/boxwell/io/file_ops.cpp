/*
 * Implements FileOps with POSIX calls. Each call is retried while it fails with EINTR, except
 * close, and any other failure goes through fail, which reads errno. errno must therefore still
 * hold the failing call's error when fail runs.
 */
#include "boxwell/io/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace boxwell {

namespace {

// Reads errno at the moment of the throw, so nothing that could change errno may run between the
// failing call and this one.
[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string fdText(int fd) { return "fd " + std::to_string(fd); }

}  // namespace

FileOps& FileOps::system() {
  // A function-local static, so there is one instance, built on first use.
  static FileOps ops;
  return ops;
}

int FileOps::open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("open " + path);
  return fd;
}

void FileOps::close(int fd) {
  // close(2) must not be retried on EINTR on Linux: the descriptor is gone either way.
  if (::close(fd) != 0 && errno != EINTR) fail("close " + fdText(fd));
}

size_t FileOps::readAt(int fd, uint8_t* buffer, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, buffer + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("read " + fdText(fd));
    }
    // End of file. Fewer than n bytes are returned; for example, asking for 100 bytes at offset
    // 950 of a 1000-byte file returns 50.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

void FileOps::writeAt(int fd, const uint8_t* data, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd, data + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      fail("write " + fdText(fd));
    }
    // After a short write, the loop sends the rest at the advanced offset.
    done += static_cast<size_t>(w);
  }
}

void FileOps::truncate(int fd, uint64_t length) {
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  if (r != 0) fail("truncate " + fdText(fd));
}

uint64_t FileOps::size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("stat " + fdText(fd));
  return static_cast<uint64_t>(st.st_size);
}

void FileOps::syncData(int fd) {
  int r;
  do {
    r = ::fdatasync(fd);
  } while (r != 0 && errno == EINTR);
  if (r != 0) fail("sync " + fdText(fd));
}

bool FileOps::tryLockExclusive(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // The lock is held elsewhere, which is reported as false, not as an error.
    if (errno == EWOULDBLOCK) return false;
    fail("lock " + fdText(fd));
  }
  return true;
}

bool FileOps::isSameFile(int fd, const std::string& path) {
  struct stat byFd {};
  struct stat byPath {};
  if (::fstat(fd, &byFd) != 0) fail("stat " + fdText(fd));
  if (::stat(path.c_str(), &byPath) != 0) {
    // Nothing is at path, so the descriptor cannot refer to it. This returns false instead of
    // failing.
    if (errno == ENOENT) return false;
    fail("stat " + path);
  }
  return byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

void FileOps::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail("rename " + from + " to " + to);
}

void FileOps::remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) fail("delete " + path);
}

bool FileOps::exists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  // ENOTDIR means a component of the path is not a folder, so nothing can exist at path.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  fail("stat " + path);
}

void FileOps::createDirectories(const std::string& path) {
  if (path.empty()) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    // stat succeeded here, so errno holds no error; it is set by hand so that fail reports a
    // meaningful one.
    errno = ENOTDIR;
    fail("create folder " + path);
  }
  auto slash = path.find_last_of('/');
  // Creates the parent first. The slash > 0 test stops at a leading slash, so "/a/b" creates "/a"
  // and then "/a/b".
  if (slash != std::string::npos && slash > 0) createDirectories(path.substr(0, slash));
  // EEXIST is accepted because the folder may appear between the stat and the mkdir.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail("create folder " + path);
}

void FileOps::syncDirectory(const std::string& path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY, 0);
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  // Saved because closing may overwrite errno before fail reads it.
  int saved = errno;
  ::close(fd);
  if (r != 0) {
    errno = saved;
    fail("sync folder " + path);
  }
}

}  // namespace boxwell
