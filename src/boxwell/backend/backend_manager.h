#pragma once

#include <memory>
#include <optional>
#include <string>

#include "boxwell/backend/storage_backend_vm.h"
#include "boxwell/io/file_ops.h"

namespace boxwell {

// Chooses the file names of a box in the store's folder and prepares them:
//   "<name>.boxwell"   the box file
//   "<name>.boxwellc"  the compaction file, while a compaction runs
//   "<name>.lock"      the lock file, held while the box is open
// `name` is the normalised (lower-cased, checked) box name; paths use '/'.
class BackendManager {
 public:
  explicit BackendManager(FileOps& ops = FileOps::system());

  // The manager over the real file system.
  static BackendManager select() { return BackendManager(); }

  FileOps& fileOps() const { return *ops_; }
  void setClock(StorageBackendVm::Clock clock) { clock_ = std::move(clock); }

  // Makes the folder (0700, with parents) when missing, takes the box's lock, finishes or
  // discards an interrupted compaction, creates the box file when missing (0600) and opens it.
  // The lock comes before any other file is touched, so a process that fails to lock (the
  // std::system_error EWOULDBLOCK) changes nothing of the holder's files.
  // Throws BoxwellError "You need to initialize Boxwell or provide a path to store the box."
  // when `path` is absent.
  std::unique_ptr<StorageBackendVm> open(const std::string& name,
                                         const std::optional<std::string>& path);

  // The box file's path after the clean-up: with both files present the compaction file is
  // deleted (the box file wins); with only the compaction file, "Restoring compacted file." is
  // printed and it becomes the box file; with neither, an empty box file is created.
  // The caller must hold the box's lock.
  std::string findBoxwellFileAndCleanUp(const std::string& name, const std::string& folder);

  // Deletes the box, compaction and lock files of a box that is not open in any process (the
  // lock is taken first; throws when another process holds it).
  void deleteBoxFiles(const std::string& name, const std::optional<std::string>& path);

  // `path` without one trailing separator.
  static std::string folderOf(const std::string& path);

 private:
  FileOps* ops_;
  StorageBackendVm::Clock clock_;
};

}  // namespace boxwell
