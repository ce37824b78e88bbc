#pragma once

#include <QString>
#include <QtGlobal>

// Folder operations that never follow a symbolic link out of the folder they work on, and a size
// measure that does follow links but cannot loop.
class FileTree {
 public:
  FileTree() = delete;

  // A file descriptor closed when it goes out of scope.
  struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
  };

  // Deletes `path` with everything below it. A link is removed itself, its target stays; a folder
  // is entered only through a descriptor opened without following links, so a folder swapped for
  // a link meanwhile is never entered. True when nothing is left at `path` (also when nothing was
  // there); deletion stops at the first entry that cannot be removed.
  static bool remove(const QString& path);

  // Deletes every entry of the folder open at `folderFd` the same way; the folder itself stays.
  static bool removeContentsAt(int folderFd);

  // The bytes of every file under `folder`: a link to a file counts as that file, a link to a
  // folder is descended into, each folder once (a link back up does not loop). An entry that
  // cannot be read counts 0; a missing folder is 0.
  static qint64 size(const QString& folder);
};
