#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "boxwell/io/file_ops.h"

namespace boxwell {

// An open file with a current position, over FileOps. Reads and writes are positioned calls
// (pread/pwrite) at that position; a failed write leaves the position where it was.
// Move-only; the destructor closes the file quietly.
class RandomAccessFile {
 public:
  RandomAccessFile() = default;
  // Opens `path` with open(2) `flags` (O_CLOEXEC is added); a created file gets `mode`.
  RandomAccessFile(FileOps& ops, std::string path, int flags, mode_t mode = 0600);
  ~RandomAccessFile();
  RandomAccessFile(RandomAccessFile&& other) noexcept;
  RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

  uint64_t position() const { return position_; }
  void setPosition(uint64_t position) { position_ = position; }
  uint64_t length();

  // Reads up to `n` bytes at the position and moves it on; fewer only at end of file.
  size_t read(uint8_t* buffer, size_t n);
  // Writes all bytes at the position and moves it on; on failure the position stays.
  void write(const uint8_t* data, size_t n);
  // Sets the length; the position is left alone.
  void truncate(uint64_t length);
  void syncData();
  bool tryLockExclusive();
  // Closes the descriptor (throws the close error); closing a closed file does nothing.
  void close();

 private:
  void closeQuietly() noexcept;

  FileOps* ops_ = nullptr;
  std::string path_;
  int fd_ = -1;
  uint64_t position_ = 0;
};

}  // namespace boxwell
