/*
 * Gathers bytes in memory and passes them to the file in one write once at least threshold bytes
 * are pending. flush writes whatever is left.
 */
#include "boxwell/io/buffered_file_writer.h"

namespace boxwell {

BufferedFileWriter::BufferedFileWriter(RandomAccessFile& file, size_t threshold)
    : file_(file), threshold_(threshold) {
  buffer_.reserve(threshold);
}

void BufferedFileWriter::write(std::span<const uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= threshold_) flush();
}

void BufferedFileWriter::flush() {
  // Nothing is pending, so no zero-length write is made.
  if (buffer_.empty()) return;
  file_.write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

}  // namespace boxwell
