#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "boxwell/backend/box_file_scanner.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/binary/frame.h"
#include "boxwell/io/file_lock.h"
#include "boxwell/io/file_ops.h"
#include "boxwell/io/random_access_file.h"

namespace boxwell {

class TypeRegistry;

// The files of one open box: the box file "<name>.boxwell" (frames back to back, appended one
// batch per write), the lock file "<name>.lock" (held for the backend's whole life) and, while a
// compaction runs, "<name>.boxwellc". Made by BackendManager::open with the lock already taken.
//
// Calls are not thread-safe; the box serialises them under its mutex, in call order.
class StorageBackendVm {
 public:
  // Milliseconds since the epoch; names the side file of a cut tail.
  using Clock = std::function<std::int64_t()>;

  StorageBackendVm(FileOps& ops, std::string folder, std::string name, FileLock lock, Clock clock);
  ~StorageBackendVm();
  StorageBackendVm(const StorageBackendVm&) = delete;
  StorageBackendVm& operator=(const StorageBackendVm&) = delete;

  const std::string& path() const { return boxPath_; }
  std::string compactionPath() const;
  std::string lockPath() const;

  // Opens the read and the append handle on the box file; writeOffset = the file's length.
  void open();

  // Reads the box file in chunks and hands every good frame, in file order, to `insert`.
  // Damaged bytes (a frame cut short, with a bad length or a bad CRC, up to where frames check
  // out again; BoxFileScanner) are stepped over: the line "Recovering corrupted box." is
  // printed, the damaged bytes are first kept in the side file "<name>.boxwell.corrupt-<ms>"
  // (made durable), then they leave the box file: cut off when they are its end, else the file
  // is rewritten with the good frames only (through the compaction file). recovery() then says
  // what happened. A frame with a good CRC that cannot be decoded throws its error and changes
  // no file; so does a failure to keep or remove the damaged bytes.
  void initialize(const TypeRegistry& registry, const std::function<void(FramePtr)>& insert);

  // What the opening found when it stepped over damaged bytes.
  struct Recovery {
    std::string sideFile;            // where the damaged bytes were put
    std::uint64_t damagedBytes = 0;  // how many
    std::size_t damagedRuns = 0;     // in how many places
    std::size_t framesKept = 0;      // good frames read
  };
  const std::optional<Recovery>& recovery() const { return recovery_; }

  // Serialises the batch into one buffer and appends it with one write at writeOffset. Each
  // frame learns its length and then its offset. On a failed write the file is cut back to
  // writeOffset, so a rolled-back batch cannot come back at the next opening, and the error is
  // rethrown. Nothing is flushed to the device: a returned write survives a crash of the
  // process, not a power loss.
  void writeFrames(const std::vector<FramePtr>& frames);

  // Rewrites the box file with the given live frames only, in their old file order, through the
  // buffered reader and writer; the compaction file is made durable (fdatasync) before it
  // replaces the box file, and the folder is synced after the rename. On success every frame has
  // its new offset and writeOffset is the new length. On a failure (a full disk, a failed rename)
  // the compaction file is deleted, the box file and the frames' offsets stay as they were, the
  // error is thrown, and a later compaction may run.
  void compact(std::vector<FramePtr> frames);

  // Truncates the box file to 0 bytes.
  void clear();

  // Makes every returned write durable (fdatasync of the box file); nothing to do once closed.
  void flush();

  // Closes both handles, then deletes the lock file and drops the lock.
  void close();

  std::uint64_t writeOffset() const { return writeOffset_; }
  bool compactionRunning() const { return compactionRunning_; }
  bool isClosed() const { return closed_; }

 private:
  void reopenIfNeeded();
  std::string keepDamagedBytes(const std::vector<BoxFileScanner::Range>& damaged);
  void rewriteWithout(const std::vector<BoxFileScanner::Range>& damaged, std::uint64_t size);
  void removeQuietly(const std::string& path) noexcept;

  FileOps& ops_;
  std::string folder_;
  std::string name_;
  std::string boxPath_;
  FileLock lock_;
  Clock clock_;
  const TypeRegistry* registry_ = nullptr;
  // Kept from batch to batch: a write needs no fresh buffer. One that grew past kKeptWriterBytes
  // for a large batch is let go afterwards.
  static constexpr std::size_t kKeptWriterBytes = 1 << 20;
  std::unique_ptr<BinaryWriter> writer_;
  RandomAccessFile readRaf_;
  RandomAccessFile writeRaf_;
  std::uint64_t writeOffset_ = 0;
  bool compactionRunning_ = false;
  // A failed write left bytes after writeOffset that could not be cut yet.
  bool tailNeedsCut_ = false;
  bool closed_ = false;
  std::optional<Recovery> recovery_;
};

}  // namespace boxwell
