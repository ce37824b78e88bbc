/*
 * Wraps the real FileOps so tests can make the next N writes, renames, truncates or syncs throw
 * std::system_error, and counts write and sync calls in public fields. Each fail call arms a
 * counter that the matching override decrements once per failure; otherwise the call goes to the
 * base class. open records each descriptor's path so that writeAt can limit failures to files with
 * a given suffix. A failing write can first store a prefix of its data, leaving a torn tail on
 * disk.
 */
#pragma once

// A FileOps whose calls can be made to fail, for tests of the store's failure paths.

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <system_error>

#include "boxwell/io/file_ops.h"

namespace boxwell::test {

class FaultyFileOps : public FileOps {
 public:
  // The next `count` writeAt calls fail with `error` after writing `partialBytes` of their data.
  void failWrites(int count, size_t partialBytes = 0, int error = ENOSPC) {
    failWrites_ = count;
    writeSuffix_.clear();
    partialBytes_ = partialBytes;
    error_ = error;
  }
  // The same, only for files whose path ends with `suffix` (".boxwellc": the compaction file).
  void failWritesTo(std::string suffix, int count, size_t partialBytes = 0, int error = ENOSPC) {
    // failWrites clears the suffix, so it has to run before the new suffix is stored.
    failWrites(count, partialBytes, error);
    writeSuffix_ = std::move(suffix);
  }
  void failRenames(int count) { failRenames_ = count; }
  void failTruncates(int count) { failTruncates_ = count; }
  void failSyncs(int count) { failSyncs_ = count; }

  int writeCalls = 0;
  int syncDataCalls = 0;
  int syncDirectoryCalls = 0;

  int open(const std::string& path, int flags, mode_t mode) override {
    int fd = FileOps::open(path, flags, mode);
    // An entry is replaced when open returns the same descriptor again.
    paths_[fd] = path;
    return fd;
  }
  void writeAt(int fd, const uint8_t* data, size_t n, uint64_t offset) override {
    ++writeCalls;
    // operator[] yields an empty path for a descriptor not opened through this object, which
    // matches only when no suffix is set.
    const std::string& path = paths_[fd];
    const bool matches = writeSuffix_.empty() ||
                         (path.size() >= writeSuffix_.size() &&
                          path.compare(path.size() - writeSuffix_.size(), writeSuffix_.size(), writeSuffix_) == 0);
    // Writes to files that do not match neither fail nor use up the count.
    if (failWrites_ > 0 && matches) {
      --failWrites_;
      // Stores min(partialBytes, n) bytes at the same offset before throwing, e.g. 3 of 10 bytes
      // written at offset 10 leave a 13-byte file.
      if (partialBytes_ > 0) FileOps::writeAt(fd, data, std::min(partialBytes_, n), offset);
      throw std::system_error(error_, std::generic_category(), "write");
    }
    FileOps::writeAt(fd, data, n, offset);
  }
  void rename(const std::string& from, const std::string& to) override {
    if (failRenames_ > 0) {
      --failRenames_;
      throw std::system_error(EIO, std::generic_category(), "rename " + from);
    }
    FileOps::rename(from, to);
  }
  void truncate(int fd, uint64_t length) override {
    if (failTruncates_ > 0) {
      --failTruncates_;
      throw std::system_error(EIO, std::generic_category(), "truncate");
    }
    FileOps::truncate(fd, length);
  }
  void syncData(int fd) override {
    // Counted before the failure check, so failed syncs are included in the count.
    ++syncDataCalls;
    if (failSyncs_ > 0) {
      --failSyncs_;
      throw std::system_error(EIO, std::generic_category(), "sync");
    }
    FileOps::syncData(fd);
  }
  void syncDirectory(const std::string& path) override {
    ++syncDirectoryCalls;
    FileOps::syncDirectory(path);
  }

 private:
  std::map<int, std::string> paths_;
  std::string writeSuffix_;
  int failWrites_ = 0;
  size_t partialBytes_ = 0;
  int error_ = ENOSPC;
  int failRenames_ = 0;
  int failTruncates_ = 0;
  int failSyncs_ = 0;
};

}  // namespace boxwell::test
