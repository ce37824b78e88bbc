#pragma once

#include <QString>

// The data folder (the user's Documents folder itself) and the conversion between the relative
// paths stored in memos and absolute paths. Static, like the other services.
//
// `toAbsolute` is the guard for every stored path: it refuses, with std::invalid_argument
// "Path escapes app directory: " followed by the path as given, anything that resolves outside the
// data folder: ".." segments that climb out, absolute paths elsewhere, a sibling folder whose name
// merely begins with the data folder's name, a path through a symbolic link that leads out, a NUL
// character, and the store's own files at the top of the folder (box, compaction, lock and kept
// corrupt-tail files), which no memo may name. Both "/" and "\" (paths stored by Windows devices)
// are separators.
class PathService {
 public:
  // Fixes the data folder to the platform's documents folder.
  static void init();
  // Fixes the data folder to `folder` (tests; made absolute and normalised).
  static void initWithBasePath(const QString& folder);
  // The platform's documents folder, as `init` uses it.
  static QString documentsFolder();

  // The data folder: absolute, normalised, without a trailing separator. Empty before init.
  static const QString& basePath();

  static QString toAbsolute(const QString& stored);
  // The path below the data folder ("/"-separated) when `path` lies inside it; otherwise `path`
  // exactly as given.
  static QString toRelative(const QString& path);

  static void resetForTest();
};
