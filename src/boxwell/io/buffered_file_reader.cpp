/*
 * Serves sequential reads of a RandomAccessFile from one buffer. loadBytes refills the buffer and
 * keeps the unread bytes at its front; skip and viewBytes then use up those bytes. readPosition_
 * and bufferedCount_ mark the unread range, and fileBytesRead_ counts the bytes taken from the
 * file so that a file offset can be derived.
 */
#include "boxwell/io/buffered_file_reader.h"

#include <cstring>
#include <stdexcept>

namespace boxwell {

BufferedFileReader::BufferedFileReader(RandomAccessFile& file, size_t bufferSize)
    : file_(file), buffer_(bufferSize) {}

size_t BufferedFileReader::loadBytes(size_t n) {
  size_t unread = unreadCount();
  // Enough is already buffered, so the file is not read and the result can be larger than n.
  if (unread >= n) return unread;
  // The buffer grows to exactly n, and only the unread tail is copied into it.
  if (buffer_.size() < n) {
    std::vector<uint8_t> bigger(n);
    std::memcpy(bigger.data(), buffer_.data() + readPosition_, unread);
    buffer_.swap(bigger);
  } else if (unread > 0) {
    std::memmove(buffer_.data(), buffer_.data() + readPosition_, unread);
  }
  readPosition_ = 0;
  // Fills the whole free space, not just n bytes. For example, with a 64000-byte buffer, 10 unread
  // and n of 100, it reads up to 63990 bytes.
  size_t got = file_.read(buffer_.data() + unread, buffer_.size() - unread);
  bufferedCount_ = unread + got;
  fileBytesRead_ += got;
  return bufferedCount_;
}

void BufferedFileReader::skip(size_t n) {
  if (n > unreadCount()) throw std::out_of_range("skip past the buffered bytes");
  readPosition_ += n;
}

std::span<const uint8_t> BufferedFileReader::viewBytes(size_t n) {
  if (n > unreadCount()) throw std::out_of_range("view past the buffered bytes");
  std::span<const uint8_t> view(buffer_.data() + readPosition_, n);
  readPosition_ += n;
  return view;
}

}  // namespace boxwell
