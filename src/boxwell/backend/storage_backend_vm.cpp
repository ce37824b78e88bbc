#include "boxwell/backend/storage_backend_vm.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <system_error>

#include "boxwell/binary/binary_writer.h"
#include "boxwell/io/buffered_file_reader.h"
#include "boxwell/io/buffered_file_writer.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {

namespace {

void printLine(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

StorageBackendVm::StorageBackendVm(FileOps& ops, std::string folder, std::string name,
                                   FileLock lock, Clock clock)
    : ops_(ops),
      folder_(std::move(folder)),
      name_(std::move(name)),
      boxPath_(folder_ + "/" + name_ + ".boxwell"),
      lock_(std::move(lock)),
      clock_(std::move(clock)) {}

StorageBackendVm::~StorageBackendVm() = default;  // handles close quietly; the lock file stays

std::string StorageBackendVm::compactionPath() const { return folder_ + "/" + name_ + ".boxwellc"; }

std::string StorageBackendVm::lockPath() const { return folder_ + "/" + name_ + ".lock"; }

void StorageBackendVm::open() {
  readRaf_ = RandomAccessFile(ops_, boxPath_, O_RDONLY);
  writeRaf_ = RandomAccessFile(ops_, boxPath_, O_WRONLY | O_CREAT, 0600);
  writeOffset_ = writeRaf_.length();
  writeRaf_.setPosition(writeOffset_);
}

void StorageBackendVm::reopenIfNeeded() {
  // After a compaction failed between closing and reopening the handles. The frames' offsets
  // always match the file that is at the box path then (they are moved on right after the
  // rename), so reopening is safe.
  if (!readRaf_.isOpen() || !writeRaf_.isOpen()) open();
}

void StorageBackendVm::initialize(const TypeRegistry& registry,
                                  const std::function<void(FramePtr)>& insert) {
  if (registry_ != nullptr) throw std::logic_error("backend initialized twice");
  registry_ = &registry;

  const std::uint64_t size = readRaf_.length();
  BoxFileScanner scanner(ops_, readRaf_.fd(), size, registry);
  const BoxFileScanner::Result found =
      scanner.scan([&](Frame&& frame) { insert(std::make_shared<Frame>(std::move(frame))); });
  if (found.damaged.empty()) return;

  printLine("Recovering corrupted box.");
  const std::string side = keepDamagedBytes(found.damaged);
  try {
    const BoxFileScanner::Range& only = found.damaged.front();
    if (found.damaged.size() == 1 && only.to == size) {
      // Damage at the end only (a cut append): the good frames stay where they are.
      writeRaf_.truncate(only.from);
    } else {
      rewriteWithout(found.damaged, size);
    }
  } catch (...) {
    // The box file is as it was and the next opening finds the same damage again.
    removeQuietly(side);
    throw;
  }
  writeOffset_ = writeRaf_.length();
  writeRaf_.setPosition(writeOffset_);
  recovery_ = Recovery{side, found.damagedBytes(), found.damaged.size(), found.frames};
}

void StorageBackendVm::rewriteWithout(const std::vector<BoxFileScanner::Range>& damaged,
                                      std::uint64_t size) {
  // The good bytes, back to back, through the compaction file: a crash before the rename leaves
  // the old file (the next opening recovers it again), after it the new one.
  try {
    RandomAccessFile out(ops_, compactionPath(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::uint8_t> chunk(BoxFileScanner::kDefaultChunkSize);
    std::uint64_t at = 0;
    auto copy = [&](std::uint64_t from, std::uint64_t to) {
      for (std::uint64_t p = from; p < to;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), to - p));
        if (ops_.readAt(readRaf_.fd(), chunk.data(), n, p) != n) {
          throw BoxwellError("Could not recover box: Unexpected EOF.");
        }
        out.write(chunk.data(), n);
        p += n;
      }
    };
    for (const BoxFileScanner::Range& r : damaged) {
      copy(at, r.from);
      at = r.to;
    }
    copy(at, size);
    out.syncData();
    out.close();
    readRaf_.close();
    writeRaf_.close();
    ops_.rename(compactionPath(), boxPath_);
  } catch (...) {
    removeQuietly(compactionPath());
    throw;
  }
  open();
  ops_.syncDirectory(folder_);
}

std::string StorageBackendVm::keepDamagedBytes(const std::vector<BoxFileScanner::Range>& damaged) {
  // The damaged bytes may still hold most of a memo; keep them for recovery by hand before they
  // leave the box file, back to back in file order. A failure here stops the opening: nothing is
  // cut then.
  std::string base = boxPath_ + ".corrupt-" + std::to_string(clock_());
  RandomAccessFile side;
  for (int n = 0;; ++n) {
    std::string candidate = n == 0 ? base : base + "-" + std::to_string(n);
    try {
      side = RandomAccessFile(ops_, candidate, O_WRONLY | O_CREAT | O_EXCL, 0600);
      break;
    } catch (const std::system_error& e) {
      if (e.code().value() != EEXIST || n >= 1000) throw;
    }
  }
  const std::string path = side.path();
  try {
    std::vector<std::uint8_t> chunk(BoxFileScanner::kDefaultChunkSize);
    for (const BoxFileScanner::Range& r : damaged) {
      for (std::uint64_t p = r.from; p < r.to;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), r.to - p));
        const std::size_t got = ops_.readAt(readRaf_.fd(), chunk.data(), n, p);
        side.write(chunk.data(), got);
        if (got < n) break;
        p += n;
      }
    }
    side.syncData();
    side.close();
  } catch (...) {
    // The opening fails and the box file stays as it was; a partial copy beside it would only
    // take space and look like a kept tail.
    try {
      side.close();
    } catch (...) {
    }
    removeQuietly(path);
    throw;
  }
  ops_.syncDirectory(folder_);
  return path;
}

void StorageBackendVm::writeFrames(const std::vector<FramePtr>& frames) {
  if (registry_ == nullptr) throw std::logic_error("backend not initialized");
  if (!writer_ || writer_->capacity() > kKeptWriterBytes) writer_ = std::make_unique<BinaryWriter>(*registry_);
  BinaryWriter& writer = *writer_;
  writer.reset();
  // Lengths go into the frames only once the whole batch serialised: a value that cannot be
  // written leaves every frame as it was.
  std::uint32_t single = 0;
  std::vector<std::uint32_t> lengths;
  if (frames.size() == 1) {
    single = writer.writeFrame(*frames[0]);
  } else {
    lengths.reserve(frames.size());
    for (const auto& frame : frames) lengths.push_back(writer.writeFrame(*frame));
  }
  auto lengthOf = [&](size_t i) { return frames.size() == 1 ? single : lengths[i]; };
  for (size_t i = 0; i < frames.size(); ++i) frames[i]->length = lengthOf(i);

  reopenIfNeeded();
  if (tailNeedsCut_) {
    writeRaf_.truncate(writeOffset_);
    tailNeedsCut_ = false;
  }
  auto bytes = writer.toBytes();
  writeRaf_.setPosition(writeOffset_);
  try {
    writeRaf_.write(bytes.data(), bytes.size());
  } catch (...) {
    writeRaf_.setPosition(writeOffset_);
    try {
      writeRaf_.truncate(writeOffset_);
    } catch (...) {
      tailNeedsCut_ = true;
    }
    throw;
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i]->offset = static_cast<std::int64_t>(writeOffset_);
    writeOffset_ += lengthOf(i);
  }
}

void StorageBackendVm::removeQuietly(const std::string& path) noexcept {
  try {
    if (ops_.exists(path)) ops_.remove(path);
  } catch (...) {
    // Nothing more to do: the next opening of the box deletes a stale compaction file.
  }
}

void StorageBackendVm::compact(std::vector<FramePtr> frames) {
  if (compactionRunning_) return;
  compactionRunning_ = true;
  // Whatever happens, a later compaction may run: a failed one leaves no state behind.
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{compactionRunning_};
  reopenIfNeeded();

  std::sort(frames.begin(), frames.end(),
            [](const FramePtr& a, const FramePtr& b) { return a->offset < b->offset; });
  frames.erase(std::remove_if(frames.begin(), frames.end(),
                              [](const FramePtr& f) { return f->offset < 0; }),
               frames.end());
  const char* eof = "Could not compact box: Unexpected EOF.";
  try {
    readRaf_.setPosition(0);
    BufferedFileReader reader(readRaf_);
    RandomAccessFile out(ops_, compactionPath(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    BufferedFileWriter writer(out);
    for (const auto& frame : frames) {
      auto offset = static_cast<std::uint64_t>(frame->offset);
      if (offset < reader.filePosition()) throw BoxwellError(eof);
      auto gap = static_cast<size_t>(offset - reader.filePosition());
      if (gap > 0) {
        if (reader.unreadCount() < gap && reader.loadBytes(gap) < gap) throw BoxwellError(eof);
        reader.skip(gap);
      }
      size_t length = frame->length.value_or(0);
      if (reader.unreadCount() < length && reader.loadBytes(length) < length) {
        throw BoxwellError(eof);
      }
      writer.write(reader.viewBytes(length));
    }
    writer.flush();
    // The new file must be on the device before it replaces the old one: a rename that reaches
    // the disk ahead of the data would leave an empty box after a power loss.
    out.syncData();
    out.close();
  } catch (...) {
    // A full disk must not stay full of a half-made copy.
    removeQuietly(compactionPath());
    throw;
  }

  readRaf_.close();
  writeRaf_.close();
  try {
    ops_.rename(compactionPath(), boxPath_);
  } catch (...) {
    // The old box file is whole and the frames still point into it.
    removeQuietly(compactionPath());
    try {
      open();
    } catch (...) {
      // The next write opens the handles again.
    }
    throw;
  }
  std::uint64_t sum = 0;
  for (const auto& frame : frames) {
    frame->offset = static_cast<std::int64_t>(sum);
    sum += frame->length.value_or(0);
  }
  tailNeedsCut_ = false;
  open();
  ops_.syncDirectory(folder_);
}

void StorageBackendVm::clear() {
  reopenIfNeeded();
  writeRaf_.truncate(0);
  writeRaf_.setPosition(0);
  writeOffset_ = 0;
  tailNeedsCut_ = false;
}

void StorageBackendVm::flush() {
  if (closed_ || !writeRaf_.isOpen()) return;
  writeRaf_.syncData();
}

void StorageBackendVm::close() {
  if (closed_) return;
  closed_ = true;
  std::exception_ptr first;
  auto attempt = [&](auto&& step) {
    try {
      step();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  attempt([&] { readRaf_.close(); });
  attempt([&] { writeRaf_.close(); });
  attempt([&] { lock_.releaseAndRemove(ops_); });
  if (first) std::rethrow_exception(first);
}

}  // namespace boxwell
