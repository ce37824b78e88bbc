/*
 * Holds a descriptor from FileOps together with its path and a current position. Every read and
 * write goes through the FileOps object given at construction and moves the position by the bytes
 * handled. A move hands over the descriptor and leaves the source closed, so only one object
 * closes it.
 */
#include "boxwell/io/random_access_file.h"

#include <utility>

namespace boxwell {

RandomAccessFile::RandomAccessFile(FileOps& ops, std::string path, int flags, mode_t mode)
    : ops_(&ops), path_(std::move(path)) {
  fd_ = ops_->open(path_, flags, mode);
}

RandomAccessFile::~RandomAccessFile() { closeQuietly(); }

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : ops_(other.ops_), path_(std::move(other.path_)), fd_(other.fd_), position_(other.position_) {
  // With fd_ at -1, the source's destructor does nothing.
  other.fd_ = -1;
}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
  if (this != &other) {
    // This object's own descriptor is closed before it takes the other's.
    closeQuietly();
    ops_ = other.ops_;
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    position_ = other.position_;
    other.fd_ = -1;
  }
  return *this;
}

uint64_t RandomAccessFile::length() { return ops_->size(fd_); }

size_t RandomAccessFile::read(uint8_t* buffer, size_t n) {
  size_t got = ops_->readAt(fd_, buffer, n, position_);
  position_ += got;
  return got;
}

void RandomAccessFile::write(const uint8_t* data, size_t n) {
  ops_->writeAt(fd_, data, n, position_);
  // The position only moves after writeAt returns, so a throwing write leaves it unchanged.
  position_ += n;
}

void RandomAccessFile::truncate(uint64_t length) { ops_->truncate(fd_, length); }

void RandomAccessFile::syncData() { ops_->syncData(fd_); }

bool RandomAccessFile::tryLockExclusive() { return ops_->tryLockExclusive(fd_); }

void RandomAccessFile::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Marked closed before the call, so a close that throws is not attempted again by the
  // destructor.
  fd_ = -1;
  ops_->close(fd);
}

void RandomAccessFile::closeQuietly() noexcept {
  if (fd_ < 0) return;
  // Used by the destructor and by move assignment, which must not throw, so close errors are
  // dropped here.
  try {
    close();
  } catch (...) {
  }
}

}  // namespace boxwell
