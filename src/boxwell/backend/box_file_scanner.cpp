/*
 * Scans a box file through one reusable buffer that is refilled from the descriptor a chunk at a
 * time. checkedLength tests a frame's length field and CRC, and goodLength adds a trial decode.
 * scan walks the file and hands each CRC-checked frame to the caller; where a frame fails, resync
 * looks for the next offset where good frames check out again. Offsets recorded in frames leave
 * out the damaged bytes before them.
 */
#include "boxwell/backend/box_file_scanner.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/crypto/crc32.h"

namespace boxwell {

namespace {

// Little-endian load, the byte order of both the length field and the CRC.
std::uint32_t loadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

}  // namespace

std::uint64_t BoxFileScanner::Result::damagedBytes() const {
  std::uint64_t n = 0;
  for (const Range& r : damaged) n += r.to - r.from;
  return n;
}

BoxFileScanner::BoxFileScanner(FileOps& ops, int fd, std::uint64_t size,
                               const TypeRegistry& registry, std::size_t chunkSize)
    : ops_(ops), fd_(fd), size_(size), registry_(registry), chunkSize_(std::max<std::size_t>(chunkSize, 16)) {}

BoxFileScanner::~BoxFileScanner() = default;

const std::uint8_t* BoxFileScanner::view(std::uint64_t offset, std::size_t n) {
  // Ordered so offset + n is never computed before offset is known to lie inside the file.
  if (offset > size_ || n > size_ - offset) return nullptr;
  if (offset >= base_ && offset + n <= base_ + length_) return buffer_.get() + (offset - base_);
  // Refill from `offset` on, keeping what is already held from there.
  const std::size_t want = std::max(n, chunkSize_);
  std::size_t kept = 0;
  // Bytes are reused only when the new offset falls inside those held; e.g. base_ 0, length_ 100
  // and offset 60 keep 40 bytes, moved to the front.
  if (offset >= base_ && offset < base_ + length_) kept = static_cast<std::size_t>(base_ + length_ - offset);
  if (want > capacity_) {
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[want]);
    if (kept > 0) std::memcpy(bigger.get(), buffer_.get() + (offset - base_), kept);
    buffer_ = std::move(bigger);
    capacity_ = want;
  } else if (kept > 0) {
    std::memmove(buffer_.get(), buffer_.get() + (offset - base_), kept);
  }
  base_ = offset;
  const std::uint64_t fileLeft = size_ - offset;
  // capacity_ is at least want, which is at least n here, so kept plus toRead covers n whenever
  // the file still holds it.
  const std::size_t toRead = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, fileLeft)) - kept;
  const std::size_t got = ops_.readAt(fd_, buffer_.get() + kept, toRead, offset + kept);
  length_ = kept + got;
  if (n > length_) return nullptr;  // the file shrank under us
  return buffer_.get();
}

std::optional<std::uint32_t> BoxFileScanner::checkedLength(std::uint64_t offset) {
  const std::uint8_t* head = view(offset, 4);
  if (head == nullptr) return std::nullopt;
  const std::uint32_t length = loadU32(head);
  // Eight bytes is the length field plus the CRC; the second test refuses a frame running past the
  // end of the file.
  if (length < 8 || length > size_ - offset) return std::nullopt;
  if (length <= chunkSize_) {
    const std::uint8_t* p = view(offset, length);
    if (p == nullptr) return std::nullopt;
    // The CRC covers everything but the last 4 bytes, which hold the CRC itself.
    if (Crc32::compute(std::span<const std::uint8_t>(p, length), 0, length - 4) != loadU32(p + length - 4)) {
      return std::nullopt;
    }
    return length;
  }
  // A long frame (or a long-looking one in damaged bytes) is checked piece by piece, so that
  // garbage cannot make the scan hold the whole file.
  std::uint32_t crc = Crc32::start();
  std::uint64_t at = offset;
  std::uint64_t left = length - 4;
  while (left > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunkSize_));
    const std::uint8_t* p = view(at, piece);
    if (p == nullptr) return std::nullopt;
    crc = Crc32::update(crc, p, piece);
    at += piece;
    left -= piece;
  }
  const std::uint8_t* tail = view(at, 4);
  if (tail == nullptr || Crc32::finish(crc) != loadU32(tail)) return std::nullopt;
  return length;
}

Frame BoxFileScanner::decode(std::uint64_t offset, std::uint32_t length, std::int64_t recordedOffset) {
  const std::uint8_t* p = view(offset, length);
  BinaryReader reader(std::span<const std::uint8_t>(p, length), registry_);
  return reader.readCheckedFrame(recordedOffset, length);
}

std::optional<std::uint32_t> BoxFileScanner::goodLength(std::uint64_t offset) {
  const std::optional<std::uint32_t> length = checkedLength(offset);
  if (!length) return std::nullopt;
  try {
    decode(offset, *length, 0);
  } catch (const std::exception&) {
    return std::nullopt;  // damaged bytes that happen to pass the CRC
  }
  return length;
}

std::optional<std::uint64_t> BoxFileScanner::resync(std::uint64_t from) {
  // Tries every byte offset; starts too close to the end to hold an 8-byte frame are skipped.
  for (std::uint64_t q = from; q + 8 <= size_; ++q) {
    const std::optional<std::uint32_t> first = goodLength(q);
    if (!first) continue;
    const std::uint64_t next = q + *first;
    if (next == size_ || goodLength(next)) return q;
  }
  return std::nullopt;
}

BoxFileScanner::Result BoxFileScanner::scan(const std::function<void(Frame&&)>& take) {
  Result result;
  std::uint64_t pos = 0;
  std::uint64_t removed = 0;  // damaged bytes before pos
  while (pos < size_) {
    if (const std::optional<std::uint32_t> length = checkedLength(pos)) {
      // There is no trial decode here, so a CRC-good frame that fails to decode throws out of
      // scan. Example: after damage [10, 30), a frame at 50 is recorded at 30.
      take(decode(pos, *length, static_cast<std::int64_t>(pos - removed)));
      ++result.frames;
      pos += *length;
      continue;
    }
    const std::optional<std::uint64_t> again = resync(pos + 1);
    // With no resync point, everything from pos to the end becomes one damaged range and the loop
    // ends.
    const std::uint64_t to = again ? *again : size_;
    result.damaged.push_back({pos, to});
    removed += to - pos;
    pos = to;
  }
  return result;
}

}  // namespace boxwell
