#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "boxwell/io/random_access_file.h"

namespace boxwell {

// Collects bytes and writes them to the file in pieces of at least `threshold` bytes (64000),
// one write each; flush() writes what is left. Used by compaction to fill the compaction file.
class BufferedFileWriter {
 public:
  static constexpr size_t kDefaultThreshold = 64000;

  explicit BufferedFileWriter(RandomAccessFile& file, size_t threshold = kDefaultThreshold);

  void write(std::span<const uint8_t> bytes);
  void flush();
  size_t pendingCount() const { return buffer_.size(); }

 private:
  RandomAccessFile& file_;
  size_t threshold_;
  std::vector<uint8_t> buffer_;
};

}  // namespace boxwell
