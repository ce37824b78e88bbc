#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "boxwell/binary/frame.h"
#include "boxwell/io/file_ops.h"

namespace boxwell {

class TypeRegistry;

// Reads a box file in chunks and finds its good frames, stepping over damaged bytes.
//
// A frame is good when its length field is at least 8 and ends inside the file, its CRC matches
// and its key and value decode. Where a frame is not good, the bytes from there on are damaged
// up to the next offset from which frames check out again: a good frame followed by another good
// frame, or a good frame that ends exactly at the end of the file. One good frame alone is not
// trusted (a damaged frame can hide a few bytes that look like a frame), so a single good frame
// between two damaged runs is counted as damaged too. With no such offset, everything to the end
// of the file is damaged.
//
// A frame that starts where the previous one ended, has a good CRC and still cannot be decoded
// is not damage but a value this store cannot read (an adapter that is not registered): its
// BoxwellError is thrown, as nothing may be cut for it.
class BoxFileScanner {
 public:
  struct Range {
    std::uint64_t from = 0;
    std::uint64_t to = 0;  // exclusive
    friend bool operator==(const Range&, const Range&) = default;
  };
  // What scan found: the damaged ranges in file order, and the frames kept.
  struct Result {
    std::vector<Range> damaged;
    std::size_t frames = 0;
    std::uint64_t damagedBytes() const;
  };

  // Reads `size` bytes of the file behind `fd`, `chunkSize` bytes at a time (more only for a
  // frame that is longer than a chunk).
  BoxFileScanner(FileOps& ops, int fd, std::uint64_t size, const TypeRegistry& registry,
                 std::size_t chunkSize = kDefaultChunkSize);
  ~BoxFileScanner();

  static constexpr std::size_t kDefaultChunkSize = 1 << 20;

  // Hands every good frame, in file order, to `take`. Each frame's offset is where it will lie
  // once the damaged ranges are removed from the file (its own offset when nothing is damaged).
  Result scan(const std::function<void(Frame&&)>& take);

 private:
  // The bytes [offset, offset + n) in memory, or nullptr when they pass the end of the file.
  const std::uint8_t* view(std::uint64_t offset, std::size_t n);
  // The length of the frame at `offset` when its length field and CRC check out, else none.
  std::optional<std::uint32_t> checkedLength(std::uint64_t offset);
  // The frame at `offset`, decoded; throws its decoding error.
  Frame decode(std::uint64_t offset, std::uint32_t length, std::int64_t recordedOffset);
  // Whether the frame at `offset` is good (length, CRC and decoding); its length then.
  std::optional<std::uint32_t> goodLength(std::uint64_t offset);
  // The first offset after `from` where frames check out again, or none.
  std::optional<std::uint64_t> resync(std::uint64_t from);

  FileOps& ops_;
  int fd_;
  std::uint64_t size_;
  const TypeRegistry& registry_;
  std::size_t chunkSize_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::uint64_t base_ = 0;    // file offset of buffer_[0]
  std::size_t length_ = 0;    // bytes held
};

}  // namespace boxwell
