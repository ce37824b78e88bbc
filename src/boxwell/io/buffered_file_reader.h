#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "boxwell/io/random_access_file.h"

namespace boxwell {

// Sequential reads through a buffer (64000 bytes at the start) that grows to exactly the size of
// a larger request and never shrinks. Used by compaction to stream the box file.
class BufferedFileReader {
 public:
  static constexpr size_t kDefaultBufferSize = 64000;

  explicit BufferedFileReader(RandomAccessFile& file, size_t bufferSize = kDefaultBufferSize);

  // Makes sure `n` bytes are unread in the buffer, reading from the file as needed. Returns the
  // number of unread bytes; a result below `n` means the file ended.
  size_t loadBytes(size_t n);
  // Moves past `n` unread bytes.
  void skip(size_t n);
  // The next `n` unread bytes, without copying; valid until the next loadBytes.
  std::span<const uint8_t> viewBytes(size_t n);

  size_t unreadCount() const { return bufferedCount_ - readPosition_; }
  // The file offset of the next unread byte.
  uint64_t filePosition() const { return fileBytesRead_ - unreadCount(); }
  size_t bufferSize() const { return buffer_.size(); }

 private:
  RandomAccessFile& file_;
  std::vector<uint8_t> buffer_;
  size_t bufferedCount_ = 0;
  size_t readPosition_ = 0;
  uint64_t fileBytesRead_ = 0;
};

}  // namespace boxwell
