#pragma once

#include <QFuture>
#include <QString>

// The app's own folder inside the platform's temporary folder. It holds only the app's temporary
// files (downloaded installers and the like); memos, media and the store never lie in it, so it
// may be emptied at any time.
//
// Every use checks it first: an absolute path whose parent is the temporary folder itself (not the
// temporary folder, not deeper), not a symbolic link, a folder owned by this user. Another user
// of a shared temporary folder could otherwise plant a link there and have the app delete or
// write elsewhere.
class AppTempDirectory {
 public:
  AppTempDirectory() = delete;

  // "<temporary folder>/tavio-<user id>" (or the folder a test set).
  static QString path();

  // Creates the folder (0700) when it is missing; returns its path, or an empty text when it is
  // not safe to use (see above) or cannot be made.
  static QString ensure();

  // Whether `folder` passes the checks above; `why` says what failed.
  static bool isSafe(const QString& folder, QString* why = nullptr);

  // Deletes every entry of the folder with everything below it, on a worker thread. Links are
  // removed, never followed. True when the folder is empty afterwards or does not exist; false
  // when it fails the checks or an entry cannot be deleted (deletion stops at that entry; the
  // entries deleted before it stay deleted).
  static QFuture<bool> clear();
  // The same, on the calling thread, for `folder`.
  static bool clearFolder(const QString& folder);

  // Tests: use `folder` instead (empty: the real one).
  static void setPathForTest(const QString& folder);
};
