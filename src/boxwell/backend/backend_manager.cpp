/*
 * Opens and deletes a box's files in its folder, taking the box's lock file before touching the
 * box or compaction file. Opening then settles an interrupted compaction and hands the lock to the
 * backend it builds. Each backend gets the manager's clock, which defaults to system milliseconds.
 */
#include "boxwell/backend/backend_manager.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>

#include "boxwell/io/file_lock.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {

namespace {

const char* kNoHome = "You need to initialize Boxwell or provide a path to store the box.";

std::int64_t systemMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

BackendManager::BackendManager(FileOps& ops) : ops_(&ops), clock_(systemMilliseconds) {}

std::string BackendManager::folderOf(const std::string& path) {
  // size > 1 keeps a lone "/" as the root; "a/" becomes "a", and "a//" becomes "a/", because only
  // one separator is dropped.
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

std::unique_ptr<StorageBackendVm> BackendManager::open(const std::string& name,
                                                       const std::optional<std::string>& path) {
  if (!path) throw BoxwellError(kNoHome);
  std::string folder = folderOf(*path);
  ops_->createDirectories(folder);
  FileLock lock = FileLock::acquire(*ops_, folder + "/" + name + ".lock");
  findBoxwellFileAndCleanUp(name, folder);
  auto backend = std::make_unique<StorageBackendVm>(*ops_, folder, name, std::move(lock), clock_);
  backend->open();
  return backend;
}

std::string BackendManager::findBoxwellFileAndCleanUp(const std::string& name,
                                                      const std::string& folder) {
  std::string box = folder + "/" + name + ".boxwell";
  std::string compaction = folder + "/" + name + ".boxwellc";
  if (ops_->exists(box)) {
    // The rename never happened: the box file is whole and the half-made copy goes.
    if (ops_->exists(compaction)) ops_->remove(compaction);
    return box;
  }
  if (ops_->exists(compaction)) {
    std::fputs("Restoring compacted file.\n", stdout);
    std::fflush(stdout);
    // The folder is synced after the rename so that the file's new name survives a power loss.
    ops_->rename(compaction, box);
    ops_->syncDirectory(folder);
    return box;
  }
  // Only the creation is needed, with mode 0600, so the descriptor is closed at once.
  int fd = ops_->open(box, O_WRONLY | O_CREAT, 0600);
  ops_->close(fd);
  return box;
}

void BackendManager::deleteBoxFiles(const std::string& name,
                                    const std::optional<std::string>& path) {
  if (!path) throw BoxwellError(kNoHome);
  std::string folder = folderOf(*path);
  // When the folder is missing there is nothing to delete, and no lock file gets created there.
  if (!ops_->exists(folder)) return;
  FileLock lock = FileLock::acquire(*ops_, folder + "/" + name + ".lock");
  for (const char* ext : {".boxwell", ".boxwellc"}) {
    std::string file = folder + "/" + name + ext;
    if (ops_->exists(file)) ops_->remove(file);
  }
  lock.releaseAndRemove(*ops_);
}

}  // namespace boxwell
